// Captured audio is written into a wavetable on the audio thread: once the capture is prepared,
// neither a single frame (resampled, stored, its pyramid rebuilt) nor a multi-frame hand-over may
// touch the heap.
#include "AllocationCounter.h"

#include "source/Modules/Wavetable/WTOscState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

TEST(WavetableCaptureAllocation, WriteFramesStaysOffTheHeap)
{
    auto state = std::make_unique<WTOscState>(0);
    state->table().prepareCapture();
    std::vector<float> samples(size_t(256) * 3000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(std::sin(double(i) * 0.01));

    EXPECT_NO_HEAP_CALLS([&] {
        EXPECT_TRUE(state->writeFrames(false, 0, 1, 400, samples.data()));     // upsampled
        EXPECT_TRUE(state->writeFrames(false, 9, 1, 3000, samples.data()));    // downsampled, count grows
        EXPECT_TRUE(state->writeFrames(true, 0, 1, 2048, samples.data()));     // copied, count 1
        EXPECT_TRUE(state->writeFrames(true, 0, 256, 3000, samples.data()));   // handed over
        EXPECT_FALSE(state->writeFrames(true, 0, 256, 3000, samples.data()));  // still pending
    });
}

}  // namespace
