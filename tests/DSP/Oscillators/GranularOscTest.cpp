// The granular oscillator against its material: grain counts for each density mode, each grain's
// envelope and first read, "Max Grains", Percent lengths, the unison trigger patterns, jump start,
// a stopped scan, pitch within a cent, the spread of every random amount, note-off and bad input
// that must stay silent and in bounds.
#include "GranularOscFixture.h"
#include "source/DSP/Tables/OctavePyramid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <cstdio>
#include <map>

namespace {

using G = GranularOscState;
constexpr double kRate = 44100.0;

double menuValue(int index, int count)
{
    return (index + 0.5) / count;
}

// Density "Free" at d: 1000 d^4 grains per second.
double freeInterval(double d)
{
    return kRate / (1000.0 * std::pow(d, 4));
}

// The magnitude of the Hann-windowed signal's spectrum at hz.
double magnitudeAt(const std::vector<float>& s, size_t from, size_t to, double hz)
{
    double re = 0.0, im = 0.0;
    const double w = 2.0 * M_PI * hz / kRate;
    const double n = double(to - from);
    for (size_t t = from; t < to; ++t) {
        const double k = double(t - from);
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * k / n);
        re += hann * s[t] * std::cos(w * k);
        im += hann * s[t] * std::sin(w * k);
    }
    return std::hypot(re, im);
}

// The spectral peak within 60 cents of hz, found to a twentieth of a cent.
double peakNear(const std::vector<float>& s, size_t from, size_t to, double hz)
{
    double best = 0.0, bestCents = 0.0;
    for (double c = -60.0; c <= 60.0; c += 4.0)
        if (const double m = magnitudeAt(s, from, to, hz * std::exp2(c / 1200.0)); m > best) {
            best = m;
            bestCents = c;
        }
    double lo = bestCents - 4.0, hi = bestCents + 4.0;
    while (hi - lo > 0.05) {
        const double a = lo + (hi - lo) / 3.0, b = hi - (hi - lo) / 3.0;
        if (magnitudeAt(s, from, to, hz * std::exp2(a / 1200.0)) <
            magnitudeAt(s, from, to, hz * std::exp2(b / 1200.0)))
            lo = a;
        else
            hi = b;
    }
    return hz * std::exp2(0.5 * (lo + hi) / 1200.0);
}

struct DensityCase
{
    const char* name;
    int densityMode;
    double density;
    bool dotted, triplet;
    double interval;  // expected, output samples
};

TEST(GranularOsc, LaunchesFollowTheDensityInEveryMode)
{
    // 120 BPM: I = R 7680 / (b T); k = 27 gives b = 512, k = 28 the dotted 512 x 4/3, k = 29 the
    // triplet 768. Grains: one grain length (Free, 10 g^4 s) over 30 d.
    const double length = kRate * 10.0 * std::pow(0.3, 4);
    const DensityCase cases[] = {
        {"free", 0, 0.5, false, false, freeInterval(0.5)},
        {"bpm", 1, 27.0 / 42.0, false, false, kRate * 7680.0 / (512.0 * 120.0)},
        {"bpm dotted", 1, 28.0 / 42.0, true, false, kRate * 7680.0 / (512.0 * 1.3333333 * 120.0)},
        {"bpm triplet", 1, 29.0 / 42.0, false, true, kRate * 7680.0 / (768.0 * 120.0)},
        {"grains", 2, 0.1, false, false, length / 3.0},
    };
    for (const DensityCase& c : cases) {
        SCOPED_TRACE(c.name);
        GranularOscFixture f;
        ASSERT_TRUE(f.load(GranularOscFixture::sine(220.0, kRate, int(kRate * 5)), kRate));
        f.plainGrains();
        f.setGrain(G::kParamDensityMode, menuValue(c.densityMode, 3));
        f.setGrain(G::kParamDensity, c.density);
        f.setGrain(G::kParamDensityDotted, c.dotted ? 1.0 : 0.0);
        f.setGrain(G::kParamDensityTriplet, c.triplet ? 1.0 : 0.0);
        f.setGrain(G::kParamLengthMode, menuValue(0, 3));
        f.setGrain(G::kParamGrainLength, 0.3);
        f.setGrain(G::kParamJumpStartGrains, 0.0);
        f.start();
        const int seconds = 2;
        int launches = 0;
        float l[1], r[1];
        for (int t = 0; t < seconds * int(kRate); ++t) {
            f.osc->render(f.context, {l, r}, f.sources);
            f.forEachLaunch([&](int32_t, const Grain&) { ++launches; });
        }
        EXPECT_NEAR(f.osc->interval(), c.interval, 1e-6 * c.interval);
        EXPECT_NEAR(launches, seconds * kRate / c.interval, 1.0);
    }
}

// One grain at a time over a constant sample: the output is the window times the grain's gain;
// over a ramp (value = frame / L) the first read of each grain is the scan position at launch.
TEST(GranularOsc, EachGrainIsItsWindowAndStartsAtTheScanPosition)
{
    struct WindowCase
    {
        int shape;
        double amount, skew;
    };
    const WindowCase shapes[] = {{kWindowHann, 1.0, 0.5},
                                 {kWindowTriangle, 1.0, 0.25},
                                 {kWindowTrapezoid, 0.5, 0.5},
                                 {kWindowExpDec, 0.3, 0.5}};
    for (const WindowCase& w : shapes) {
        SCOPED_TRACE(w.shape);
        GranularOscFixture f;
        ASSERT_TRUE(f.load(std::vector<float>(65536, 0.5f), kRate));
        f.plainGrains();
        f.setGrain(G::kParamDensityMode, menuValue(0, 3));
        f.setGrain(G::kParamDensity, 0.3);  // 8.1 grains per second
        f.setGrain(G::kParamGrainLength, 0.3);
        f.setGrain(G::kParamWindowShape, w.shape / 9.0);
        f.setGrain(G::kParamWindowParam, w.amount);
        f.setGrain(G::kParamWindowSkew, w.skew);
        f.set(OscState::kParamStart, 0.25);
        f.start();
        const std::vector<float> out = f.render(6000);
        const double length = f.osc->grainLength();
        ASSERT_GT(length, 3000.0);
        double most = 0.0;
        for (int t = 0; t < int(length); ++t) {
            const double expected =
                0.5 * grainWindowValue(w.shape, float(t / length), float(w.amount), float(w.skew));
            most = std::max(most, std::fabs(out[size_t(t)] - expected));
        }
        EXPECT_LT(most, 0.002);
        // The grain ends at its length; the next starts one interval on.
        for (int t = int(length) + 1; t < 5400; ++t)
            ASSERT_EQ(out[size_t(t)], 0.0f) << t;
    }

    GranularOscFixture f;
    const int frames = 65536;
    std::vector<float> ramp(frames);
    for (int t = 0; t < frames; ++t)
        ramp[size_t(t)] = float(t) / frames;
    ASSERT_TRUE(f.load(ramp, kRate));
    f.plainGrains();
    f.setGrain(G::kParamDensityMode, menuValue(0, 3));
    f.setGrain(G::kParamDensity, 0.5);
    f.setGrain(G::kParamGrainLength, 0.2);
    f.setGrain(G::kParamWindowParam, 0.0);
    f.set(OscState::kParamStart, 0.1);
    f.start();
    float l[1], r[1];
    int checked = 0;
    for (int t = 0; t < 40000; ++t) {
        f.osc->render(f.context, {l, r}, f.sources);
        f.forEachLaunch([&](int32_t, const Grain&) {
            ++checked;
            // Within the kernel's pass-band ripple.
            EXPECT_NEAR(l[0], f.osc->scanHead().position, 0.004 * f.osc->scanHead().position + 1e-4) << t;
        });
    }
    EXPECT_GT(checked, 50);
}

// The module's values change under a held note without a changed bit (the voice reads the type
// state's values as set): the grains follow.
TEST(GranularOsc, HeldNotesFollowTheModulesValues)
{
    GranularOscFixture f;
    ASSERT_TRUE(f.load(GranularOscFixture::sine(220.0, kRate, 20000), kRate));
    f.start();
    f.render(10);
    const double before = f.osc->interval();
    f.grain[G::kParamDensity] = 0.5;
    f.render(1);
    EXPECT_DOUBLE_EQ(f.osc->interval(), f.osc->grainLength() / 15.0);
    EXPECT_NE(f.osc->interval(), before);
}

TEST(GranularOsc, MaxGrainsCapsTheOverlapAndPercentLengthsFollowTheInterval)
{
    GranularOscFixture f;
    ASSERT_TRUE(f.load(GranularOscFixture::sine(220.0, kRate, int(kRate * 3)), kRate));
    f.plainGrains();
    f.setGrain(G::kParamMaxNumGrains, 0.0);  // 2
    f.setGrain(G::kParamDensity, 1.0);       // 30 grains per length
    f.start();
    EXPECT_EQ(f.osc->grainsInFlight(), 2);
    int most = 0;
    float l[1], r[1];
    for (int t = 0; t < 20000; ++t) {
        f.osc->render(f.context, {l, r}, f.sources);
        most = std::max(most, f.osc->busyGrains());
    }
    EXPECT_EQ(most, 2);

    f.setGrain(G::kParamLengthMode, menuValue(2, 3));
    f.setGrain(G::kParamDensityMode, menuValue(0, 3));
    f.setGrain(G::kParamDensity, 0.5);
    f.setGrain(G::kParamGrainLength, 0.5);
    f.render(1);
    EXPECT_DOUBLE_EQ(f.osc->grainLength(), 2.0 * f.osc->interval());
    // "Grains" at density 0: one grain per 1,000 lengths.
    f.setGrain(G::kParamLengthMode, menuValue(0, 3));
    f.setGrain(G::kParamDensityMode, menuValue(2, 3));
    f.setGrain(G::kParamDensity, 0.0);
    f.render(1);
    EXPECT_DOUBLE_EQ(f.osc->interval(), f.osc->grainLength() / 0.001);
}

TEST(GranularOsc, UnisonVoicesTriggerByTheirPattern)
{
    const int n = 4;
    const double interval = freeInterval(0.5);  // 705.6 samples
    const double even = std::floor(interval / n);
    for (int pattern = 0; pattern < 4; ++pattern) {
        SCOPED_TRACE(pattern);
        GranularOscFixture f;
        ASSERT_TRUE(f.load(GranularOscFixture::sine(220.0, kRate, int(kRate * 2)), kRate));
        f.plainGrains();
        f.setUnison(n);
        f.setGrain(G::kParamDensityMode, menuValue(0, 3));
        f.setGrain(G::kParamDensity, 0.5);
        f.setGrain(G::kParamGrainLength, 0.15);
        f.setGrain(G::kParamUnisonTrigPattern, pattern / 3.0);
        f.setGrain(G::kParamJumpStartGrains, 0.0);
        f.start();
        std::map<int, int> first;
        float l[1], r[1];
        for (int t = 0; t < 800; ++t) {
            f.osc->render(f.context, {l, r}, f.sources);
            f.forEachLaunch([&](int32_t, const Grain& g) { first.emplace(g.unisonVoice, t); });
        }
        ASSERT_EQ(first.size(), size_t(n));
        EXPECT_EQ(first[0], 0);
        for (int u = 1; u < n; ++u) {
            double c = 0.0;
            if (pattern == GranularOsc::kEven)
                c = u * even;
            else if (pattern == GranularOsc::kExponential)
                c = std::floor(u * even * std::pow(double(u) / n, 1.718281828459045));
            if (pattern == GranularOsc::kRandom)
                EXPECT_LT(first[u], int(interval)) << u;
            else
                EXPECT_EQ(first[u], std::max(int(c) - 1, 0)) << u;
        }
    }
}

TEST(GranularOsc, JumpStartSoundsTheFullOverlapFromTheFirstSample)
{
    // At the sample's start too: the grains that would have launched before it sound.
    const std::pair<bool, double> cases[] = {{true, 0.3}, {true, 0.0}, {false, 0.3}};
    for (const auto& [jump, start] : cases) {
        SCOPED_TRACE(testing::Message() << jump << " " << start);
        GranularOscFixture f;
        ASSERT_TRUE(f.load(std::vector<float>(kRate, 0.5f), kRate));
        f.plainGrains();
        f.setGrain(G::kParamJumpStartGrains, jump ? 1.0 : 0.0);
        f.set(OscState::kParamStart, start);
        f.start();  // "Grains" at 7.5 per length: 8 in flight
        ASSERT_EQ(f.osc->grainsInFlight(), 8);
        std::vector<float> out = f.render(1);
        EXPECT_EQ(f.osc->busyGrains(), jump ? 8 : 1);
        if (!jump)
            continue;
        if (start == 0.0) {
            // Each grain reads where the scan stands, at the sample's faded-in edge.
            EXPECT_GT(out[0], 1.0);
            continue;
        }
        // Grain i plays as if launched i intervals ago: its window, not a click, at the first
        // sample.
        double sum = 0.0;
        for (int32_t i = 0; i < 8; ++i) {
            const Grain& g = f.osc->grain(i);
            EXPECT_EQ(g.remaining, g.length - int(std::floor(i * f.osc->interval())) - 1) << i;
            sum +=
                0.5 * grainWindowValue(kWindowHann, float(1.0 - (g.remaining + 1.0) / g.length), 1.0f, 0.5f);
        }
        EXPECT_NEAR(out[0], sum, 0.01);
        EXPECT_GT(out[0], 1.0);
    }
}

TEST(GranularOsc, AStoppedScanLaunchesNothingWhileRunningGrainsPlayOut)
{
    GranularOscFixture f;
    ASSERT_TRUE(f.load(std::vector<float>(44100, 0.5f), kRate));
    f.plainGrains();
    f.set(OscState::kParamEnd, 0.1);
    f.set(GranularOsc::kParamLoopMode, menuValue(0, 5));
    f.setGrain(G::kParamJumpStartGrains, 0.0);
    f.start();
    float l[1], r[1];
    int t = 0;
    while (f.osc->scanHead().position != SampleLoopRegion::kStopped && t < 10000) {
        f.osc->render(f.context, {l, r}, f.sources);
        ++t;
    }
    ASSERT_LT(t, 10000);
    EXPECT_NEAR(t, 0.1 * 44100, 2.0);
    EXPECT_GT(f.osc->busyGrains(), 0);
    int launches = 0;
    for (int k = 0; k < int(f.osc->grainLength()) + 2; ++k) {
        f.osc->render(f.context, {l, r}, f.sources);
        f.forEachLaunch([&](int32_t, const Grain&) { ++launches; });
    }
    EXPECT_EQ(launches, 0);
    EXPECT_EQ(f.osc->busyGrains(), 0);
    EXPECT_EQ(l[0], 0.0f);
}

TEST(GranularOsc, GrainsSoundAtTheirPitchWithinOneCent)
{
    for (double semitones : {-12.0, 0.0, 12.0}) {
        GranularOscFixture f;
        ASSERT_TRUE(f.load(GranularOscFixture::sine(220.0, kRate, int(kRate * 3)), kRate));
        // A key-tracked scan moves at the grains' speed, so every grain starts in phase with
        // the last and the grains' sum has its line at the pitch (other scan speeds put the
        // lines on a comb of the grain rate around it).
        f.set(GranularOsc::kParamScanKeyTrack, 1.0);
        f.start(semitones);
        const std::vector<float> out = f.render(int(kRate * 0.8));
        const double hz = 220.0 * std::exp2(semitones / 12.0);
        const double peak = peakNear(out, size_t(0.2 * kRate), out.size(), hz);
        EXPECT_NEAR(1200.0 * std::log2(peak / hz), 0.0, 1.0) << semitones;
        std::printf("granular %+.0f semitones: %.4f Hz (%.3f cents)\n", semitones, peak,
                    1200.0 * std::log2(peak / hz));
    }
}

// 10,000 grains with every random amount at full (direction at one half): each spread stays in
// its range and reaches across it.
TEST(GranularOsc, RandomSpreadsStayInTheirRanges)
{
    GranularOscFixture f;
    ASSERT_TRUE(f.load(GranularOscFixture::sine(220.0, kRate, int(kRate * 3)), kRate));
    for (int32_t k = G::kParamRandomOffset; k <= G::kParamRandomWarp2; ++k)
        f.setGrain(k, 1.0);
    f.setGrain(G::kParamRandomDir, 0.5);
    f.setGrain(G::kParamWindowParam, 0.5);
    f.setGrain(G::kParamWindowSkew, 0.5);
    f.setGrain(G::kParamMaxNumGrains, 1.0);
    f.setGrain(G::kParamDensityMode, menuValue(0, 3));
    f.setGrain(G::kParamDensity, 1.0);
    f.setGrain(G::kParamGrainLength, 0.1);
    f.setUnison(16);
    f.set(OscState::kParamStart, 0.3);
    f.start();
    struct Range
    {
        const char* name;
        double low, high;            // allowed
        double reachLow, reachHigh;  // what 10,000 grains must reach
        double seenLow = 1e300, seenHigh = -1e300;
    };
    const double base = f.osc->grainLength();
    Range ranges[] = {{"offset", -0.1, 0.1, -0.09, 0.09},
                      {"pitch (octaves)", -1.0, 1.0, -0.9, 0.9},
                      {"length", 1.0, 2.0 * base, 0.1 * base, 1.9 * base},
                      {"pan", 0.0, 1.0, 0.05, 0.95},
                      {"gain", 0.0, 1.0, 0.05, 0.95},
                      {"direction", -1.0, 1.0, -1.0, 1.0},
                      {"window amount", 0.0, 1.0, 0.05, 0.95},
                      {"window skew", 0.0, 1.0, 0.05, 0.95},
                      {"warp offset", -0.5, 0.5, -0.45, 0.45}};
    int launches = 0;
    int reversed = 0;
    float l[1], r[1];
    while (launches < 10000) {
        f.osc->render(f.context, {l, r}, f.sources);
        const double scan = f.osc->scanHead().position;
        f.forEachLaunch([&](int32_t, const Grain& g) {
            ++launches;
            double offset = g.launchPosition - (scan + g.positionOffset + g.unisonOffset);
            offset -= std::round(offset / g.limit) * g.limit;
            const double pan = double(g.rightGain) / (g.leftGain + g.rightGain);
            // At pan p the two gains sum to (1 + 2m) g with m = k p (1 - p).
            const double m = 0.4158915687682758 * pan * (1.0 - pan);
            const double gain = (g.leftGain + g.rightGain) / ((1.0 + 2.0 * m) * Grain::kPanCentreInverse);
            const double values[] = {offset,
                                     std::log2(g.step() / g.baseStep),
                                     double(g.length),
                                     pan,
                                     gain,
                                     g.launchDirection,
                                     g.windowAmount,
                                     g.windowSkew,
                                     g.warpOffsets[0]};
            reversed += g.launchDirection < 0.0;
            for (size_t k = 0; k < std::size(ranges); ++k) {
                ranges[k].seenLow = std::min(ranges[k].seenLow, values[k]);
                ranges[k].seenHigh = std::max(ranges[k].seenHigh, values[k]);
            }
        });
    }
    for (const Range& range : ranges) {
        EXPECT_GE(range.seenLow, range.low - 1e-9) << range.name;
        EXPECT_LE(range.seenHigh, range.high + 1e-9) << range.name;
        EXPECT_LE(range.seenLow, range.reachLow) << range.name;
        EXPECT_GE(range.seenHigh, range.reachHigh) << range.name;
    }
    EXPECT_NEAR(double(reversed) / launches, 0.5, 0.03);
}

// Grains looping in the sample's loop keep looping while the note is held; after note-off with
// "Loop Release" the loop ends and the grains play on past it.
TEST(GranularOsc, NoteOffEndsTheGrainsLoops)
{
    GranularOscFixture f;
    ASSERT_TRUE(f.load(GranularOscFixture::sine(220.0, kRate, 65536), kRate));
    f.plainGrains();
    f.set(GranularOsc::kParamLoopMode, menuValue(1, 5));  // forward
    f.set(OscState::kParamLoopStart, 0.4);
    f.set(OscState::kParamLoopEnd, 0.45);
    f.set(GranularOsc::kParamLoopEndsAtRelease, 1.0);
    f.setGrain(G::kParamLoopGrains, 1.0);
    f.set(OscState::kParamStart, 0.41);
    f.start();
    const double limit = f.osc->grain(0).limit;
    const auto furthest = [&] {
        double most = 0.0;
        for (int32_t i = 0; i < f.osc->slotsInUse(); ++i)
            if (!f.osc->grain(i).free)
                most = std::max(most, f.osc->grain(i).position() / limit);
        return most;
    };
    float l[1], r[1];
    double held = 0.0;
    for (int t = 0; t < 20000; ++t) {
        f.osc->render(f.context, {l, r}, f.sources);
        held = std::max(held, furthest());
    }
    EXPECT_LT(held, 0.45);
    f.osc->release();
    double released = 0.0;
    for (int t = 0; t < 20000; ++t) {
        f.osc->render(f.context, {l, r}, f.sources);
        released = std::max(released, furthest());
    }
    EXPECT_GT(released, 0.46);
    for (int32_t i = 0; i < GranularOsc::kNumGrains; ++i)
        ASSERT_TRUE(f.osc->grain(i).player.region.released) << i;
}

TEST(GranularOsc, BadValuesAndSamplesStaySilentOrInBounds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, inf, -inf}) {
        GranularOscFixture f(2);
        ASSERT_TRUE(f.load(GranularOscFixture::sine(220.0, kRate, 4410), kRate));
        f.start();
        for (int32_t k = 0; k < G::kNumParams; ++k)
            f.setGrain(k, bad);
        for (int32_t k : {10, 11, 13, 15, 16, 17, 18, 19, 20, 24, 26, 54, 55})
            f.set(k, bad);
        for (float s : f.render(3000))
            ASSERT_TRUE(std::isfinite(s));
    }
    // No sample, and one of a single frame.
    GranularOscFixture none;
    none.start();
    for (float s : none.render(100))
        ASSERT_EQ(s, 0.0f);
    GranularOscFixture one;
    ASSERT_TRUE(one.load({0.5f}, kRate));
    one.start();
    for (float s : one.render(3000))
        ASSERT_TRUE(std::isfinite(s));
    // 256 grains at 16 unison, at tempos 1 and 999 in "BPM Sync".
    for (double tempo : {1.0, 999.0}) {
        GranularOscFixture f(2);
        ASSERT_TRUE(f.load(GranularOscFixture::sine(220.0, kRate, 20000), kRate));
        f.transport.tempo = tempo;
        f.setUnison(16);
        f.setGrain(G::kParamMaxNumGrains, 1.0);
        f.setGrain(G::kParamDensityMode, menuValue(1, 3));
        f.setGrain(G::kParamDensity, 1.0);
        f.setGrain(G::kParamLengthMode, menuValue(1, 3));
        f.setGrain(G::kParamGrainLength, 1.0);
        f.start();
        int most = 0;
        float l[2], r[2];
        for (int t = 0; t < 2000; ++t) {
            f.osc->render(f.context, {l, r}, f.sources);
            ASSERT_TRUE(std::isfinite(l[0]) && std::isfinite(r[1]));
            most = std::max(most, f.osc->busyGrains());
        }
        EXPECT_LE(most, 256);
        EXPECT_GT(f.osc->interval(), 0.0);
        if (tempo > 1.0)
            EXPECT_EQ(most, 256);
    }
    // A sample replaced mid-note: the grains start again on the new one.
    GranularOscFixture f;
    ASSERT_TRUE(f.load(GranularOscFixture::sine(220.0, kRate, 20000), kRate));
    f.start();
    f.render(500);
    ASSERT_TRUE(f.load(GranularOscFixture::sine(330.0, kRate, 100), kRate));
    for (float s : f.render(500))
        ASSERT_TRUE(std::isfinite(s));
    EXPECT_EQ(f.osc->playedSample(), f.module.currentSample());
}

}  // namespace

namespace {

// The shown part of a grain's display record by its loop state, on a sample of length 1 (so
// positions are fractions of it): a grain from 0.2 (0.5 when backwards) of length 0.3 around a
// loop over 0.3..0.4.
TEST(GranularOsc, DisplayRecordsShowTheGrainsPartByItsLoopState)
{
    struct Case
    {
        const char* name;
        int phase, passes;
        double progress, position, direction;
        double shownStart, shownLength, windowOffset;
    };
    const Case cases[] = {
        {"no loop yet", 0, 0, 0.0, 0.35, 1.0, 0.2, 0.3, 0.0},
        {"before the loop, forwards", 0, 1, 0.0, 0.35, 1.0, 0.2, 0.2, 0.0},
        {"before the loop, past its end", 0, 1, 0.0, 0.45, 1.0, 0.2, 0.3, 0.0},
        {"before the loop, backwards", 0, 1, 0.0, 0.45, -1.0, 0.5, 0.2, 0.0},
        {"looping forwards", 1, 2, 0.4, 0.35, 1.0, 0.3, 0.1, 0.4},
        {"looping backwards", 1, 2, 0.8, 0.35, -1.0, 0.4, 0.3 * 0.2, 0.8},
        {"ended at once", 2, 0, 0.0, 0.35, 1.0, 0.2, 0.3, 0.0},
        {"ended after looping", 2, 3, 0.5, 0.45, 1.0, 0.3, 0.15, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grain g;
        g.free = false;
        g.limit = 1.0;
        g.launchPosition = c.direction > 0.0 ? 0.2 : 0.5;
        g.launchDirection = c.direction;
        g.stepTimesLength = 0.3;
        g.player.step = 0.001;
        g.player.region.position = c.position;
        g.player.region.direction = c.direction;
        g.player.region.loopStart = 0.3;
        g.player.region.loopEnd = 0.4;
        g.player.region.loopLength = 0.1;
        g.loopPhase = c.phase;
        g.loopPasses = c.passes;
        g.loopProgress = c.progress;
        g.window = 0.7f;
        g.windowAmount = 0.6f;
        g.windowSkew = 0.25f;
        GrainDisplayRecord r;
        g.toDisplayRecord(r);
        EXPECT_FALSE(r.done);
        EXPECT_DOUBLE_EQ(r.position, c.position);
        EXPECT_DOUBLE_EQ(r.length, 0.3);
        EXPECT_DOUBLE_EQ(r.rate, 0.001 * c.direction);
        EXPECT_DOUBLE_EQ(r.windowDirection, c.direction);
        EXPECT_FLOAT_EQ(float(r.level), 0.7f);
        EXPECT_FLOAT_EQ(float(r.windowAmount), 0.6f);
        EXPECT_FLOAT_EQ(float(r.windowSkew), 0.25f);
        EXPECT_NEAR(r.shownStart, c.shownStart, 1e-12);
        EXPECT_NEAR(r.shownLength, c.shownLength, 1e-12);
        EXPECT_NEAR(r.windowOffset, c.windowOffset, 1e-12);
    }
    // A free grain, or one waiting for its launch, shows as idle.
    for (bool pending : {false, true}) {
        Grain g;
        g.limit = 1.0;
        g.free = !pending;
        g.pending = pending;
        GrainDisplayRecord r;
        r.position = 0.5;
        r.done = false;
        g.toDisplayRecord(r);
        EXPECT_EQ(r.position, 2.0);
        EXPECT_TRUE(r.done);
        EXPECT_EQ(r.length, 0.0);
        EXPECT_EQ(r.windowAmount, 1.0);
        EXPECT_EQ(r.windowSkew, 0.5);
    }
}

// A playing grain loops in its record: after a pass its loop phase is 1 and its progress the
// fraction played; after note-off with "Loop Release" the loop ends (phase 2).
TEST(GranularOsc, GrainsRecordTheirLoopPasses)
{
    GranularOscFixture f;
    ASSERT_TRUE(f.load(GranularOscFixture::sine(220.0, kRate, 65536), kRate));
    f.plainGrains();
    f.set(GranularOsc::kParamLoopMode, menuValue(1, 5));
    f.set(OscState::kParamLoopStart, 0.4);
    f.set(OscState::kParamLoopEnd, 0.45);
    f.set(GranularOsc::kParamLoopEndsAtRelease, 1.0);
    f.setGrain(G::kParamLoopGrains, 1.0);
    f.set(OscState::kParamStart, 0.42);
    f.start();
    f.render(4000);
    const Grain& g = f.osc->grain(0);
    ASSERT_FALSE(g.free);
    EXPECT_EQ(g.loopPhase, 1);
    EXPECT_GT(g.loopPasses, 0);
    EXPECT_NEAR(g.loopProgress, 1.0 - double(g.remaining) / g.length, 3300.0 / g.length);
    f.osc->release();
    f.render(1);
    EXPECT_EQ(g.loopPhase, 2);
}

// One grain through the plain path's sub-samples, one at a time or from its reads made ahead (as
// the oscillator plays them), on a path: the outputs, and the read-ahead sub-samples counted.
struct GrainPlay
{
    std::vector<float> left, right;
    std::vector<double> positions;
    int ahead = 0;
};

template <bool Wide>
[[gnu::always_inline]] inline void playGrainOn(Grain& g, bool readAhead, int subSamples, GrainPlay& out)
{
    const CpuPath path = Wide ? CpuPath::Avx2 : CpuPath::Baseline;
    for (int i = 0; i < subSamples && !g.ended(); ++i) {
        float l = 0.0f, r = 0.0f;
        if (readAhead && (g.renderAhead(l, r) || (g.readAhead(path) > 0 && g.renderAhead(l, r)))) {
            ++out.ahead;
        } else {
            l = g.renderLeft<false, Wide>(1.0f, 0.0, 0.0);
            r = g.renderRight<false, Wide>(1.0f);
        }
        out.left.push_back(l);
        out.right.push_back(r);
        out.positions.push_back(g.position());
    }
}

void playGrainBaseline(Grain& g, bool readAhead, int subSamples, GrainPlay& out)
{
    playGrainOn<false>(g, readAhead, subSamples, out);
}

#if defined(NORVA_READER_WIDE)
__attribute__((target("avx2,fma"))) void playGrainWide(Grain& g, bool readAhead, int subSamples,
                                                       GrainPlay& out)
{
    playGrainOn<true>(g, readAhead, subSamples, out);
}
#endif

// Grains whose sub-samples are read ahead play what they play one sub-sample at a time (within
// the kernel's rounding), on both instruction paths: without a loop to the sample's end, through
// each loop mode's wraps and turns (taps across the bounds read one at a time), mono and stereo,
// forwards and reversed, a window of each kind, and a note-off that ends the loop mid-run.
TEST(Grain, ReadsMadeAheadPlayWhatOneAtATimePlays)
{
    constexpr int kFrames = 6000;
    std::vector<float> left(kFrames), right(kFrames);
    for (int t = 0; t < kFrames; ++t) {
        left[size_t(t)] = float(0.5 * std::sin(0.031 * t) + 0.2 * std::sin(0.173 * t));
        right[size_t(t)] = float(0.4 * std::sin(0.047 * t) + 0.3 * std::sin(0.29 * t));
    }
    OctavePyramidBuilder builder;
    OctavePyramid leftPyramid, rightPyramid;
    ASSERT_TRUE(buildOctavePyramid(builder, leftPyramid, kFrames, left.data(), false, 1.0f));
    ASSERT_TRUE(buildOctavePyramid(builder, rightPyramid, kFrames, right.data(), false, 1.0f));
    // Positions are fractions of the power-of-two table the reader spans.
    const double size = double(std::bit_ceil(unsigned(kFrames)));
    const double o = kFrames / size;

    struct Case
    {
        const char* name;
        int32_t loopMode;
        bool stereo;
        double direction;
        int32_t shape;
        bool release;
        double aheadShare;  // of the sub-samples, at least
    };
    const Case cases[] = {
        {"no loop", SampleLoopRegion::kNoLoop, false, 1.0, kWindowHann, false, 0.9},
        {"no loop, reversed, stereo", SampleLoopRegion::kNoLoop, true, -1.0, kWindowTukey, false, 0.9},
        {"forward", SampleLoopRegion::kForward, false, 1.0, kWindowHann, false, 0.8},
        {"forward, stereo, released", SampleLoopRegion::kForward, true, 1.0, kWindowHann, true, 0.8},
        {"reverse", SampleLoopRegion::kReverse, true, -1.0, kWindowGaussian, false, 0.8},
        {"forward against its direction", SampleLoopRegion::kForward, false, -1.0, kWindowHann, false, 0.8},
        {"ping-pong", SampleLoopRegion::kForwardReverse, true, 1.0, kWindowBlackmanHarris, false, 0.8},
        // After its first turn a tailed loop's gain falls at every pass: those sub-samples go one
        // at a time.
        {"tailed", SampleLoopRegion::kTailed, false, 1.0, kWindowHann, false, 0.3},
    };
    for (const Case& c : cases) {
        SampleLoopRegion head;
        head.frame = 1.0 / size;
        head.begin(0.35, 0.0, 0.0, o, 1.0 / kFrames);
        head.setRegion(0.0, 1.0, false, c.loopMode, 0.3, 0.34, 0.0, false, false, c.release);
        const auto grain = [&] {
            Grain g;
            g.player.readers[0].attach(&leftPyramid);
            g.player.readers[1].attach(c.stereo ? &rightPyramid : &leftPyramid);
            g.player.stereo = c.stereo;
            g.player.region.frame = 1.0 / size;
            g.limit = o;
            g.shape = c.shape;
            g.baseWindowAmount = 0.8;
            g.baseWindowSkew = 0.35;
            g.baseDirection = c.direction;
            g.startForNote(0, 0.0, 0.0, 1.0f, 0);
            g.setStep(1.37 / size, 9000.0);
            const GrainLoop loop{c.loopMode != SampleLoopRegion::kNoLoop ? &head : nullptr};
            EXPECT_TRUE(g.launch(0.32 * o, 0.0, 2, loop, [] { return 0.5; })) << c.name;
            return g;
        };
        std::vector<std::pair<CpuPath, void (*)(Grain&, bool, int, GrainPlay&)>> paths{
            {CpuPath::Baseline, playGrainBaseline}};
#if defined(NORVA_READER_WIDE)
        if (detectedCpuPath() == CpuPath::Avx2)
            paths.emplace_back(CpuPath::Avx2, playGrainWide);
#endif
        for (const auto& [path, play] : paths) {
            Grain one = grain(), ahead = grain();
            GrainPlay expected, played;
            play(one, false, 3000, expected);
            play(ahead, true, 3000, played);
            if (c.release) {
                one.player.region.released = ahead.player.region.released = true;
                play(one, false, 9000, expected);
                play(ahead, true, 9000, played);
            }
            const char* pathName = path == CpuPath::Avx2 ? "AVX2" : "baseline";
            ASSERT_EQ(played.left.size(), expected.left.size()) << c.name << ", " << pathName;
            double most = 0.0;
            int turns = 0;
            for (size_t i = 0; i < expected.left.size(); ++i) {
                ASSERT_EQ(played.positions[i], expected.positions[i])
                    << c.name << ", " << pathName << " at " << i;
                most = std::max({most, std::fabs(double(played.left[i]) - double(expected.left[i])),
                                 std::fabs(double(played.right[i]) - double(expected.right[i]))});
                if (i > 1)
                    turns += (expected.positions[i] - expected.positions[i - 1]) *
                                             (expected.positions[i - 1] - expected.positions[i - 2]) <
                                         0.0 ||
                                     std::fabs(expected.positions[i] - expected.positions[i - 1]) > 2.0 / size
                                 ? 1
                                 : 0;
            }
            EXPECT_LT(most, 1e-6) << c.name << ", " << pathName;
            EXPECT_GT(played.ahead, c.aheadShare * double(expected.left.size()))
                << c.name << ", " << pathName;
            if (c.loopMode != SampleLoopRegion::kNoLoop && c.loopMode != SampleLoopRegion::kTailed &&
                !c.release)
                EXPECT_GT(turns, 5) << c.name << ", " << pathName;
        }
    }
}

}  // namespace

// A jump-started grain is put where its steps would have taken it: through its loop, wrapped or
// turned at the bounds as each loop mode and direction has it, from before the loop and from
// inside it, never on into what lies beyond the loop.
TEST(GranularOsc, AJumpThroughALoopLandsWhereTheStepsWould)
{
    constexpr double kStep = 0.000937;  // no step lands on a bound
    for (const int32_t mode :
         {SampleLoopRegion::kForward, SampleLoopRegion::kReverse, SampleLoopRegion::kForwardReverse})
        for (const double direction : {1.0, -1.0})
            for (const double from : {direction > 0.0 ? 0.1 : 0.9, 0.5})
                for (const int steps : {50, 350, 1234}) {
                    SCOPED_TRACE(testing::Message() << "mode " << mode << " direction " << direction
                                                    << " from " << from << " steps " << steps);
                    SampleLoopRegion stepped;
                    stepped.begin(0.0, 0.0, 0.0, 1.0, 1.0);
                    stepped.setRegion(0.0, 1.0, false, mode, 0.4, 0.6, 0.0, false, false, false);
                    stepped.position = from;
                    stepped.direction = direction;
                    stepped.insideLoop = stepped.inside(from);
                    SampleLoopRegion jumped = stepped;
                    for (int i = 0; i < steps; ++i)
                        stepped.step(stepped.position, kStep);
                    jumped.travel(kStep * steps);
                    EXPECT_NEAR(jumped.position, stepped.position, 1e-9);
                    EXPECT_EQ(jumped.direction, stepped.direction);
                    EXPECT_EQ(jumped.wrapped, stepped.wrapped);
                    EXPECT_EQ(jumped.insideLoop, stepped.insideLoop);
                }
}
