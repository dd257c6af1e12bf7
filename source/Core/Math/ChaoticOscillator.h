#pragma once

#include <cstdint>

// State of a chaotic modulation source, integrated by explicit Euler steps of at most 0.02.
// The owner sets the starting point.
struct ChaoticOscillator
{
    float dt = 0.0f;  // step size of the last advance
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    int64_t total = 0;  // samples advanced so far
};

// Advance by `samples` samples of time increment `increment` each; the answer is the new output in 0..1.
float advanceLorenz(ChaoticOscillator& osc, int32_t samples, double increment);
float advanceRoessler(ChaoticOscillator& osc, int32_t samples, double increment);
