// The band-limited resampler: its delay at ratio 1, a 48 -> 44.1 -> 48 kHz round trip of tones
// measured against a fitted sine, the first output after the margin, and its bounded queue.
#include "source/DSP/Resampling/BandlimitedResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Every output of a stream fed one input sample per call (pending outputs drained by calls
// without input).
std::vector<float> convert(BandlimitedResampler& r, double ratio, const std::vector<float>& in)
{
    std::vector<float> out;
    float y = 0.0f;
    for (const float x : in) {
        int32_t consumed = 0;
        while (consumed < 1) {
            if (r.process(ratio, &x, 1, consumed, y))
                out.push_back(y);
            else if (consumed < 1)
                break;
        }
        int32_t none = 0;
        while (r.pendingCount() > 0 && r.process(ratio, nullptr, 0, none, y))
            out.push_back(y);
    }
    return out;
}

// Amplitude of the tone at `hz` fitted over out[from..] and the level of the rest, in dB below it.
void fitTone(const std::vector<float>& out, size_t from, double hz, double rate, double& amplitudeDb,
             double& residualDb)
{
    double ss = 0.0, sc = 0.0, s2 = 0.0, c2 = 0.0, sc2 = 0.0;
    for (size_t i = from; i < out.size(); ++i) {
        const double w = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        const double s = std::sin(w), c = std::cos(w);
        ss += out[i] * s;
        sc += out[i] * c;
        s2 += s * s;
        c2 += c * c;
        sc2 += s * c;
    }
    // Least squares of out ~ a sin + b cos.
    const double det = s2 * c2 - sc2 * sc2;
    const double a = (ss * c2 - sc * sc2) / det, b = (sc * s2 - ss * sc2) / det;
    double residual = 0.0;
    for (size_t i = from; i < out.size(); ++i) {
        const double w = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        const double e = out[i] - (a * std::sin(w) + b * std::cos(w));
        residual += e * e;
    }
    const double amplitude = std::hypot(a, b);
    amplitudeDb = 20.0 * std::log10(amplitude);
    const double rms = std::sqrt(residual / static_cast<double>(out.size() - from));
    residualDb = 20.0 * std::log10(rms / (amplitude / std::sqrt(2.0)));
}

}  // namespace

// Ratio 1 is the upsampling path at phase 0: the output is the input 146 samples late.
TEST(BandlimitedResampler, RatioOneDelaysByTheMargin)
{
    BandlimitedResampler r;
    std::vector<float> in(600);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin(0.05f * static_cast<float>(i)) + (i == 10 ? 1.0f : 0.0f);
    float y = 0.0f;
    int64_t produced = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        int32_t consumed = 0;
        const bool got = r.process(1.0, &in[i], 1, consumed, y);
        EXPECT_EQ(consumed, 1);
        EXPECT_EQ(got, i >= BandlimitedResampler::kMargin) << i;
        if (got) {
            EXPECT_NEAR(y, in[static_cast<size_t>(produced)], 1e-6f) << i;
            ++produced;
        }
    }
    // No input and nothing pending: no output, the slot untouched.
    y = 42.0f;
    int32_t none = 0;
    EXPECT_FALSE(r.process(1.0, nullptr, 0, none, y));
    EXPECT_EQ(y, 42.0f);
}

// 48 -> 44.1 -> 48 kHz gives tones up to 15 kHz back within 0.1 dB with everything else at
// least 60 dB down.
TEST(BandlimitedResampler, RoundTripKeepsTones)
{
    for (const double hz : {100.0, 1000.0, 5000.0, 10000.0, 15000.0}) {
        std::vector<float> in(24000);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<float>(
                0.5 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / 48000.0));
        BandlimitedResampler down, up;
        const std::vector<float> mid = convert(down, 44100.0 / 48000.0, in);
        const std::vector<float> out = convert(up, 48000.0 / 44100.0, mid);
        ASSERT_GT(out.size(), 20000u);
        double amplitudeDb = 0.0, residualDb = 0.0;
        // Past both margins and the filters' start.
        fitTone(std::vector<float>(out.begin(), out.end() - 400), 1200, hz, 48000.0, amplitudeDb, residualDb);
        EXPECT_NEAR(amplitudeDb, 20.0 * std::log10(0.5), 0.1) << hz;
        EXPECT_LT(residualDb, -60.0) << hz;
    }
}

// One step can make up to ten outputs per unit of ratio; at a huge ratio a step would make more
// than the queue holds: it stops at the queue's end, and the rest follows once the queue drains.
TEST(BandlimitedResampler, FullQueueStopsProducing)
{
    constexpr double kRatio = 500.0;
    BandlimitedResampler r;
    std::vector<float> in(400, 0.25f);
    float y = 0.0f;
    int32_t consumed = 0;
    EXPECT_TRUE(r.process(kRatio, in.data(), static_cast<int32_t>(in.size()), consumed, y));
    EXPECT_EQ(r.pendingCount(), BandlimitedResampler::kPendingCapacity - 1);
    int32_t none = 0;
    int64_t taken = 1;
    while (r.process(kRatio, nullptr, 0, none, y)) {
        ASSERT_LE(r.pendingCount(), BandlimitedResampler::kPendingCapacity);
        ASSERT_TRUE(std::isfinite(y));
        ++taken;
    }
    // The whole buffer's worth of outputs came out: far more than one queue.
    EXPECT_GT(taken, 2 * BandlimitedResampler::kPendingCapacity);
    EXPECT_NEAR(y, 0.25f, 0.01f);
}
