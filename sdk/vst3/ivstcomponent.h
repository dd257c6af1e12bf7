// The processor component interface and its bus records.
#pragma once

#include "sdk/vst3/ibstream.h"
#include "sdk/vst3/ipluginbase.h"
#include "sdk/vst3/vsttypes.h"

namespace vst3 {

struct BusInfo
{
    enum BusFlags : uint32
    {
        kDefaultActive = 1 << 0,
        kIsControlVoltage = 1 << 1
    };

    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};
// Three int32 take 12 bytes, the 128 16-bit characters of name 256, and busType and flags 8, which
// gives 276 without padding.
static_assert(sizeof(BusInfo) == 276);

struct RoutingInfo
{
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};
static_assert(sizeof(RoutingInfo) == 12);

class IComponent : public IPluginBase
{
public:
    // An array parameter is really a pointer, so the id is written straight into the caller's 16
    // bytes.
    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(IoMode mode) = 0;
    virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
    // An index means something only together with its type and direction, as getBusCount counts
    // each such pair separately; bus 0 therefore exists once per pair.
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;

    using Base = IPluginBase;
    static constexpr Uid iid{0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802};
};

}  // namespace vst3
