// Marker interfaces that plug-in wrappers offer on the host context they pass to a plug-in.
#pragma once

#include "sdk/vst3/funknown.h"

namespace vst3 {

class IVst3ToAUWrapper : public FUnknown
{
public:
    static constexpr Uid iid{0xA3B8C6C5, 0xC0954688, 0xB0916F0B, 0xB697AA44};
};

class IVst3ToAAXWrapper : public FUnknown
{
public:
    static constexpr Uid iid{0x6D319DC6, 0x60C56242, 0xB32C951B, 0x93BEF4C6};
};

}  // namespace vst3
