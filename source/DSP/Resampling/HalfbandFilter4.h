#pragma once
// The 2:1 polyphase IIR half-band filter of the effects and the oscillators' decimator: two
// allpass branches of two first-order sections each, the four sections one 4-lane vector.
// Lanes 0 and 2 are one branch (c1 then c3), lanes 1 and 3 the other (c0 then c2); the second
// sections take the first sections' outputs of the previous step, so both branches lag by one
// low-rate sample. One channel, one direction per filter.
#include <cstdint>
#include <xmmintrin.h>

struct alignas(16) HalfbandFilter4
{
    __m128 x;  // previous input of each lane
    __m128 c;  // allpass coefficient of each lane
    __m128 y;  // previous output of each lane

    HalfbandFilter4();
    // Zeroes the inputs and outputs; the coefficients stay.
    void clear();
};

// Reads 2 x count samples of `in`, writes count samples to `out` (distinct arrays).
void halfbandDecimate(HalfbandFilter4& filter, float* out, const float* in, int32_t count);
// Reads count samples of `in`, writes 2 x count samples to `out` (distinct arrays). No gain of
// its own: a caller wanting unity gain after zero-order doubling scales the input.
void halfbandUpsample(HalfbandFilter4& filter, float* out, const float* in, int32_t count);
