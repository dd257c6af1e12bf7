// What a host offers through the context handed to initialize.
#pragma once

#include "sdk/vst3/funknown.h"

namespace vst3 {

class IHostApplication : public FUnknown
{
public:
    virtual tresult getName(String128 name) = 0;
    virtual tresult createInstance(TUID cid, TUID iid, void** obj) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5};
};

class IPlugInterfaceSupport : public FUnknown
{
public:
    virtual tresult isPlugInterfaceSupported(const TUID iid) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x4FB58B9E, 0x9EAA4E0F, 0xAB361C1C, 0xCCB56FEA};
};

}  // namespace vst3
