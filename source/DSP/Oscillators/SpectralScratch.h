// Work space of the spectral oscillator's resynthesis on the audio thread: two process-wide
// arrays, aligned for vector loads and zero when the module loads. Other users (the curve
// editor's spectrum overlay) keep arrays of their own, so the audio thread is their only writer.
#pragma once

#include <cstdint>

struct SpectralScratchArray
{
    static constexpr int32_t kLength = 4096;
    alignas(64) float values[kLength];
    int32_t length = kLength;
};

extern SpectralScratchArray spectralScratch[2];
