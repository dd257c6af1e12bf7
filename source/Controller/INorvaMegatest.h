// The controller's test hook: loads a preset and answers once its content has loaded.
#pragma once

#include "sdk/vst3/funknown.h"

class INorvaMegatest : public vst3::FUnknown
{
public:
    // False when the preset did not load.
    virtual bool loadPresetAndWait(const char* path) = 0;

    using Base = vst3::FUnknown;
    static constexpr vst3::Uid iid{0x6E0A7A21, 0x4C3B4F1D, 0x9B5E2C71, 0x3D8F0A46};
};
