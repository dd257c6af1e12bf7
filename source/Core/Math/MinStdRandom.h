#pragma once

#include <cstdint>

// The random source of a voice oscillator: a minimal-standard (Park-Miller, multiplier 48271)
// generator with its outputs and cached values.
struct MinStdRandom
{
    static constexpr double kUnset = -1e300;  // marks a cached value as never computed

    float output[2] = {0.0f, 0.0f};
    uint64_t words[2] = {0, 0};
    uint32_t state[2] = {0, 0};
    double cached = kUnset;

    // Restarts the generator from `seed` (0 counts as 1); answers the first output, k / 1024 with k in 0..1023.
    float seed(uint32_t seed);
};
