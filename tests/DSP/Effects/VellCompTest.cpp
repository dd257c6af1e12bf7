// The compressor: its static curve over square waves, the limiter's ceiling on loud bursts, the
// latency it reports and the three-band split.
#include "source/DSP/Effects/VellComp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000.0;

std::vector<double> compDefaults(const VellComp& comp)
{
    std::vector<double> p;
    for (int32_t i = 0; i < comp.numParams(); ++i)
        p.push_back(comp.param(i).spec.defaultNormalized);
    return p;
}

double thresholdDbOf(double n)
{
    const double t = 1.0 - n;
    return 20.0 * std::log10(t * t * t + 1e-6);
}

// Output level in dB of a 1 kHz square wave of `db` after one second.
double squareOutputDb(VellComp& comp, const std::vector<double>& p, double db)
{
    comp.setSampleRate(static_cast<float>(kRate));
    comp.clear();
    const auto a = static_cast<float>(std::pow(10.0, db / 20.0));
    double sum = 0.0;
    int n = 0;
    for (int i = 0; i < 57600; ++i) {
        float l = (i / 24) % 2 == 0 ? a : -a;
        float r = l;
        comp.process(&l, &r, 1, p.data(), FXProcessContext{});
        if (i >= 48000) {
            sum += static_cast<double>(l) * l;
            ++n;
        }
    }
    return 10.0 * std::log10(sum / n);
}

}  // namespace

// Unity below the threshold, 1/ratio above it.
TEST(VellComp, StaticCurve)
{
    VellComp comp(0);
    for (const double thresh : {0.5358, 0.7846}) {
        const double T = thresholdDbOf(thresh);
        for (const double ratio : {2.0, 4.0, 10.0}) {
            std::vector<double> p = compDefaults(comp);
            p[VellComp::kParamThresh] = thresh;
            p[VellComp::kParamRatio] = 1.0 - 1.0 / ratio;
            for (double db = -60.0; db <= 0.0; db += 10.0) {
                SCOPED_TRACE("T " + std::to_string(T) + " ratio " + std::to_string(ratio) + " level " +
                             std::to_string(db));
                const double expected = db <= T ? db : T + (db - T) / ratio;
                EXPECT_NEAR(squareOutputDb(comp, p, db), expected, 0.2);
            }
        }
    }
}

// At the top of the ratio range the limiter holds +20 and +40 dB bursts of a sine or of noise at
// its ceiling (within 0.1 dB); its lookahead is reported as latency only with latency compensation on.
TEST(VellComp, LimiterCeilingAndLatency)
{
    for (const double burstDb : {20.0, 40.0, -20.0, -40.0}) {
        // Negative: a noise burst of that many dB above the ceiling.
        const bool noise = burstDb < 0.0;
        SCOPED_TRACE("burst " + std::to_string(burstDb));
        uint32_t seed = 1u;
        VellComp comp(0);
        comp.setSampleRate(static_cast<float>(kRate));
        std::vector<double> p = compDefaults(comp);
        p[VellComp::kParamRatio] = 1.0;
        p[VellComp::kParamThresh] = 0.5358;
        const double C = std::pow(10.0, thresholdDbOf(0.5358) / 20.0);
        double peak = 0.0;
        for (int i = 0; i < 96000; ++i) {
            const double amp = (i >= 24000 && i < 36000) || i >= 72000
                                   ? C * std::pow(10.0, std::fabs(burstDb) / 20.0)
                                   : 0.1 * C;
            seed = seed * 1664525u + 1013904223u;
            const double shape = noise ? static_cast<double>(seed >> 8) / 8388608.0 - 1.0
                                       : std::sin(2.0 * 3.141592653589793 * 440.0 * i / kRate);
            float l = static_cast<float>(amp * shape);
            float r = -l;
            comp.process(&l, &r, 1, p.data(), FXProcessContext{});
            if (i >= 12000)
                peak = std::max(peak, static_cast<double>(std::max(std::fabs(l), std::fabs(r))));
        }
        EXPECT_LE(20.0 * std::log10(peak / C), 0.1);
        EXPECT_GT(20.0 * std::log10(peak / C), -1.0);
    }

    VellComp comp(0);
    comp.setSampleRate(44100.0f);
    EXPECT_EQ(comp.maxLookahead(), 264);
    EXPECT_EQ(comp.getLatency(), 0);
    comp.setParamNormalized(VellComp::kParamLimiterLatencyComp, 1.0, 0);
    EXPECT_EQ(comp.getLatency(), 264);
    // Bypassed, the dry signal is delayed by the latency.
    std::vector<float> l(300, 0.0f), r(300, 0.0f);
    l[0] = 1.0f;
    comp.processBypassed(l.data(), r.data(), 300, nullptr);
    EXPECT_EQ(l[264], 1.0f);
    EXPECT_EQ(l[0], 0.0f);
}

// Three-band mode with Wet 0 and compensated wet/dry outputs the sum of the three bands: flat in
// level; the clip indicator holds until cleared.
TEST(VellComp, ThreeBandCompensatedDryAndClip)
{
    VellComp comp(0);
    comp.setSampleRate(static_cast<float>(kRate));
    std::vector<double> p = compDefaults(comp);
    comp.setParamNormalized(VellComp::kParamMultiband, 1.0, 0);
    p[VellComp::kParamMultiband] = 1.0;
    p[VellComp::kParamWet] = 0.0;
    double in = 0.0, out = 0.0;
    for (int i = 0; i < 48000; ++i) {
        const auto s = static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 1000.0 * i / kRate));
        float l = s, r = s;
        comp.process(&l, &r, 1, p.data(), FXProcessContext{});
        if (i >= 24000) {
            in += s * s;
            out += l * l;
        }
    }
    EXPECT_NEAR(10.0 * std::log10(out / in), 0.0, 0.1);

    const auto* meters = static_cast<const CompMeterData*>(comp.getMeterData());
    EXPECT_EQ(meters->clip, 0.0f);
    p[VellComp::kParamWet] = 1.0;
    p[VellComp::kParamGain0] = 1.0;
    p[VellComp::kParamGain0 + 1] = 1.0;
    p[VellComp::kParamGain0 + 2] = 1.0;
    p[VellComp::kParamMakeup] = 1.0;
    for (int i = 0; i < 4800; ++i) {
        float l = 0.9f, r = -0.9f;
        comp.process(&l, &r, 1, p.data(), FXProcessContext{});
    }
    EXPECT_EQ(meters->clip, 1.0f);
    comp.resetClip();
    EXPECT_EQ(meters->clip, 0.0f);
}
