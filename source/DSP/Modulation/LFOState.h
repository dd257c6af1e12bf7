// The settings and edited shape of one of the ten LFOs, read by the per-voice LFOs.
#pragma once

#include "source/Core/State/VellModule.h"
#include "source/DSP/VellRandom.h"

#include <atomic>
#include <cstdint>

class LFOState : public VellModule, public VellRandom
{
public:
    explicit LFOState(int32_t instance);

    // Back to the triangle shape and the initial path; both changed flags are raised.
    void resetShape();

    // Set when the curve (0) or the path (1) changed and the editor has not been told; consumed
    // by the poll with an exchange.
    bool takeShapeChanged(int32_t which) { return shapeChanged[which & 1].exchange(0) != 0; }
    void markShapeChanged(int32_t which) { shapeChanged[which & 1].store(1); }

    uint64_t randomState = 0;
    bool n1Compatibility = false;

private:
    std::atomic<uint8_t> shapeChanged[2] = {1, 1};
};
