// Rebuilding a pyramid of an unchanged length and reading it run on the audio thread: once the
// builder and the pyramid are sized, neither may touch the heap.
#include "AllocationCounter.h"

#include "source/DSP/Tables/OctavePyramid.h"
#include "source/DSP/Tables/OctavePyramidReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Returns the difference between two snapshots, so whatever the thread allocated or freed before
// the first one cancels out.
AllocationCount heapCallsSince(const AllocationCount& before)
{
    const AllocationCount after = currentThreadAllocations();
    return {after.allocations - before.allocations, after.frees - before.frees};
}

TEST(OscillatorTableAllocation, RebuildsAndReadsStayOffTheHeap)
{
    std::vector<float> frame(2048);
    for (int t = 0; t < 2048; ++t)
        frame[t] = float(std::sin(t * 0.02));
    OctavePyramidBuilder builder;
    ASSERT_TRUE(builder.prepare(2048));
    OctavePyramid periodic, oneShot;
    // These first builds give both pyramids their storage at length 2048, before counting starts;
    // the rebuilds below keep that length.
    ASSERT_TRUE(buildOctavePyramid(builder, periodic, 2048, frame.data(), true, 1.0f));
    ASSERT_TRUE(buildOctavePyramid(builder, oneShot, 2048, frame.data(), false, 1.0f));
    OctavePyramidReader reader;
    reader.attach(&periodic);
    double phases[64];
    float steps[64], out[64];
    for (int i = 0; i < 64; ++i) {
        phases[i] = i / 64.0;
        // One block mixes both step sizes: entries 0 to 31 advance by 0.001, entries 32 to 63 by
        // 0.05.
        steps[i] = i < 32 ? 0.001f : 0.05f;
    }

    // Taken after all setup, because the vector and the first builds may allocate; setup moved
    // below this line would be counted.
    const AllocationCount before = currentThreadAllocations();
    float sum = 0.0f;
    for (int round = 0; round < 3; ++round) {
        buildOctavePyramid(builder, periodic, 2048, frame.data(), true, 0.5f);
        buildOctavePyramid(builder, oneShot, 2048, frame.data(), false, 0.5f);
        for (int i = 0; i < 256; ++i)
            sum += reader.advance(i / 256.0, i < 128 ? 0.001f : 0.05f);
        // Where the detected path is Baseline, this runs the same path twice.
        for (CpuPath path : {CpuPath::Baseline, detectedCpuPath()}) {
            reader.readBlock(path, phases, steps, out, 64);
            sum += out[63];
        }
    }
    // Read before the expectations, so nothing they allocate is counted.
    const AllocationCount calls = heapCallsSince(before);
    EXPECT_EQ(calls.allocations, 0);
    EXPECT_EQ(calls.frees, 0);
    // A NaN added in any round stays in the sum and fails here.
    EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
