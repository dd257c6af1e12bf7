// The delay at 48 kHz: where echoes land under the free and synced laws, the routings, the
// feedback laws and filter, the glide of the high-quality read, offset snapping and Link.
#include "DSP/Effects/EffectTestSupport.h"
#include "DSP/Filters/FilterSpectrum.h"

#include "source/DSP/Effects/VellDelay.h"
#include "source/DSP/Resampling/BesselI0.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace effect_test;

namespace {

// Wet only, no feedback, at 120 BPM.
std::vector<double> echoParams(const VellDelay& delay)
{
    std::vector<double> p = defaultsOf(delay);
    p[VellDelay::kParamWet] = 1.0;
    p[VellDelay::kParamFeedback] = 0.0;
    return p;
}

// The index of the first output sample after 0 above 1e-4 in the channel.
int64_t firstEcho(VellDelay& delay, const std::vector<double>& p, int32_t channel, int32_t span)
{
    std::vector<float> l(static_cast<size_t>(span), 0.0f), r(static_cast<size_t>(span), 0.0f);
    l[0] = r[0] = 1.0f;
    render(delay, l, r, p);
    const std::vector<float>& out = channel == 0 ? l : r;
    for (size_t i = 1; i < out.size(); ++i)
        if (std::fabs(out[i]) > 1e-4f)
            return static_cast<int64_t>(i);
    return -1;
}

}  // namespace

// Where the laws give whole samples, a unit impulse returns exactly d + 1 samples later: synced
// 16 beats at 120 BPM (8 s) times the offset factors 2/3, 1 and 4/3, free times, and the right
// channel following the left with Link on. The high-quality read puts whole delays at the same
// place.
TEST(VellDelay, EchoesLandAtTheDelayPlusOne)
{
    struct Case
    {
        const char* name;
        bool sync;
        double time, offsetL, offsetR;
        bool link, hq;
        double expectedL, expectedR;  // d of each channel
    };
    // Free: (o + 0.5) x 0.5 x 48000 x tau^4 - 2 with tau = 0.5: 1500 x (o + 0.5) - 2.
    const Case cases[] = {
        {"synced 16 beats", true, 1.0, 0.5, 0.5, false, false, 383998, 383998},
        {"synced x2/3 and x4/3", true, 1.0, 0.1666666666666666, 0.8333333333333333, false, false, 255998,
         511998},
        {"free", false, 0.5, 0.5, 0.1666666666666666, false, false, 1498, 998},
        {"free linked", false, 0.5, 0.8333333333333333, 0.1666666666666666, true, false, 1998, 1998},
        {"free high quality", false, 0.5, 0.5, 0.8333333333333333, false, true, 1498, 1998},
    };
    for (const Case& c : cases) {
        VellDelay delay(0);
        std::vector<double> p = echoParams(delay);
        p[VellDelay::kParamBeatSync] = c.sync ? 1.0 : 0.0;
        p[VellDelay::kParamTimeL] = p[VellDelay::kParamTimeR] = c.time;
        p[VellDelay::kParamOffsetL] = c.offsetL;
        p[VellDelay::kParamOffsetR] = c.offsetR;
        p[VellDelay::kParamLink] = c.link ? 1.0 : 0.0;
        p[VellDelay::kParamHQ] = c.hq ? 1.0 : 0.0;
        p[VellDelay::kParamFreq] = 0.3;
        settle(delay, p);
        // The glided read of the high-quality mode lands on the target after a clear.
        delay.clear();
        EXPECT_FLOAT_EQ(delay.delaySamples(0), static_cast<float>(c.expectedL)) << c.name;
        EXPECT_FLOAT_EQ(delay.delaySamples(1), static_cast<float>(c.expectedR)) << c.name;
        const auto span = static_cast<int32_t>(std::max(c.expectedL, c.expectedR)) + 8;
        VellDelay* d = &delay;
        EXPECT_EQ(firstEcho(*d, p, 0, span), static_cast<int64_t>(c.expectedL) + 1) << c.name;
        delay.clear();
        EXPECT_EQ(firstEcho(*d, p, 1, span), static_cast<int64_t>(c.expectedR) + 1) << c.name;
        EXPECT_EQ(delay.tailSamples(kRate), static_cast<int32_t>(std::max(c.expectedL, c.expectedR)) + 1)
            << c.name;
    }
}

// Ping-pong: an impulse on the left comes back left, then right, then left, each pass d + 1 later.
TEST(VellDelay, PingPongAlternates)
{
    VellDelay delay(0);
    std::vector<double> p = echoParams(delay);
    p[VellDelay::kParamMode] = 0.5;
    p[VellDelay::kParamFeedback] = 0.9;
    p[VellDelay::kParamBeatSync] = 0.0;
    p[VellDelay::kParamTimeL] = p[VellDelay::kParamTimeR] = 0.5;  // d = 1498
    p[VellDelay::kParamHQ] = 0.0;
    settle(delay, p);
    std::vector<float> l(6 * 1499 + 100, 0.0f), r(l.size(), 0.0f);
    l[0] = 1.0f;
    render(delay, l, r, p);
    const auto energy = [](const std::vector<float>& v, size_t from) {
        double e = 0.0;
        for (size_t i = from; i < from + 1499; ++i)
            e += static_cast<double>(v[i]) * v[i];
        return e;
    };
    for (int pass = 1; pass <= 5; ++pass) {
        const size_t from = static_cast<size_t>(pass) * 1499;
        const double el = energy(l, from), er = energy(r, from);
        if (pass % 2 == 1) {
            EXPECT_GT(el, 1000.0 * er) << pass;
        } else
            EXPECT_GT(er, 1000.0 * el) << pass;
    }
}

// Both channels lose the same level per second: the shorter line repeats more often with the
// smaller gain; Tap->Delay uses the knob for both.
TEST(VellDelay, FeedbackGainsMatchLossPerSecond)
{
    struct Case
    {
        double mode;
        double offsetL, offsetR;  // free, tau 0.5: d = 1500 (o + 0.5) - 2
        float phiL, phiR;
    };
    const Case cases[] = {
        {0.0, 0.5, 0.5, 0.5f, 0.5f},
        {0.0, 1.0, 0.1666666666666666, 0.5f, 0.25f},  // dL = 2248, dR = 998: r < 1
        {0.5, 0.5, 0.8333333333333333, 0.5f, std::pow(0.5f, 1998.0f / 1498.0f)},
        {1.0, 1.0, 0.1666666666666666, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        VellDelay delay(0);
        std::vector<double> p = echoParams(delay);
        p[VellDelay::kParamMode] = c.mode;
        p[VellDelay::kParamFeedback] = 0.5;
        p[VellDelay::kParamBeatSync] = 0.0;
        p[VellDelay::kParamTimeL] = p[VellDelay::kParamTimeR] = 0.5;
        p[VellDelay::kParamOffsetL] = c.offsetL;
        p[VellDelay::kParamOffsetR] = c.offsetR;
        settle(delay, p, 64);
        const double r = static_cast<double>(delay.delaySamples(1)) / delay.delaySamples(0);
        if (c.mode == 0.0 && r < 1.0) {
            // phiL = f^(1/r): the same loss per sample of delay.
            EXPECT_NEAR(std::log(delay.feedbackGain(0)) / delay.delaySamples(0),
                        std::log(delay.feedbackGain(1)) / delay.delaySamples(1), 1e-6);
            continue;
        }
        EXPECT_NEAR(delay.feedbackGain(0), c.phiL, 1e-5) << c.mode;
        EXPECT_NEAR(delay.feedbackGain(1), c.phiR, 1e-5) << c.mode;
    }
    // The example of the law: feedback 0.5 with the left delay twice the right one.
    VellDelay delay(0);
    std::vector<double> p = echoParams(delay);
    p[VellDelay::kParamFeedback] = 0.5;
    p[VellDelay::kParamBeatSync] = 0.0;
    p[VellDelay::kParamTimeL] = p[VellDelay::kParamTimeR] = 0.5;
    p[VellDelay::kParamOffsetL] = 0.8333333333333333;  // 1998
    p[VellDelay::kParamOffsetR] = 0.1666666666666666;  // 998
    settle(delay, p, 64);
    EXPECT_NEAR(delay.feedbackGain(1), 0.5f, 1e-6);
    EXPECT_NEAR(delay.feedbackGain(0), std::pow(0.5, 1998.0 / 998.0), 1e-6);
}

// The feedback band-pass peaks at its centre at 0 dB, and stays below 0.45 x rate.
TEST(VellDelay, FeedbackBandpassPeaksAtItsCentre)
{
    for (const double bw : {0.0, 0.8})
        for (const double fc : {100.0, 848.5, 5000.0, 18000.0}) {
            const auto c = DelayBandpass::Coefficients::at(fc, 13.0 * bw + 1.3, kRate);
            DelayBandpass filter;
            const FilterSpectrum spectrum(
                [&](float* b, int n) {
                    for (int i = 0; i < n; ++i)
                        b[i] = filter.step(b[i], c);
                },
                kRate);
            EXPECT_NEAR(spectrum.dbAt(fc), 0.0, 0.1) << fc;
            if (bw == 0.0) {
                EXPECT_LT(spectrum.dbAt(fc * 0.25), -3.0) << fc;
            }
        }
    const auto high = DelayBandpass::Coefficients::at(40000.0, 2.0, kRate);
    EXPECT_NEAR(high.g, std::tan(3.141592653589793 * 0.45), 1e-3);
}

// HQ off: a time change jumps; HQ on: the read glides toward it by gamma = 1 - 0.999^(44100/fs)
// per sample.
TEST(VellDelay, HighQualityReadGlides)
{
    VellDelay delay(0);
    std::vector<double> p = echoParams(delay);
    p[VellDelay::kParamBeatSync] = 0.0;
    p[VellDelay::kParamTimeL] = p[VellDelay::kParamTimeR] = 0.5;
    settle(delay, p, 64);
    delay.clear();
    const double from = delay.line(0).glidedDelay();
    EXPECT_DOUBLE_EQ(from, 1498.0);
    p[VellDelay::kParamTimeL] = 0.6;
    float l = 0.0f, r = 0.0f;
    delay.process(&l, &r, 1, p.data(), FXProcessContext{48000.0});
    const double target = delay.line(0).target();
    const double gamma = 1.0 - std::pow(0.999, 44100.0 / 48000.0);
    EXPECT_NEAR(delay.line(0).glidedDelay(), from + (target - from) * gamma, 1e-9);
    delay.process(&l, &r, 1, p.data(), FXProcessContext{48000.0});
    const double second = from + (target - from) * gamma;
    EXPECT_NEAR(delay.line(0).glidedDelay(), second + (target - second) * gamma, 1e-9);
}

// A clear silences every entry written before it, whether the writes stayed short of the ring's
// end or wrapped around it (the ring zeroes only what its writes reached).
TEST(VellDelay, AClearSilencesEverythingWrittenBeforeIt)
{
    const struct
    {
        int32_t writes;
        std::vector<int32_t> entries;
    } cases[] = {
        {1000, {1, 500, 999, 1000, 1001}},
        {DelayLine::kLength + 1000, {1, 1000, DelayLine::kLength / 2, DelayLine::kLength - 1}},
    };
    for (const auto& c : cases) {
        DelayLine line;
        line.setSampleRate(44100.0);
        line.setTarget(0.0);
        for (int32_t i = 0; i < c.writes; ++i)
            line.process(1.0, false);
        line.clear();
        for (const int32_t entry : c.entries) {
            // Right after a clear the write index is 0: a distance of length - k reads entry k.
            line.setTarget(double(DelayLine::kLength - entry));
            EXPECT_EQ(line.process(0.0, false), 0.0) << c.writes << " writes, entry " << entry;
            line.clear();
        }
    }
}

// The high-quality kernel passes DC at unity for every phase and is a plain read at phase 0.
TEST(VellDelay, KernelPhases)
{
    const auto& kernel = DelayLine::kernel();
    for (int phase = 0; phase < DelayLine::kPhases; phase += 15) {
        double sum = 0.0;
        for (int k = 0; k < DelayLine::kTaps; ++k)
            sum += kernel[static_cast<size_t>(k * DelayLine::kPhases + phase)];
        EXPECT_NEAR(sum, 1.0, 1e-12) << phase;
    }
    for (int k = 0; k < DelayLine::kTaps; ++k)
        EXPECT_NEAR(kernel[static_cast<size_t>(k * DelayLine::kPhases)], k == 4 ? 1.0 : 0.0, 1e-12) << k;
    EXPECT_NEAR(besselI0(0.0), 1.0, 1e-9);
    EXPECT_NEAR(besselI0(1.0), 1.2660658777520082, 1e-6);
    EXPECT_NEAR(besselI0(12.0), 18948.925349296309, 18948.9 * 1e-6);
}

namespace {

struct RecordingOutput final : FXParamOutput
{
    std::vector<std::pair<VellFX*, int32_t>> notices;
    void effectParamChanged(VellFX& effect, int32_t index) override { notices.emplace_back(&effect, index); }
};

}  // namespace

// Offsets snap to 2/3 and 4/3; with Link on each time and offset drags its partner and the
// partner's new value is reported once.
TEST(VellDelay, SnapAndLink)
{
    const double snaps[][2] = {{0.85, 0.8333333333333333},
                               {0.15, 0.1666666666666666},
                               {0.79, 0.79},
                               {0.87, 0.87},
                               {0.2, 0.2},
                               {0.5, 0.5}};
    VellDelay delay(0);
    for (const auto& s : snaps) {
        delay.setParamNormalized(VellDelay::kParamOffsetL, s[0], 0);
        EXPECT_DOUBLE_EQ(delay.param(VellDelay::kParamOffsetL).normalized, s[1]) << s[0];
    }
    delay.setParamNormalized(VellDelay::kParamOffsetL, 0.5, 0);
    RecordingOutput output;
    delay.setParamOutput(&output);
    delay.setParamNormalized(VellDelay::kParamTimeR, 0.3, 0);
    EXPECT_TRUE(output.notices.empty());
    EXPECT_DOUBLE_EQ(delay.param(VellDelay::kParamTimeL).normalized, 0.625);
    delay.setParamNormalized(VellDelay::kParamLink, 1.0, 0);
    EXPECT_DOUBLE_EQ(delay.param(VellDelay::kParamTimeR).normalized, 0.625);
    ASSERT_EQ(output.notices.size(), 2u);
    output.notices.clear();
    delay.setParamNormalized(VellDelay::kParamTimeR, 0.9, 0);
    EXPECT_DOUBLE_EQ(delay.param(VellDelay::kParamTimeL).normalized, 0.9);
    delay.setParamNormalized(VellDelay::kParamOffsetL, 0.16, 0);
    EXPECT_DOUBLE_EQ(delay.param(VellDelay::kParamOffsetR).normalized, 0.1666666666666666);
    ASSERT_EQ(output.notices.size(), 2u);
    EXPECT_EQ(output.notices[0].second, VellDelay::kParamTimeL);
    EXPECT_EQ(output.notices[1].second, VellDelay::kParamOffsetR);
    EXPECT_EQ(output.notices[0].first, &delay);
}
