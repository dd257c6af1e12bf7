/*
 * Checks the mapping from a normalized control value to a synced note length, and the names of the
 * LFO divisions. Both use steps 0 to 42, three to each octave. Out-of-range lengths clamp to the
 * ends, whereas out-of-range names come back empty.
 */
#include "source/Core/Math/TempoDivision.h"

#include <gtest/gtest.h>

#include <limits>

TEST(TempoDivision, NormalizedValueToNoteLength)
{
    struct Case
    {
        float value;
        bool dotted, triplets;
        double length;
    };
    const Case cases[] = {
        {0.0f, false, false, 1.0 / 512.0},
        {1.0f, false, false, 32.0},
        {0.5f, false, false, 0.25},  // step 21: octave 7, base 128
        {0.5f, false, true, 0.25},   // 21 mod 3 = 0: no triplet
        {22.0f / 42.0f, false, true, 128.0 * 1.3333333 / 512.0},
        {22.0f / 42.0f, true, false, 0.25},  // dotted only applies to step mod 3 = 2
        {23.0f / 42.0f, true, true, 0.25 * 1.5},
        {23.0f / 42.0f, false, true, 128.0 * 1.3333333 / 512.0},
        {3.0f / 42.0f, false, false, 2.0 / 512.0},
        {-0.5f, true, true, 1.0 / 512.0},
        {std::numeric_limits<float>::quiet_NaN(), false, false, 1.0 / 512.0},
        {7.0f, false, false, 32.0},
    };
    // The value times 42 picks the step, step / 3 the power of two and step mod 3 the variant.
    // Step 23 is octave 7, remainder 2: 128 / 512 = 0.25, times 1.5 when dotted, which wins over
    // triplets if both are set.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(syncDivisionFromNormalized(c.value, c.dotted, c.triplets), c.length)
            << c.value << " dotted " << c.dotted << " triplets " << c.triplets;
}

TEST(TempoDivision, LfoDivisionNames)
{
    EXPECT_EQ(lfoSyncName(0), "32 bar");
    EXPECT_EQ(lfoSyncName(15), "bar");
    EXPECT_EQ(lfoSyncName(21), "1/4");
    EXPECT_EQ(lfoSyncName(23), "1/4 t");
    EXPECT_EQ(lfoSyncName(42), "fast");
    EXPECT_EQ(lfoSyncName(-1), "");
    EXPECT_EQ(lfoSyncName(43), "");
}
