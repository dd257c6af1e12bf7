// The output tail: silence and flat signals arm nothing, a tone continues as a bounded, decaying
// tone for exactly 2,048 samples, and the history keeps the input rather than the added tail.
#include "source/DSP/Output/OutputTailBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

// Pushes `count` samples of `source(n)` and returns what came out.
template <typename Source>
std::vector<float> pushSamples(OutputTailBuffer& buffer, int count, Source source)
{
    std::vector<float> out;
    out.reserve(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) {
        float s = source(n);
        buffer.push(s);
        out.push_back(s);
    }
    return out;
}

float tone(int n, double frequency, double amplitude)
{
    return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency / 48000.0 * n));
}

// A tone with a little noise under it, as a real output has; a pure sine is predicted exactly by
// two coefficients.
struct NoisyTone
{
    double frequency;
    uint32_t seed = 12345;

    float operator()(int n)
    {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.02;
        return tone(n, frequency, 0.5) + static_cast<float>(noise);
    }
};

// Magnitude of `signal` at `frequency` (single-bin DFT), per sample.
double magnitudeAt(const std::vector<float>& signal, double frequency)
{
    double re = 0.0;
    double im = 0.0;
    for (size_t n = 0; n < signal.size(); ++n) {
        const double phase = 2.0 * std::numbers::pi * frequency / 48000.0 * static_cast<double>(n);
        re += signal[n] * std::cos(phase);
        im += signal[n] * std::sin(phase);
    }
    return std::hypot(re, im) / static_cast<double>(signal.size());
}

}  // namespace

TEST(OutputTailBuffer, QuietHistoryArmsNothing)
{
    struct Case
    {
        const char* name;
        double amplitude;
    };
    // 1e-4 of noise-like tone has a windowed energy far below the threshold.
    for (const Case c : {Case{"silence", 0.0}, Case{"very quiet tone", 1e-4}}) {
        SCOPED_TRACE(c.name);
        OutputTailBuffer buffer;
        pushSamples(buffer, 1000, [&](int n) { return tone(n, 997.0, c.amplitude); });
        buffer.start();
        EXPECT_FALSE(buffer.tailRunning());
        for (int m = 1; m <= OutputTailBuffer::kOrder; ++m)
            EXPECT_EQ(buffer.reflection(m), 0.0f);
        const auto out = pushSamples(buffer, 64, [](int) { return 0.0f; });
        for (float s : out)
            EXPECT_EQ(s, 0.0f);
    }
}

TEST(OutputTailBuffer, ToneContinuesAsABoundedTailOf2048Samples)
{
    OutputTailBuffer buffer;
    pushSamples(buffer, 2000, NoisyTone{1000.0});
    buffer.start();
    ASSERT_TRUE(buffer.tailRunning());
    int stored = 0;
    for (int m = 1; m <= OutputTailBuffer::kOrder; ++m)
        stored += buffer.reflection(m) != 0.0f ? 1 : 0;
    EXPECT_GT(stored, 1);

    // The effects were cleared: only the tail comes out.
    const auto tail = pushSamples(buffer, OutputTailBuffer::kTailLength + 100, [](int) { return 0.0f; });
    EXPECT_FALSE(buffer.tailRunning());
    for (size_t n = 0; n < tail.size(); ++n) {
        ASSERT_TRUE(std::isfinite(tail[n])) << n;
        ASSERT_LE(std::fabs(tail[n]), 2.0f) << n;
    }
    for (size_t n = OutputTailBuffer::kTailLength; n < tail.size(); ++n)
        EXPECT_EQ(tail[n], 0.0f) << n;

    // It sounds at the tone's pitch and fades out.
    const std::vector<float> start(tail.begin(), tail.begin() + 512);
    const std::vector<float> end(tail.begin() + 1536, tail.begin() + 2048);
    EXPECT_GT(magnitudeAt(start, 1000.0), 10.0 * magnitudeAt(start, 5000.0));
    EXPECT_GT(magnitudeAt(start, 1000.0), 1e-3);
    EXPECT_LT(magnitudeAt(end, 1000.0), magnitudeAt(start, 1000.0));
}

TEST(OutputTailBuffer, PureSineKeepsNoCoefficientAndAddsASilentTail)
{
    // The second reflection already explains a sine: one coefficient is accepted, none stored.
    OutputTailBuffer buffer;
    pushSamples(buffer, 2000, [](int n) { return tone(n, 1000.0, 0.5); });
    buffer.start();
    ASSERT_TRUE(buffer.tailRunning());
    for (int m = 1; m <= OutputTailBuffer::kOrder; ++m)
        EXPECT_EQ(buffer.reflection(m), 0.0f) << m;
    const auto tail = pushSamples(buffer, OutputTailBuffer::kTailLength, [](int) { return 0.0f; });
    EXPECT_FALSE(buffer.tailRunning());
    for (float s : tail)
        ASSERT_EQ(s, 0.0f);
}

TEST(OutputTailBuffer, HistoryHoldsTheInputNotTheTailAndStartEndsARunningTail)
{
    OutputTailBuffer buffer;
    pushSamples(buffer, 1000, NoisyTone{440.0});
    buffer.start();
    ASSERT_TRUE(buffer.tailRunning());
    // 512 silent inputs while the tail runs: the history is silent again, so a new start stops
    // the tail at once and arms nothing.
    pushSamples(buffer, OutputTailBuffer::kHistoryLength, [](int) { return 0.0f; });
    ASSERT_TRUE(buffer.tailRunning());
    buffer.start();
    EXPECT_FALSE(buffer.tailRunning());
    const auto out = pushSamples(buffer, 16, [](int) { return 0.0f; });
    for (float s : out)
        EXPECT_EQ(s, 0.0f);
}
