// The chorus, the flanger and the phaser at 48 kHz with their smoothers settled: delays read by
// impulse and cross-correlation, notches by FFT, the limits of their lines and feedback.
#include "DSP/Effects/EffectTestSupport.h"
#include "DSP/Filters/FilterSpectrum.h"

#include "source/DSP/Effects/VellChorus.h"
#include "source/DSP/Filters/FilterBlocks.h"
#include "source/DSP/Effects/VellFlanger.h"
#include "source/DSP/Effects/VellPhaser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace effect_test;

// Depth 0, Feedback 0, high-pass at 50 Hz, wet only: the wet impulse response of each channel
// peaks at the two voices' delays, 0.1 ms (Delay 2 at 0) and 5.1 ms (Delay at 0.5), plus the
// sample of the read before the write, each at half the input.
TEST(VellChorus, VoicesSitAtTheirDelays)
{
    VellChorus chorus(0);
    std::vector<double> p = defaultsOf(chorus);
    p[VellChorus::kParamDepth] = 0.0;
    p[VellChorus::kParamFeedback] = 0.0;
    p[VellChorus::kParamFilt] = 0.0;
    p[VellChorus::kParamFiltMode] = 1.0;
    p[VellChorus::kParamWet] = 1.0;
    settle(chorus, p);
    std::vector<float> l(400, 0.0f), r(400, 0.0f);
    l[0] = r[0] = 1.0f;
    render(chorus, l, r, p);
    for (const std::vector<float>* out : {&l, &r}) {
        const auto peakNear = [&](double expected) {
            size_t at = 0;
            for (size_t i = static_cast<size_t>(expected) - 3; i <= static_cast<size_t>(expected) + 3; ++i)
                if (std::fabs((*out)[i]) > std::fabs((*out)[at]))
                    at = i;
            return at;
        };
        for (const double ms : {0.1, 5.1}) {
            const double expected = ms * 48.0 + 1.0;
            const size_t at = peakNear(expected);
            EXPECT_NEAR(static_cast<double>(at), expected, 1.0) << ms;
            EXPECT_NEAR((*out)[at], 0.5, 0.12) << ms;
        }
    }
}

// A +40 dB input with the most feedback: the soft limiter and the write clamp keep every stored
// line value within +-1, and the output stays finite.
TEST(VellChorus, LoudInputKeepsLinesBounded)
{
    VellChorus chorus(0);
    std::vector<double> p = defaultsOf(chorus);
    p[VellChorus::kParamFeedback] = 1.0;
    settle(chorus, p, 4800);
    std::vector<float> l = sine(220.0, 24000, 100.0), r = sine(330.0, 24000, 100.0);
    render(chorus, l, r, p);
    for (int32_t v = 0; v < VellChorus::kNumVoices; ++v)
        for (int32_t age = 0; age < 24000; ++age)
            ASSERT_LE(std::fabs(chorus.line(v).stored(age)), 1.0f);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
    EXPECT_GE(chorus.tailSamples(kRate), static_cast<int32_t>(0.0201 * kRate));
}

TEST(SoftSaturate, UnityForSmallSignalsAndNeverBeyondOne)
{
    const float cases[][2] = {{0.0f, 0.0f},   {0.01f, 0.01f - 4e-6f / 27.0f},  {1.5f, 1.0f}, {96.0f, 1.0f},
                              {-1e9f, -1.0f}, {-0.3f, -0.3f + 4 * 0.027f / 27}};
    for (const auto& c : cases)
        EXPECT_NEAR(filters::softClip(c[0]), c[1], 1e-6f) << c[0];
}

// Rate 0: the Depth control places the delay at 0.1 ms + tri(Depth) x 3.5 ms x Depth (plus the
// read-before-write sample); cross-correlation with noise finds it within two samples.
TEST(VellFlanger, RateZeroDelayFollowsDepth)
{
    for (const double depth : {0.2, 0.5, 0.8, 1.0}) {
        VellFlanger flanger(0);
        std::vector<double> p = defaultsOf(flanger);
        p[VellFlanger::kParamRate] = 0.0;
        p[VellFlanger::kParamFeedback] = 0.0;
        p[VellFlanger::kParamDepth] = depth;
        settle(flanger, p);
        const std::vector<float> in = noise(8192);
        std::vector<float> l = in, r = in;
        render(flanger, l, r, p);
        // The dry part sits at lag 0; the correlation from lag 1 on finds the wet copy.
        const double tri = depth <= 0.5 ? depth : 1.0 - depth;
        const double expected = kRate * (0.0001 + tri * 0.007 * depth) + 1.0;
        EXPECT_NEAR(bestLag(in, l, 400), expected, 2.0) << depth;
    }
}

// Width 360 degrees sweeps like 0 degrees (to float rounding of the phase); 180 degrees puts the
// channels apart.
TEST(VellFlanger, WidthIsAnAngle)
{
    const auto run = [](double width) {
        VellFlanger flanger(0);
        std::vector<double> p = defaultsOf(flanger);
        p[VellFlanger::kParamRate] = 0.6;
        p[VellFlanger::kParamWidth] = width;
        settle(flanger, p, 4800);
        std::vector<float> l = noise(9600), r = l;
        render(flanger, l, r, p);
        std::vector<float> both(l);
        both.insert(both.end(), r.begin(), r.end());
        return both;
    };
    const std::vector<float> zero = run(0.0), full = run(1.0), half = run(0.5);
    for (size_t i = 0; i < zero.size(); ++i)
        ASSERT_NEAR(zero[i], full[i], 1e-3f) << i;
    double diff = 0.0;
    for (size_t i = 0; i < 9600; ++i)
        diff += std::fabs(half[i] - half[i + 9600]);
    EXPECT_GT(diff, 10.0);
    for (size_t i = 0; i < 9600; ++i)
        ASSERT_EQ(zero[i], zero[i + 9600]);
}

namespace {

double polesNormalized(int pairs)
{
    return (pairs - 1) / 17.0;
}

}  // namespace

// Depth 0 and Feedback 0: the chain stands still and the sum with the dry signal has one notch per
// pair of sections below Nyquist.
TEST(VellPhaser, OneNotchPerPair)
{
    for (const int pairs : {1, 4, 18}) {
        VellPhaser phaser(0);
        std::vector<double> p = defaultsOf(phaser);
        p[VellPhaser::kParamDepth] = 0.0;
        p[VellPhaser::kParamFeedback] = 0.0;
        p[VellPhaser::kParamNumPoles] = polesNormalized(pairs);
        settle(phaser, p);
        EXPECT_EQ(phaser.pairs(), pairs);
        const FilterSpectrum spectrum(
            [&](float* b, int n) {
                std::vector<float> left(b, b + n), right(b, b + n);
                render(phaser, left, right, p);
                std::copy(left.begin(), left.end(), b);
            },
            kRate);
        // Wet 0.5 and dry 0.75: a notch falls to 0.25 (-12 dB) where the chain turns 180 degrees.
        EXPECT_EQ(spectrum.notchesBelow(-9.0, 10.0, 23990.0).size(), static_cast<size_t>(pairs)) << pairs;
    }
}

// The centre stops at 10 kHz; at 48 kHz the coefficients follow 2 sin(pi' (1 + m Depth2) F / rate).
TEST(VellPhaser, CoefficientLaw)
{
    EXPECT_FLOAT_EQ(VellPhaser::centreHz(1.0), 10000.0f);
    EXPECT_NEAR(VellPhaser::centreHz(0.5), 20.0 * std::sqrt(800.0), 0.01);
    VellPhaser phaser(0);
    std::vector<double> p = defaultsOf(phaser);
    p[VellPhaser::kParamFreq] = 1.0;
    p[VellPhaser::kParamDepth2] = 1.0;
    settle(phaser, p, 64);
    const double spread[] = {3,    1,     -0.5,   -0.75, 0.75, 0.5, -0.333, 0.6667, 0.2,
                             -0.4, 0.717, -0.123, 1.3,   -0.1, 0.1, -0.717, 0.8,    -0.9};
    for (int k = 0; k < VellPhaser::kMaxPairs; ++k)
        EXPECT_NEAR(phaser.coefficient(k), 2.0 * std::sin(3.1419527 * (1.0 + spread[k]) * 10000.0 / 48000.0),
                    2e-6)
            << k;
}

// At low host rates the law would put a section's angle past pi; the output stays bounded with
// Freq, Depth 2 and Feedback at 1 and the LFO sweeping.
TEST(VellPhaser, LowRatesStayBounded)
{
    for (const double rate : {32000.0, 22050.0}) {
        VellPhaser phaser(0);
        std::vector<double> p = defaultsOf(phaser);
        p[VellPhaser::kParamFreq] = 1.0;
        p[VellPhaser::kParamDepth2] = 1.0;
        p[VellPhaser::kParamFeedback] = 1.0;
        p[VellPhaser::kParamDepth] = 1.0;
        p[VellPhaser::kParamRate] = 0.8;
        p[VellPhaser::kParamNumPoles] = 1.0;
        settle(phaser, p, 256, rate);
        std::vector<float> l = noise(static_cast<int32_t>(rate)), r = noise(static_cast<int32_t>(rate), 7);
        FXProcessContext context;
        context.sampleRate = rate;
        render(phaser, l, r, p, context);
        float peak = 0.0f;
        for (size_t i = 0; i < l.size(); ++i)
            peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
        EXPECT_TRUE(std::isfinite(peak)) << rate;
        EXPECT_LT(peak, 200.0f) << rate;
    }
}
