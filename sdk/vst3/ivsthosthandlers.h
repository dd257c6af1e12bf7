// Interfaces of the controller and of the host's component handler beyond the editing calls: live
// controller input, bus activation requests and progress of long tasks.
#pragma once

#include "sdk/vst3/ivsteditcontroller.h"

namespace vst3 {

// On the controller: live controller input while the user moves a hardware control.
class IMidiLearn : public FUnknown
{
public:
    virtual tresult onLiveMIDIControllerInput(int32 busIndex, int16 channel, CtrlNumber midiCC) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x6B2449CC, 0x419740B5, 0xAB3C79DA, 0xC5FE5C86};
};

// Queried on the host's component handler: the plug-in asks to switch a bus on or off.
class IComponentHandlerBusActivation : public FUnknown
{
public:
    virtual tresult requestBusActivation(MediaType type, BusDirection dir, int32 index, TBool state) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x067D02C1, 0x5B4E274D, 0xA92D90FD, 0x6EAF7240};
};

// Queried on the host's component handler: progress of long tasks of the plug-in.
class IProgress : public FUnknown
{
public:
    using ID = uint64;
    enum ProgressType : uint32
    {
        AsyncStateRestoration = 0,
        UIBackgroundTask = 1,
    };

    virtual tresult start(ProgressType type, const TChar* optionalDescription, ID& outID) = 0;
    virtual tresult update(ID id, ParamValue normValue) = 0;
    virtual tresult finish(ID id) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x00C9DC5B, 0x9D904254, 0x91A388C8, 0xB4E91B69};
};

}  // namespace vst3
