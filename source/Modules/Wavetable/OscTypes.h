// The oscillator types a slot can play, in the order of the "Oscillator" kParamType list.
#pragma once

#include <cstdint>

enum OscTypeId : int32_t
{
    kOsc_WT = 0,
    kOsc_MultiSample,
    kOsc_Sample,
    kOsc_Granular,
    kOsc_Spectral,
    kOsc_Noise,
    kOsc_Sub,
    kNumOscTypes
};
