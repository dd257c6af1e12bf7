// The two shaper curves a rack keeps for a distortion entry, with a "changed" flag per curve
// (set when the curve was edited or rendered and the controller has not been told yet).
#pragma once

#include "source/DSP/Modulation/LFOCurveData.h"

#include <atomic>
#include <cstdint>

struct DistortionCurves
{
    LFOCurveData curves[2];
    std::atomic<uint8_t> changed[2] = {0, 0};

    // Both curves the straight line.
    DistortionCurves()
    {
        curves[0].resetToLinear();
        curves[1].resetToLinear();
    }
    void markChanged()
    {
        changed[0].store(1, std::memory_order_release);
        changed[1].store(1, std::memory_order_release);
    }
};
