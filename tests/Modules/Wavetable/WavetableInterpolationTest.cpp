// Frames made between key frames: where the keys go, what each mode makes between them, and
// how mode 0 takes the made frames out again.
#include "source/Modules/Wavetable/WavetableFrames.h"
#include "source/Modules/Wavetable/WavetableInterpolation.h"
#include "WavetableTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace {

constexpr int kFrame = WavetableFrames::kFrameSize;

using wavetabletest::harmonicAt;

// Three keys: harmonic 1 at 0.8 (cosine), harmonic 1 at 0.2 a quarter cycle later, silence.
std::unique_ptr<WavetableFrames> threeKeys()
{
    std::vector<float> keys(3 * size_t(kFrame), 0.0f);
    for (int i = 0; i < kFrame; ++i) {
        const double x = 2.0 * M_PI * i / kFrame;
        keys[size_t(i)] = float(0.8 * std::cos(x));
        keys[size_t(kFrame + i)] = float(0.2 * std::sin(x));
    }
    auto table = std::make_unique<WavetableFrames>();
    table->replaceFrames(keys.data(), 3);
    return table;
}

TEST(WavetableInterpolation, KeysSpreadOverTheTableAndModesFillBetween)
{
    struct Case
    {
        int32_t mode;
        double magnitude;  // harmonic 1 halfway between the first two keys (position 64)
        double phase;      // its phase in radians, NAN when not checked
    };
    // Crossfade: 0.4 cos + 0.1 sin; spectral: magnitudes and phases halfway; 3 and 4 cosine.
    const Case cases[] = {
        {1, std::hypot(0.4, 0.1), std::atan2(-0.1, 0.4)},
        {2, 0.5, -M_PI / 4},
        {3, 0.5, 0.0},
        {4, 0.5, 0.0},
    };
    for (const Case& c : cases) {
        auto table = threeKeys();
        ASSERT_TRUE(bakeInterpolation(*table, c.mode)) << c.mode;
        ASSERT_EQ(table->frameCount(), 256) << c.mode;
        EXPECT_EQ(table->interpolationMode(), c.mode);
        for (int p = 0; p < 256; ++p)
            ASSERT_EQ(table->isInterpolated(p), p != 0 && p != 128 && p != 255) << c.mode << " " << p;
        EXPECT_NEAR(std::abs(harmonicAt(table->frame(0), 1)), 0.8, 1e-4);
        EXPECT_NEAR(std::abs(harmonicAt(table->frame(128), 1)), 0.2, 1e-4);
        const std::complex<double> middle = harmonicAt(table->frame(64), 1);
        EXPECT_NEAR(std::abs(middle), c.magnitude, 1e-3) << c.mode;
        EXPECT_NEAR(std::arg(middle), c.phase, 1e-3) << c.mode;
        // Between the second key and silence the level falls evenly.
        EXPECT_NEAR(std::abs(harmonicAt(table->frame(192), 1)), 0.1, 2e-3) << c.mode;
        EXPECT_LT(std::abs(harmonicAt(table->frame(64), 2)), 1e-4) << c.mode;

        // Mode 0 leaves the three keys, unchanged.
        ASSERT_TRUE(bakeInterpolation(*table, 0));
        ASSERT_EQ(table->frameCount(), 3);
        EXPECT_EQ(table->interpolationMode(), 0);
        EXPECT_FLOAT_EQ(table->frame(0)[0], 0.8f);
        EXPECT_NEAR(table->frame(1)[kFrame / 4], 0.2f, 1e-6);
        EXPECT_FALSE(table->isInterpolated(1));
    }

    // Unknown modes change nothing; one key stays one frame.
    auto table = threeKeys();
    const int32_t version = table->version();
    EXPECT_FALSE(bakeInterpolation(*table, 5));
    EXPECT_FALSE(bakeInterpolation(*table, -1));
    EXPECT_EQ(table->version(), version);
    EXPECT_EQ(table->frameCount(), 3);
    table->setFrameCount(1);
    ASSERT_TRUE(bakeInterpolation(*table, 2));
    EXPECT_EQ(table->frameCount(), 1);
    EXPECT_EQ(table->interpolationMode(), 2);
}

}  // namespace
