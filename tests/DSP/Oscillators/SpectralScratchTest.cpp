/*
 * Checks that the two shared work arrays start zeroed, hold 4096 floats each, begin on 64-byte
 * boundaries and do not overlap at their starts.
 */
#include "source/DSP/Oscillators/SpectralScratch.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(SpectralScratch, TwoAlignedArraysOfZeros)
{
    static_assert(sizeof(spectralScratch[0].values) == 16384);
    for (const SpectralScratchArray& array : spectralScratch) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(array.values) % 64, 0u);
        EXPECT_EQ(array.length, 4096);
        for (float v : array.values)
            ASSERT_EQ(v, 0.0f);
    }
    EXPECT_NE(spectralScratch[0].values, spectralScratch[1].values);
}

}  // namespace
