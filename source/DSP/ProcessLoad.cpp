/*
 * Folds each block's timing into the smoothed load and one ring slot. Load and index are loaded
 * and stored in separate steps, so record() needs a single writer.
 */
#include "source/DSP/ProcessLoad.h"

#include <algorithm>

void ProcessLoad::record(int32_t frames, double sampleRate, int64_t microseconds)
{
    // An empty block has no real-time share to compare with; it still enters the ring.
    if (frames > 0 && sampleRate > 0.0) {
        // 480 frames at 48,000 Hz last 10 ms, so 2,500 microseconds are a share of 0.25 and lift a
        // load of 0 to 0.025.
        const double share = static_cast<double>(microseconds) * 0.000001 / (frames / sampleRate);
        load_.store(0.1 * share + 0.9 * averageLoad(), std::memory_order_relaxed);
    }
    const auto elapsed = static_cast<uint32_t>(std::clamp<int64_t>(microseconds, 0, INT32_MAX));
    const int32_t index = writeIndex();
    ring_[static_cast<size_t>(index)].store(static_cast<uint64_t>(static_cast<uint32_t>(frames)) |
                                                (static_cast<uint64_t>(elapsed) << 32),
                                            std::memory_order_relaxed);
    writeIndex_.store((index + 1) & (kRingSize - 1), std::memory_order_relaxed);
}
