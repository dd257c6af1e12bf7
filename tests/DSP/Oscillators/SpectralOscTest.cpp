// The spectral oscillator against its material: pitch and level at the root key, partials kept
// and moved by transposition, the scan speed, unison growth during a note, the warp slots' mask
// and vocoder, and bad values that must stay silent, finite and in bounds.
#include "SpectralOscFixture.h"

#include "tests/support/ZeroCrossingPitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace {

constexpr double kRate = 44100.0;
constexpr int kHop = 1024;
// A tone of (k + 1/2) cycles per 4096-sample frame.
double binCentre(int k)
{
    return (k + 0.5) * kRate / 4096.0;
}

using spectraltest::amplitudeAt;
using spectraltest::rms;

double cents(double a, double b)
{
    return 1200.0 * std::log2(a / b);
}

// The power-weighted mean frequency of out's spectrum within 8 bins of hz.
double powerCentre(const std::vector<float>& out, size_t from, size_t n, double hz)
{
    double sum = 0.0, moment = 0.0;
    const double span = 8.0 * kRate / 4096.0;
    for (double f = hz - span; f <= hz + span; f += 1.0) {
        const double a = amplitudeAt(out, from, n, f, kRate);
        sum += a * a;
        moment += f * a * a;
    }
    return moment / sum;
}

TEST(SpectralOsc, SineAtTheRootKeyKeepsItsPitchAndLevel)
{
    SpectralOscFixture f;
    const double hz = binCentre(40);
    ASSERT_TRUE(f.load(SpectralOscFixture::tone({{hz, 0.5}}, kRate, int(kRate * 2)), kRate));
    f.start();
    const std::vector<float> out = f.render(int(kRate * 0.5));
    EXPECT_NEAR(cents(testsupport::zeroCrossingFrequency(out, out, 4 * kHop, int64_t(out.size()), kRate), hz),
                0.0, 1.0);
    // Steady after the overlap fills: every hop's level within ±1 % of the material's.
    for (size_t h = 4; h + 1 < out.size() / kHop; ++h)
        ASSERT_NEAR(rms(out, h * kHop, (h + 1) * kHop) / (0.5 / std::sqrt(2.0)), 1.0, 0.01) << h;
    // The start fades in over the first hops: no step at the first samples.
    for (size_t t = 1; t < 64; ++t)
        ASSERT_LT(std::fabs(out[t] - out[t - 1]), 0.01) << t;
}

TEST(SpectralOsc, TenHarmonicsKeepTheirLevels)
{
    SpectralOscFixture f;
    std::vector<std::pair<double, double>> partials;
    const double f0 = binCentre(10);
    for (int h = 1; h <= 10; ++h)
        partials.emplace_back(f0 * h, 0.3 / h);
    ASSERT_TRUE(f.load(SpectralOscFixture::tone(partials, kRate, int(kRate * 2)), kRate));
    f.start();
    const std::vector<float> out = f.render(int(kRate));
    for (const auto& [hz, level] : partials)
        for (size_t from = 4 * kHop; from + 8192 < out.size(); from += 8192) {
            const double db = 20.0 * std::log10(amplitudeAt(out, from, 8192, hz, kRate) / level);
            ASSERT_NEAR(db, 0.0, 0.5) << hz << " " << from;
        }
}

// With phase lock: the bins of a moved partial stay coherent (unlocked, each bin runs at its own
// centre frequency and a moved partial loses 3 to 5 dB).
TEST(SpectralOsc, TranspositionsMoveThePartialsByTheirRatio)
{
    for (double semitones : {7.0, -12.0}) {
        SpectralOscFixture f;
        const double hz = binCentre(60);
        ASSERT_TRUE(f.load(SpectralOscFixture::tone({{hz, 0.5}}, kRate, int(kRate * 2)), kRate));
        f.setSpectral(SpectralOscState::kParamPhaseLock, 1.0);
        f.start(semitones);
        const std::vector<float> out = f.render(int(kRate * 0.4));
        const double target = hz * std::exp2(semitones / 12.0);
        EXPECT_NEAR(cents(powerCentre(out, 4 * kHop, 8192, target), target), 0.0, 5.0) << semitones;
        const double level = rms(out, 8 * kHop, out.size()) / (0.5 / std::sqrt(2.0));
        EXPECT_NEAR(20.0 * std::log10(level), 0.0, 1.0) << semitones;
    }
}

// At the slot's defaults (phase lock off) a sine between two bin centres and a saw's fundamental
// keep their pitch over six octaves of transposition, the sine at a steady level. Before, the
// partials moved by their power-weighted centres and their phases ran at a blend of two bins'
// centres: notes were 1 to 12 cents off with 15 to 30 dB of beating, a saw up to 87 cents.
TEST(SpectralOsc, TransposedNotesBetweenBinCentresKeepTheirPitch)
{
    struct Case
    {
        const char* name;
        double hz;
        int harmonics;
        std::vector<double> semitones;
    };
    const Case cases[] = {{"sine", 441.3, 1, {-36.0, -24.0, -12.0, -5.0, 7.0, 12.0, 24.0, 36.0}},
                          {"saw", 110.7, 40, {-36.0, -24.0, -5.0, 7.0, 12.0, 24.0, 36.0}}};
    for (const Case& c : cases) {
        std::vector<std::pair<double, double>> partials;
        for (int h = 1; h <= c.harmonics; ++h)
            partials.emplace_back(c.hz * h, 0.5 / h);
        const std::vector<float> material = SpectralOscFixture::tone(partials, kRate, int(kRate * 2));
        for (double semitones : c.semitones) {
            SpectralOscFixture f;
            ASSERT_TRUE(f.load(material, kRate));
            f.start(semitones);
            const std::vector<float> out = f.render(int(kRate * 1.5));
            const double target = c.hz * std::exp2(semitones / 12.0);
            const double peak =
                spectraltest::peakNear(out, 8 * kHop, 32768, target, kRate, std::min(20.0, 0.05 * target));
            EXPECT_NEAR(cents(peak, target), 0.0, 1.0) << c.name << " " << semitones;
            if (c.harmonics > 1)
                continue;
            const double crossings =
                testsupport::zeroCrossingFrequency(out, out, 8 * kHop, int64_t(out.size()), kRate);
            EXPECT_NEAR(cents(crossings, target), 0.0, 1.0) << c.name << " " << semitones;
            double low = 1e9, high = 0.0;
            for (size_t h = 8; h + 1 < out.size() / kHop; ++h) {
                const double level = rms(out, h * kHop, (h + 1) * kHop);
                low = std::min(low, level);
                high = std::max(high, level);
            }
            EXPECT_LT(20.0 * std::log10(high / low), 1.5) << c.name << " " << semitones;
        }
    }
}

TEST(SpectralOsc, ScanRateMovesThePlayPositionIndependentlyOfPitch)
{
    for (const auto& [rate, expectedSpeed] : {std::pair{0.75, 1.0}, std::pair{0.5, 0.0}})
        for (double semitones : {0.0, 12.0}) {
            SpectralOscFixture f;
            f.module.setParamPlain(SpectralOsc::kParamScanRange, 0.0);
            f.set(SpectralOsc::kParamScanRate, rate);
            ASSERT_TRUE(f.load(SpectralOscFixture::tone({{300.0, 0.5}}, kRate, int(kRate)), kRate));
            f.start(semitones);
            f.render(1);
            const double before = f.osc->unisonVoice(0).region.position;
            f.render(10000);
            const double moved =
                (f.osc->unisonVoice(0).region.position - before) * f.module.currentSample()->blockSize();
            EXPECT_NEAR(moved, 10000.0 * expectedSpeed, 1e-6) << rate << " " << semitones;
        }
}

TEST(SpectralOsc, UnisonIsLimitedToSevenAndGrowsFromTheLastVoice)
{
    SpectralOscFixture f;
    ASSERT_TRUE(f.load(SpectralOscFixture::tone({{300.0, 0.5}}, kRate, int(kRate)), kRate));
    f.setUnison(16);
    f.start();
    f.render(100);
    EXPECT_EQ(f.osc->unisonCount(), 7);

    SpectralOscFixture g;
    ASSERT_TRUE(g.load(SpectralOscFixture::tone({{300.0, 0.5}}, kRate, int(kRate)), kRate));
    g.setUnison(3);
    g.start();
    g.render(3000);
    g.setUnison(5);
    g.render(1);
    for (int i = 3; i < 5; ++i) {
        EXPECT_EQ(g.osc->unisonVoice(i).region.position, g.osc->unisonVoice(2).region.position) << i;
        EXPECT_EQ(g.osc->unisonVoice(i).framePhase, g.osc->unisonVoice(2).framePhase) << i;
        EXPECT_FALSE(g.osc->unisonVoice(i).resetPending);
    }
}

TEST(SpectralOsc, VocoderWithASilentSourceSilencesAndMaskSubtracts)
{
    const std::vector<float> material = SpectralOscFixture::tone({{binCentre(30), 0.5}}, kRate, int(kRate));
    SpectralOscFixture plain;
    ASSERT_TRUE(plain.load(material, kRate));
    plain.start();
    const std::vector<float> reference = plain.render(kHop);

    SpectralOscFixture vocoder;
    ASSERT_TRUE(vocoder.load(material, kRate));
    vocoder.setWarp(0, spectral::kVocode_OSC + 2, 1.0);
    vocoder.start();
    for (float v : vocoder.render(3 * kHop))
        ASSERT_EQ(v, 0.0f);

    // The mask's reset impulse (6 x 2048 at full amount) is far above the material: silence. At
    // amount 0 the mask subtracts nothing.
    for (const auto& [amount, silent] : {std::pair{1.0, true}, std::pair{0.0, false}}) {
        SpectralOscFixture mask;
        ASSERT_TRUE(mask.load(material, kRate));
        mask.setWarp(0, spectral::kMask_OSC + 2, amount);
        mask.start();
        const std::vector<float> out = mask.render(kHop);
        for (size_t t = 0; t < out.size(); ++t)
            ASSERT_NEAR(out[t], silent ? 0.0f : reference[t], 1e-5f) << amount << " " << t;
    }
}

// The filter shape follows the slot's curve (a curve edit reaches the playing voices) and, once a
// table is loaded, the table frame the cutoff selects.
TEST(SpectralOsc, FilterShapeFromACurveEditAndFromAnImportedTable)
{
    const std::vector<float> material = SpectralOscFixture::tone({{binCentre(40), 0.05}}, kRate, int(kRate));
    const auto steadyLevel = [&](const std::function<void(SpectralOscFixture&)>& setUp) {
        SpectralOscFixture f;
        EXPECT_TRUE(f.load(material, kRate));
        setUp(f);
        f.start();
        const std::vector<float> out = f.render(8 * kHop);
        return rms(out, 5 * kHop, 8 * kHop);
    };
    const double flat = steadyLevel([](SpectralOscFixture&) {});
    EXPECT_NEAR(flat / (0.05 / std::sqrt(2.0)), 1.0, 0.01);
    // A curve at its top everywhere (its points' y runs downward: 0 renders as 1.0): +18 dB.
    const double raised = steadyLevel([](SpectralOscFixture& f) {
        LFOCurveData curve;
        curve.resetToConstant();
        for (int32_t k = 0; k <= curve.numPoints; ++k)
            curve.yVals[k] = 0.0;
        f.module.spectralState()->setFilterCurve(curve);
        EXPECT_FLOAT_EQ(f.module.spectralState()->renderedCurve()[1000], 1.0f);
        EXPECT_FLOAT_EQ(f.module.spectralState()->audioCurve()[1000], 1.0f);
    });
    EXPECT_NEAR(20.0 * std::log10(raised / flat), 18.06, 0.2);
    // A table of two frames: 1.0 (+18 dB) and 0 (silence); the cutoff at -1 picks the first, at +1
    // the last.
    for (const auto& [cutoff, gainDb] : {std::pair{0.0, 18.06}, std::pair{1.0, -200.0}}) {
        const double level = steadyLevel([cutoff](SpectralOscFixture& f) {
            SpectralFilterTable table;
            table.frames = ZeroPageBuffer(size_t(SpectralOscState::kMaxFrames) * 2048);
            std::fill(table.frames.data(), table.frames.data() + 2048, 1.0f);
            table.frameCount = 2;
            f.module.spectralState()->applyFilterTable(table);
            ASSERT_EQ(f.module.spectralState()->frameCount(), 2);
            f.setSpectral(SpectralOscState::kParamSpecFltShift, cutoff);
        });
        if (gainDb > 0.0) {
            EXPECT_NEAR(20.0 * std::log10(level / flat), gainDb, 0.2);
        } else {
            EXPECT_EQ(level, 0.0);
        }
    }
}

TEST(SpectralOsc, EveryWarpFamilyStaysFiniteAndBounded)
{
    const std::vector<float> material =
        SpectralOscFixture::tone({{220.0, 0.3}, {660.0, 0.2}, {1500.0, 0.1}}, kRate, int(kRate * 0.5));
    for (int mode = 1; mode < spectral::kNumWarpModes; mode += 4) {
        SpectralOscFixture f;
        ASSERT_TRUE(f.load(material, kRate));
        f.setWarp(0, mode, 0.7, 0.4);
        f.setWarp(1, (mode * 7) % spectral::kNumWarpModes, 0.3, 0.8);
        f.setSpectral(SpectralOscState::kParamTransients, mode % 8 == 1 ? 1.0 : 0.0);
        f.setSpectral(SpectralOscState::kParamPhaseLock, 1.0);
        f.start();
        for (float v : f.render(kHop + 64)) {
            ASSERT_TRUE(std::isfinite(v)) << mode;
            ASSERT_LT(std::fabs(v), 64.0f) << mode;
        }
    }
}

TEST(SpectralOsc, BadValuesAndMaterialStaySilentOrFinite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<float> material = SpectralOscFixture::tone({{300.0, 0.5}}, kRate, 20000);
    struct Case
    {
        const char* name;
        int frames;    // sample length (0: no sample)
        bool buffers;  // the engine's blocks made
        bool nanSlot;  // every slot value NaN
        bool crossed;  // FreqHi at or below FreqLo, hard limits
        bool silent;
    };
    const Case cases[] = {{"no sample", 0, true, false, false, true},
                          {"one frame", 1, true, false, false, false},
                          {"no buffers", 20000, false, false, false, true},
                          {"NaN", 20000, true, true, false, false},
                          {"crossed band", 20000, true, false, true, true}};
    for (const Case& c : cases) {
        SpectralOscFixture f(1, 44100.0f, c.buffers);
        if (c.frames > 0) {
            ASSERT_TRUE(f.load(std::vector<float>(material.begin(), material.begin() + c.frames), kRate))
                << c.name;
        }
        if (c.nanSlot) {
            for (int k = 0; k < 60; ++k)
                f.set(k, nan);
            for (int k = 0; k < SpectralOscState::kNumParams; ++k)
                f.setSpectral(k, nan);
        }
        if (c.crossed) {
            f.setSpectral(SpectralOscState::kParamFreqLo, 0.6);
            f.setSpectral(SpectralOscState::kParamFreqHi, 0.4);
        }
        f.setUnison(3);
        f.set(OscState::kParamLoopStart, 0.5);
        f.set(OscState::kParamLoopEnd, 0.5);
        f.set(SpectralOsc::kParamLoopMode, 0.3);
        f.start();
        for (float v : f.render(4 * kHop)) {
            ASSERT_TRUE(std::isfinite(v)) << c.name;
            if (c.silent) {
                ASSERT_EQ(v, 0.0f) << c.name;
            }
        }
    }
}

TEST(SpectralOsc, LoopsAndReversalPlayWithoutSteps)
{
    const std::vector<float> material =
        SpectralOscFixture::tone({{binCentre(25), 0.5}}, kRate, int(kRate * 0.5));
    for (int loopMode : {1, 2, 3}) {
        SpectralOscFixture f;
        ASSERT_TRUE(f.load(material, kRate));
        f.set(SpectralOsc::kParamLoopMode, (loopMode + 0.5) / 5.0);
        f.set(OscState::kParamLoopStart, 0.2);
        f.set(OscState::kParamLoopEnd, 0.6);
        f.set(SpectralOsc::kParamLoopCrossfade, 0.2);
        f.start();
        const std::vector<float> out = f.render(int(kRate));
        // Still sounding after the material's end, with no step above the tone's own slope.
        EXPECT_GT(rms(out, out.size() - 4096, out.size()), 0.1) << loopMode;
        const double slope = 2.0 * M_PI * binCentre(25) / kRate * 0.5;
        for (size_t t = 4 * kHop; t < out.size(); ++t)
            ASSERT_LT(std::fabs(out[t] - out[t - 1]), 3.0 * slope) << loopMode << " " << t;
    }
}

// A glided note in another voice's object goes on where the source plays: at the same pitch both
// objects then give the same output through the next hops; after the sample was replaced the
// note starts afresh on the new one.
TEST(SpectralOsc, GlideStartContinuesTheSourceVoice)
{
    SpectralOscFixture f;
    const std::vector<float> left = SpectralOscFixture::tone({{220.0, 0.3}, {700.0, 0.1}}, kRate, int(kRate));
    const std::vector<float> right = SpectralOscFixture::tone({{330.0, 0.3}}, kRate, int(kRate));
    ASSERT_TRUE(f.load(left, kRate, &right));
    f.setUnison(3);
    f.setSpectral(SpectralOscState::kParamTransients, 1.0);
    f.start();
    f.render(3 * kHop + 100);
    // Another voice: its own parameter block over the same values.
    OscVoiceParams otherParams;
    otherParams.values = f.slot.data();
    SpectralOsc other(&f.module, &otherParams, nullptr);
    other.spectralParams().values = f.spectral.data();
    other.setLinks(&f.links);
    other.setSampleRate(float(kRate));
    other.prepareStorage();
    other.note = 60;
    other.setNotePitch(SpectralOscFixture::kMiddleC, 0.0);
    other.continueFrom(*f.osc, 0.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(other.unisonVoice(i).region.position, f.osc->unisonVoice(i).region.position) << i;
    float l[2], r[2], l2[2], r2[2];
    for (int t = 0; t < 2 * kHop + 100; ++t) {
        f.osc->render(f.context, {l, r}, f.sources);
        other.render(f.context, {l2, r2}, f.sources);
        ASSERT_NEAR(l2[0], l[0], 1e-6f) << t;
        ASSERT_NEAR(r2[0], r[0], 1e-6f) << t;
    }
    const double before = other.unisonVoice(0).region.position;
    ASSERT_TRUE(f.load(SpectralOscFixture::tone({{440.0, 0.3}}, kRate, int(kRate)), kRate));
    other.continueFrom(*f.osc, 0.0f);
    EXPECT_EQ(other.playedSample(), f.module.currentSample());
    EXPECT_NE(other.unisonVoice(0).region.position, before);
}

// A stereo voice's channels are each what that channel gives played alone as a mono sample, bit for
// bit: the channels' frames share the engine's work blocks, and a fault that lets one channel's
// analysis, phase lock or bin states reach the other shows here. The channels differ in tone and
// in where their bursts fall, so their transients differ bin by bin.
TEST(SpectralOsc, StereoChannelsAreEachChannelPlayedAlone)
{
    const auto material = [](double hz, int burstAt) {
        std::vector<float> s =
            SpectralOscFixture::tone({{hz, 0.3}, {2.7 * hz, 0.15}}, kRate, int(kRate * 0.5));
        uint32_t seed = uint32_t(burstAt);
        for (int t = burstAt; t < burstAt + 1500; ++t) {
            seed = seed * 1664525u + 1013904223u;
            s[size_t(t)] += 0.3f * (float(seed >> 8) / float(1u << 24) - 0.5f);
        }
        return s;
    };
    const std::vector<float> left = material(220.0, 3000), right = material(347.0, 6500);
    struct Case
    {
        int unison;
        bool phaseLock;
        bool transients;
        int warp1, warp2;
        bool loop;
    };
    const Case cases[] = {{1, true, false, 0, 0, true},
                          {3, true, true, spectral::kDetune, spectral::kSmear, false},
                          {7, true, true, spectral::kPeakFollow, spectral::kFilterLPF, false},
                          {3, false, true, spectral::kMask_OSC, spectral::kSpread, true},
                          {7, false, false, spectral::kSpectralShift, 0, false},
                          // Spread voices that run off the sample's end.
                          {7, true, false, 0, 0, true}};
    for (const Case& c : cases) {
        const auto play = [&](const std::vector<float>& a, const std::vector<float>* b,
                              std::vector<float>& r) {
            SpectralOscFixture f(2);
            EXPECT_TRUE(f.load(a, kRate, b));
            f.setUnison(c.unison);
            f.setSpectral(SpectralOscState::kParamPhaseLock, c.phaseLock ? 1.0 : 0.0);
            f.setSpectral(SpectralOscState::kParamTransients, c.transients ? 1.0 : 0.0);
            f.setWarp(0, c.warp1, 0.5, 0.3);
            f.setWarp(1, c.warp2, 0.4, 0.6);
            if (c.loop) {
                f.set(SpectralOsc::kParamLoopMode, 2.5 / 5.0);
                f.set(OscState::kParamLoopStart, 0.1);
                f.set(OscState::kParamLoopEnd, 0.3);
                f.set(SpectralOsc::kParamLoopCrossfade, 0.3);
            }
            f.start(0.0);
            std::vector<float> l = f.render(3 * kHop, &r);
            f.start(4.0, 64);
            std::vector<float> more, moreRight;
            more = f.render(4 * kHop, &moreRight);
            l.insert(l.end(), more.begin(), more.end());
            r.insert(r.end(), moreRight.begin(), moreRight.end());
            return l;
        };
        std::vector<float> stereoRight, aloneRight, unused;
        const std::vector<float> stereoLeft = play(left, &right, stereoRight);
        const std::vector<float> leftAlone = play(left, nullptr, unused);
        play(right, nullptr, aloneRight);
        ASSERT_EQ(stereoLeft.size(), leftAlone.size());
        ASSERT_EQ(stereoRight.size(), aloneRight.size());
        const std::string name = "unison " + std::to_string(c.unison) + (c.phaseLock ? " locked" : "") +
                                 (c.transients ? " transients" : "") + " warps " + std::to_string(c.warp1) +
                                 "/" + std::to_string(c.warp2);
        EXPECT_GT(rms(stereoRight, 0, stereoRight.size()), 0.01) << name;
        for (size_t t = 0; t < stereoLeft.size(); ++t) {
            ASSERT_EQ(std::memcmp(&stereoLeft[t], &leftAlone[t], sizeof(float)), 0) << name << " left " << t;
            ASSERT_EQ(std::memcmp(&stereoRight[t], &aloneRight[t], sizeof(float)), 0)
                << name << " right " << t;
        }
    }
}

}  // namespace
