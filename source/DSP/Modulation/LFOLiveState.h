// What the editor's LFO graphs read of an LFO of the display voice: the two attractors, the
// sample-and-hold step and the position in the shape. The audio thread fills one record per LFO
// once per block and hands it over whole through a triple buffer (no lock, no allocation); the
// editor takes the newest at its animation tick.
#pragma once

#include "source/Core/Math/ChaoticOscillator.h"
#include "source/DSP/Realtime/TripleBuffer.h"

#include <cstdint>

struct LFOLiveState
{
    // Lorenz and Rössler: the last step size, x, y, z and the samples integrated so far.
    ChaoticOscillator lorenz;
    ChaoticOscillator roessler;
    // Sample and hold: the position in the current step and the step's length (samples), the
    // value of the step before, the generator's state (the current step's value is its low ten
    // bits / 1024) and the samples run so far.
    double holdPosition = 0.0;
    double holdLength = 0.0;
    double holdPrevious = 0.0;
    int32_t holdRandomState = 0;
    int64_t holdTime = 0;
    // The position in the shape (0..1) and whether the display voice sounds; the position is
    // shown only then.
    double phase = 0.0;
    bool sounding = false;
};

using LFOLiveBuffer = TripleBuffer<LFOLiveState>;
