// The distortion: delays and mix levels of every path, the transfer curves' edge cases, the
// folds' non-finite inputs, aliasing of the oversampled hard clip and the morphing filter's top.
#include "source/DSP/Effects/DistortionShape.h"
#include "source/DSP/Effects/MorphingSVF.h"
#include "source/DSP/Effects/VellDist.h"

#include "sdk/fft/Fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

std::vector<double> distParams(int32_t mode, double wet, double drive, double level = 0.5)
{
    //       enable wet  drive  lphp mode        freq bw   prepost level  stages keytrack
    return {1.0, wet, drive, 0.0, mode / 17.0, 0.5, 0.5, 0.0, level, 0.0, 0.0};
}

// A distortion at 48 kHz whose smoothers have settled on `params` over a second of silence.
struct SettledDist
{
    VellDist dist{0};
    std::vector<double> params;

    explicit SettledDist(std::vector<double> p) : params(std::move(p))
    {
        dist.setSampleRate(static_cast<float>(kRate));
        dist.clear();
        std::vector<float> l(64), r(64);
        for (int i = 0; i < 750; ++i) {
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            dist.process(l.data(), r.data(), 64, params.data(), FXProcessContext{});
        }
        dist.clear();
    }
    // The left output for `in` on both channels, in calls of up to 64 samples.
    std::vector<float> run(const std::vector<float>& in)
    {
        std::vector<float> l = in, r = in;
        for (size_t i = 0; i < l.size(); i += 64) {
            const auto n = static_cast<int32_t>(std::min<size_t>(64, l.size() - i));
            dist.process(&l[i], &r[i], n, params.data(), FXProcessContext{});
        }
        return l;
    }
};

std::vector<float> noise(size_t n, float amplitude)
{
    std::vector<float> v(n);
    uint32_t s = 12345u;
    for (float& x : v) {
        s = s * 1664525u + 1013904223u;
        x = amplitude * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

}  // namespace

// Wet 0: every mode gives the input 7 samples late times 4 l^2.
TEST(VellDist, DryPathIsTheInputSevenSamplesLateAtTheLevel)
{
    for (int32_t mode : {VellDist::kTube, VellDist::kDownsample, VellDist::kOverdrive, VellDist::kSinFold}) {
        for (double level : {0.25, 0.5, 1.0}) {
            SettledDist d(distParams(mode, 0.0, 0.7, level));
            const std::vector<float> in = noise(600, 0.8f);
            const std::vector<float> out = d.run(in);
            const auto gain = static_cast<float>(4.0 * level * level);
            for (size_t i = 0; i < in.size(); ++i) {
                const float expected = i >= 7 ? in[i - 7] * gain : 0.0f;
                // The float smoothers settle within a few 1e-4 of their targets.
                ASSERT_NEAR(out[i], expected, 5e-4f * std::fabs(expected) + 1e-6f)
                    << "mode " << mode << " level " << level << " sample " << i;
            }
        }
    }
}

// Wet 1: the wet impulse peaks at sample 7 in the oversampled, the held and the overdriven path,
// with half the input level for the identity-like Tube, the full level for Downsample and the
// stage output x 1.33325 x 0.25 for Overdrive.
TEST(VellDist, WetImpulsePeaksAtSampleSeven)
{
    struct Case
    {
        int32_t mode;
        double dcGain;  // sum of the impulse response over the impulse
        double tolerance;
    };
    const double overdriveGain = std::pow(10.0, 0.05) * 0.9886 * 1.33325 * 0.25;
    for (const Case& c : {Case{VellDist::kTube, 0.5, 0.01}, Case{VellDist::kDownsample, 1.0, 5e-4},
                          Case{VellDist::kOverdrive, overdriveGain, 0.05}}) {
        SettledDist d(distParams(c.mode, 1.0, 0.0));
        std::vector<float> in(64, 0.0f);
        in[0] = 0.1f;
        const std::vector<float> out = d.run(in);
        const auto peak = std::max_element(out.begin(), out.end(),
                                           [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        EXPECT_EQ(peak - out.begin(), 7) << "mode " << c.mode;
        if (c.mode == VellDist::kOverdrive) {
            EXPECT_NEAR(*peak / 0.1, c.dcGain, c.tolerance);
        } else {
            double sum = 0.0;
            for (float v : out)
                sum += v;
            EXPECT_NEAR(sum / 0.1, c.dcGain, c.tolerance) << "mode " << c.mode;
        }
    }
}

// Downsample: drive 0 captures every sample (the wet output is the input 7 samples late); full
// drive holds each value for int(0.002 rate + 0.5) + 1 samples.
TEST(VellDist, DownsampleHoldLength)
{
    SettledDist every(distParams(VellDist::kDownsample, 1.0, 0.0));
    const std::vector<float> in = noise(300, 0.5f);
    const std::vector<float> out = every.run(in);
    for (size_t i = 7; i < in.size(); ++i)
        ASSERT_NEAR(out[i], in[i - 7], 5e-4f * std::fabs(in[i - 7]) + 1e-6f) << i;

    SettledDist held(distParams(VellDist::kDownsample, 1.0, 1.0));
    const std::vector<float> steps = held.run(noise(2000, 0.5f));
    int run = 1, longest = 0, changes = 0;
    for (size_t i = 200; i < steps.size(); ++i) {
        if (steps[i] == steps[i - 1]) {
            ++run;
        } else {
            longest = std::max(longest, run);
            run = 1;
            ++changes;
        }
    }
    EXPECT_EQ(longest, 97);
    EXPECT_GE(changes, 17);
}

// Drive 0: the transfers that are the identity inside their knee leave those samples unchanged;
// Diode 2 gives practically 0 everywhere; X-Shaper gives exactly 0 within +-0.0001 at any drive.
TEST(VellDist, TransfersAtZeroDrive)
{
    VellDist dist(0);
    struct Case
    {
        int32_t mode;
        float range;    // inputs -range..range
        bool identity;  // else: expect `value`
        float value;
    };
    const float diode2Floor = std::sin(0.0797065f) - 0.07962213f;
    for (const Case& c :
         {Case{VellDist::kTube, 1.0f, true, 0.0f}, Case{VellDist::kHardClip, 1.0f, true, 0.0f},
          Case{VellDist::kSoftClip, 0.5f, true, 0.0f}, Case{VellDist::kSoftSat, 0.5f, true, 0.0f},
          Case{VellDist::kStompBox, 0.8f, true, 0.0f}, Case{VellDist::kTapeSat, 2.0f, true, 0.0f},
          Case{VellDist::kDiode2, 3.0f, false, diode2Floor},
          Case{VellDist::kXShaper, 0.0001f, false, 0.0f}}) {
        std::vector<float> in(201);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = c.range * (static_cast<float>(i) / 100.0f - 1.0f);
        std::vector<float> out = in;
        float state = 0.0f;
        const float drive = c.mode == VellDist::kXShaper ? 0.8f : 0.0f;
        applyDistortionShape(dist, out.data(), c.mode, drive, static_cast<int32_t>(out.size()), state);
        for (size_t i = 0; i < in.size(); ++i) {
            const float expected = c.identity ? in[i] : c.value;
            ASSERT_NEAR(out[i], expected, c.identity ? 1e-6f : 1e-7f) << "mode " << c.mode << " x " << in[i];
        }
    }
    EXPECT_LT(std::fabs(diode2Floor), 1e-6f);
}

// The folds land every finite input inside -1..1 and treat NaN and infinities as 0; the other
// modes pass NaN through; Downsample and Overdrive are left alone by the routine.
TEST(VellDist, FoldsAndNonFiniteInputs)
{
    VellDist dist(0);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int32_t mode : {VellDist::kLinFold, VellDist::kSinFold}) {
        std::vector<float> b = {nan, inf, -inf, 3.0e38f, -3.0e38f, 0.7f, 40.0f, -13.5f};
        float state = 1.0f;
        applyDistortionShape(dist, b.data(), mode, 1.0f, static_cast<int32_t>(b.size()), state);
        EXPECT_EQ(b[0], 0.0f);
        EXPECT_EQ(b[1], 0.0f);
        EXPECT_EQ(b[2], 0.0f);
        for (float v : b)
            EXPECT_TRUE(v >= -1.0f && v <= 1.0f) << "mode " << mode << " gives " << v;
    }
    for (int32_t mode : {VellDist::kTube, VellDist::kHardClip, VellDist::kSoftSat}) {
        float v = nan, state = 0.5f;
        applyDistortionShape(dist, &v, mode, 0.5f, 1, state);
        EXPECT_TRUE(std::isnan(v)) << mode;
    }
    for (int32_t mode : {int32_t{VellDist::kDownsample}, int32_t{VellDist::kOverdrive}, -1, 18}) {
        float v = 5.0f, state = 0.25f;
        applyDistortionShape(dist, &v, mode, 1.0f, 1, state);
        EXPECT_EQ(v, 5.0f);
        EXPECT_EQ(state, 0.25f);
    }
}

// HardClip at full drive on a 997 Hz sine: everything below 10 kHz that is not a harmonic lies at
// least 60 dB under the fundamental.
TEST(VellDist, OversampledHardClipKeepsAliasesDown)
{
    constexpr int kSize = 65536;
    SettledDist d(distParams(VellDist::kHardClip, 1.0, 1.0));
    std::vector<float> in(kSize + 4800);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * 997.0 * static_cast<double>(i) / kRate));
    const std::vector<float> out = d.run(in);
    fft::AlignedBuffer time(kSize), spectrum(kSize), work(kSize + 2);
    for (int i = 0; i < kSize; ++i) {
        // Blackman-Harris window: side lobes below -92 dB.
        const double t = 2.0 * kPi * i / kSize;
        const double w =
            0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        time[i] = static_cast<float>(out[static_cast<size_t>(i) + 4800] * w);
    }
    fft::Setup::get(kSize, fft::Kind::Real)
        ->transformOrdered(time.data(), spectrum.data(), work.data(), fft::Direction::Forward);
    const double binHz = kRate / kSize;
    const auto power = [&](int k) {
        return double(spectrum[2 * k]) * spectrum[2 * k] + double(spectrum[2 * k + 1]) * spectrum[2 * k + 1];
    };
    double fundamental = 0.0;
    for (int k = static_cast<int>(990 / binHz); k <= static_cast<int>(1004 / binHz); ++k)
        fundamental = std::max(fundamental, power(k));
    double worst = 0.0;
    int worstBin = 0;
    for (int k = static_cast<int>(50 / binHz); k < static_cast<int>(10000 / binHz); ++k) {
        const double hz = k * binHz;
        const double harmonic = std::round(hz / 997.0) * 997.0;
        if (std::fabs(hz - harmonic) < 6.0 * binHz)
            continue;
        if (power(k) > worst) {
            worst = power(k);
            worstBin = k;
        }
    }
    EXPECT_LT(10.0 * std::log10(worst / fundamental), -60.0) << "at " << worstBin * binHz << " Hz";
}

// The morphing filter's cutoff tops out at y = 1.06875 (a key-track offset adds nothing beyond)
// and below 0.45 of the rate; at full resonance it stays bounded on loud noise.
TEST(VellDist, FilterTopAndBounds)
{
    for (float rate : {22050.0f, 44100.0f, 96000.0f}) {
        MorphingSVF top, beyond;
        top.setSampleRate(rate);
        beyond.setSampleRate(rate);
        top.setCoefficients(1.06875f, 0.5f, 0.0f);
        beyond.setCoefficients(1.06875f + 0.4f, 0.5f, 0.0f);
        EXPECT_EQ(top.g(), beyond.g());
        EXPECT_LE(top.g(), 2.0f * std::sin(1.5707964f * 0.45f) * 1.0001f);
        for (float pitch : {0.0f, 0.5f, 1.06875f}) {
            for (float morph : {0.0f, 0.5f, 1.0f}) {
                MorphingSVF f;
                f.setSampleRate(rate);
                f.setCoefficients(pitch, 0.99f, morph);
                f.clear();
                std::vector<float> b = noise(20000, 4.0f);
                f.process(b.data(), static_cast<int32_t>(b.size()));
                for (float v : b)
                    ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 16.0f)
                        << rate << " " << pitch << " " << morph;
            }
        }
    }
}
