// A wavetable of 256 frames for the page benchmarks: each frame a saw shifted by 8 samples more
// than the one before, written into the slot's table.
#pragma once

#include "source/GUI/Osc/WTDisplay.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include <vector>

inline void fillBenchWavetable(WTOscState& table)
{
    std::vector<float> frame(WTDisplay::kFrameSize);
    for (int32_t f = 0; f < WTDisplay::kMaxFrames; ++f) {
        for (size_t i = 0; i < frame.size(); ++i)
            frame[i] = float((int32_t(i) + f * 8) % 2048) / 1024.f - 1.f;
        if (f == 0)
            table.setFrame(0, frame.data());
        else
            table.addFrame(f, frame.data(), false);
    }
}
