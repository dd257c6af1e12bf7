// The mix smoother: a base coefficient of 1 follows the targets at once (level 0.5 is unity), and
// a small one glides to a step target without overshoot, faster while the stages are far apart.
#include "source/DSP/Output/MixSmoother.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(MixSmoother, BaseOneFollowsTargetsAtOnce)
{
    struct Case
    {
        float processedWeight, bufferWeight, level;
        float left, right;  // expected from buffer (0.25, -0.5) and processed (1, 0.5)
    };
    const Case cases[] = {
        {1.0f, 0.0f, 0.5f, 1.0f, 0.5f},      // processed only, unity level
        {0.0f, 1.0f, 0.5f, 0.25f, -0.5f},    // buffer only
        {0.5f, 0.5f, 0.5f, 0.625f, 0.0f},    // half of each
        {1.0f, 1.0f, 0.25f, 0.3125f, 0.0f},  // level 0.25: 4 x 0.0625 = 0.25
        {1.0f, 0.0f, 1.0f, 4.0f, 2.0f},      // level 1: 4 x
        {1.0f, 1.0f, 0.0f, 0.0f, 0.0f},      // silent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.processedWeight << " " << c.bufferWeight << " " << c.level);
        MixSmoother mix;
        mix.setBaseCoefficient(1.0f);
        float left = 0.25f, right = -0.5f;
        mix.process(left, right, 1.0f, 0.5f, c.processedWeight, c.bufferWeight, c.level);
        EXPECT_FLOAT_EQ(left, c.left);
        EXPECT_FLOAT_EQ(right, c.right);
        EXPECT_FLOAT_EQ(mix.levelSmoother.second, 4.0f * c.level * c.level);
    }
}

TEST(MixSmoother, SmallBaseGlidesWithoutOvershootAndFasterForLargeSteps)
{
    auto samplesToSettle = [](float target) {
        MixSmoother mix;
        mix.setBaseCoefficient(0.001f);
        float previous = 0.0f;
        for (int n = 1; n <= 100000; ++n) {
            float left = 0.0f, right = 0.0f;
            mix.process(left, right, 1.0f, 1.0f, target, 0.0f, 0.5f);
            const float weight = mix.processedSmoother.second;
            EXPECT_GE(weight, previous);
            EXPECT_LE(weight, target);
            previous = weight;
            if (std::fabs(target - weight) < 0.001f * target)
                return n;
        }
        return -1;
    };
    const int small = samplesToSettle(0.01f);
    const int large = samplesToSettle(1.0f);
    EXPECT_GT(small, 1);
    EXPECT_GT(large, 1);
    EXPECT_LT(large, small);
}
