// The component's program data by unit and by program list, and the unit handler's bus notice.
#pragma once

#include "sdk/vst3/ibstream.h"
#include "sdk/vst3/vsttypes.h"

namespace vst3 {

// Queried on the host's component handler: the plug-in's units moved between buses.
class IUnitHandler2 : public FUnknown
{
public:
    virtual tresult notifyUnitByBusChange() = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0xF89F8CDF, 0x699E4BA5, 0x96AAC9A4, 0x81452B01};
};

// On the component: the program data of one unit as a stream.
class IUnitData : public FUnknown
{
public:
    virtual tresult unitDataSupported(UnitID unitId) = 0;
    virtual tresult getUnitData(UnitID unitId, IBStream* data) = 0;
    virtual tresult setUnitData(UnitID unitId, IBStream* data) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x6C389611, 0xD391455D, 0xB870B833, 0x94A0EFDD};
};

// On the component: the data of one program of a program list as a stream.
class IProgramListData : public FUnknown
{
public:
    virtual tresult programDataSupported(ProgramListID listId) = 0;
    virtual tresult getProgramData(ProgramListID listId, int32 programIndex, IBStream* data) = 0;
    virtual tresult setProgramData(ProgramListID listId, int32 programIndex, IBStream* data) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x8683B01F, 0x7B354F70, 0xA2651DEC, 0x353AF4FF};
};

}  // namespace vst3
