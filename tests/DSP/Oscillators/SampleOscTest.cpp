// The sample oscillator against its material: reproduction at the recorded speed, pitch at
// transpositions and rates, sample-exact loops in every mode, loop release, reversal, unison
// growth during a note and bad values that must stay silent and in bounds.
#include "SampleOscFixture.h"

#include "source/Modules/AudioFile/SoundFile.h"
#include "tests/support/ToneDeparture.h"
#include "tests/support/ZeroCrossingPitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr int kFrames = 65536;

// Band-limited material without a period that a loop could hide: three partials well inside the
// kernel's pass band.
std::vector<float> material(int frames = kFrames)
{
    std::vector<float> s(static_cast<size_t>(frames));
    for (int t = 0; t < frames; ++t)
        s[size_t(t)] = float(0.3 * std::sin(0.0131 * t) + 0.2 * std::sin(0.171 * t + 1.0) +
                             0.1 * std::sin(0.97 * t + 2.0));
    return s;
}

double maxDifference(const std::vector<float>& a, size_t from, const std::vector<float>& b, size_t bFrom,
                     size_t n)
{
    double most = 0.0;
    for (size_t k = 0; k < n; ++k)
        most = std::max(most, std::fabs(double(a[from + k]) - double(b[bFrom + k])));
    return most;
}

// The largest step between neighbouring samples: a click shows as a step far above the material's.
double largestStep(const std::vector<float>& s, size_t from, size_t to)
{
    double most = 0.0;
    for (size_t t = std::max<size_t>(from, 1); t < to && t < s.size(); ++t)
        most = std::max(most, std::fabs(double(s[t]) - double(s[t - 1])));
    return most;
}

TEST(SampleOsc, PlaysTheFileAtItsRootKeyAndRate)
{
    SampleOscFixture f;
    const std::vector<float> in = material();
    ASSERT_TRUE(f.load(in, 44100.0));
    f.start();
    const std::vector<float> out = f.render(20000);
    // Within the kernel's pass band the read reproduces the file (no delay at the recorded speed).
    for (size_t t = 16; t < out.size(); ++t)
        ASSERT_NEAR(out[t], in[t], 0.004 * 0.6) << t;
}

TEST(SampleOsc, TranspositionsPlayWithinOneCent)
{
    struct Case
    {
        double fileRate;
        float engineRate;
    };
    const Case cases[] = {{44100.0, 44100.0f}, {48000.0, 44100.0f}, {44100.0, 48000.0f}, {48000.0, 96000.0f}};
    for (const Case& c : cases)
        for (double semitones : {-24.0, -12.0, -7.0, -1.0, 0.0, 1.0, 7.0, 12.0, 24.0}) {
            SampleOscFixture f(1, c.engineRate);
            ASSERT_TRUE(f.load(SampleOscFixture::sine(440.0, c.fileRate, int(c.fileRate * 3.0)), c.fileRate));
            f.start(semitones);
            const std::vector<float> out = f.render(int(c.engineRate * 0.6f));
            const double hz =
                testsupport::zeroCrossingFrequency(out, out, 2000, int64_t(out.size()), c.engineRate);
            const double cents = 1200.0 * std::log2(hz / (440.0 * std::exp2(semitones / 12.0)));
            EXPECT_NEAR(cents, 0.0, 1.0) << c.fileRate << " " << c.engineRate << " " << semitones;
        }
}

TEST(SampleOsc, RootNoteOfTheSamplePlaysItAtRecordedSpeed)
{
    SampleOscFixture f;
    ASSERT_TRUE(f.load(SampleOscFixture::sine(440.0, 44100.0, 88200), 44100.0));
    // The first slot loaded the record; a root note of 69 (A) makes 440 Hz the recorded speed.
    const_cast<OscSample*>(f.module.currentSample())->rootNote = 69;
    f.osc->note = 69;
    f.osc->setNotePitch(12.0 * std::log2(440.0) - 61.0, 0.0);
    f.osc->startNote(0.0f);
    const std::vector<float> out = f.render(30000);
    EXPECT_NEAR(testsupport::zeroCrossingFrequency(out, out, 100, 30000, 44100.0), 440.0, 440.0 * 0.0006);
}

// Loops at the recorded speed: [s, e) of a 65,536-frame sample in every mode, forwards and reversed.
TEST(SampleOsc, LoopsRepeatSampleExactly)
{
    const int s = 16384, e = 32768, length = e - s;
    const std::vector<float> in = material();
    struct Case
    {
        int mode;
        bool reverse;
        int period;
    };
    const Case cases[] = {{1, false, length}, {2, false, length}, {3, false, 2 * length},
                          {1, true, length},  {2, true, length},  {3, true, 2 * length}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " reverse " << c.reverse);
        SampleOscFixture f;
        ASSERT_TRUE(f.load(in, 44100.0));
        f.setLoop(c.mode, double(s) / kFrames, double(e) / kFrames);
        f.set(SampleOsc::kParamReverse, c.reverse ? 1.0 : 0.0);
        f.start();
        const std::vector<float> out = f.render(kFrames * 3);
        if (!c.reverse) {
            // The file up to the loop end, the first wrap or turn at e. Within the kernel's reach
            // of a wrap the reads hear the loop's other end, which this material does not meet.
            const int reach = c.mode == 1 ? 8 : 0;
            EXPECT_LT(maxDifference(out, 16, in, 16, size_t(e - 16 - reach)), 0.003);
            if (c.mode == 1)
                for (int k = reach; k < length - reach; ++k)
                    ASSERT_NEAR(out[size_t(e + k)], in[size_t(s + k)], 0.003) << k;
            else
                for (int k = 1; k < 200; ++k)
                    ASSERT_NEAR(out[size_t(e + k)], in[size_t(e - k)], 0.003) << k;
        }
        const size_t settled = size_t(kFrames) + 4096;
        EXPECT_LT(maxDifference(out, settled, out, settled + size_t(c.period), size_t(c.period)), 1e-6);
        EXPECT_LT(largestStep(out, 16, out.size()), 1.1 * largestStep(in, 1, in.size()));
    }
}

// A log sweep from 0.05 to 0.45 of the file's rate played 7, 12 and 19 semitones up: once the sweep has
// passed 0.6 of the output rate everything it should give lies above the output's Nyquist
// frequency, so whatever still sounds has folded back from the stop band. The pass band below
// keeps the sweep's level.
TEST(SampleOsc, TransposedSweepFoldsBackBelowMinusEightyDecibels)
{
    constexpr double kRate = 44100.0;
    constexpr int kSweep = 22050;
    constexpr double kLow = 0.05 * kRate, kHigh = 0.45 * kRate, kLevel = 0.5;
    const double k = std::log(kHigh / kLow) / kSweep;
    std::vector<float> sweep(static_cast<size_t>(kSweep));
    for (int t = 0; t < kSweep; ++t)
        sweep[size_t(t)] = float(kLevel * std::sin(2.0 * M_PI * kLow / k * (std::exp(k * t) - 1.0) / kRate));
    const double sweepRms = kLevel / std::sqrt(2.0);
    constexpr int kWindow = 256;
    for (double semitones : {7.0, 12.0, 19.0}) {
        SampleOscFixture f;
        ASSERT_TRUE(f.load(sweep, kRate));
        f.start(semitones);
        const double ratio = std::exp2(semitones / 12.0);
        const std::vector<float> out = f.render(int(kSweep / ratio));
        // The frequency the sweep has at output sample t once transposed.
        const auto wanted = [&](double t) { return ratio * kLow * std::exp(k * t * ratio); };
        double worstFold = -400.0, quietestPass = 0.0, loudestPass = -400.0;
        for (int from = 64; from + kWindow + 64 < int(out.size()); from += kWindow / 2) {
            double sum = 0.0;
            for (int t = from; t < from + kWindow; ++t)
                sum += double(out[size_t(t)]) * out[size_t(t)];
            const double db = 20.0 * std::log10(std::sqrt(sum / kWindow) / sweepRms + 1e-30);
            if (wanted(from) >= 0.6 * kRate)
                worstFold = std::max(worstFold, db);
            else if (wanted(from + kWindow) <= 0.2 * kRate) {
                quietestPass = std::min(quietestPass, db);
                loudestPass = std::max(loudestPass, db);
            }
        }
        EXPECT_LT(worstFold, -80.0) << semitones;
        // Windows of a few cycles of a sweep measure its RMS within a tenth of a decibel or so.
        EXPECT_GT(quietestPass, -0.2) << semitones;
        EXPECT_LT(loudestPass, 0.2) << semitones;
        std::printf("sweep +%g semitones: folded back %.1f dB, pass band %.2f..%.2f dB\n", semitones,
                    worstFold, quietestPass, loudestPass);
    }
}

// Loop points given the wrong way round are swapped, and a swapped forward loop plays as the
// reverse loop of the same points (and the other way round), on a reversed voice too (there the
// points in order exchange the modes and the swapped ones do not). A reversed voice meets the
// boundary where the two modes part after three quarters of the material.
TEST(SampleOsc, SwappedLoopPointsExchangeForwardAndReverseLoops)
{
    constexpr int n = kFrames / 2;
    const std::vector<float> in = material(n);
    const auto play = [&](int mode, double start, double end, bool reverse) {
        SampleOscFixture f;
        EXPECT_TRUE(f.load(in, 44100.0));
        f.setLoop(mode, start, end);
        f.set(SampleOsc::kParamReverse, reverse ? 1.0 : 0.0);
        f.start();
        return f.render(n);
    };
    for (bool reverse : {false, true})
        for (int mode : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " reverse " << reverse);
            const std::vector<float> swapped = play(mode, 0.5, 0.25, reverse);
            EXPECT_EQ(swapped, play(3 - mode, 0.25, 0.5, reverse));
            EXPECT_GT(maxDifference(swapped, 0, play(mode, 0.25, 0.5, reverse), 0, size_t(n)), 0.1);
        }
}

// In the cross-fade zone before a forward loop's end the read mixes in the matching point one loop
// length back with the weight w^0.75, w rising from 0 to 1 towards the end. Two levels make the
// weight visible: the loop's end lies on 0.8, the material a loop length back (up to just past the
// loop start) on 0.2.
TEST(SampleOsc, LoopCrossfadeWeighsThePartnerWithThreeQuarterPower)
{
    const int s = 32768, e = 49152, length = e - s, fade = length / 4;
    std::vector<float> in(size_t(kFrames), 0.8f);
    std::fill(in.begin() + (s - fade - 64), in.begin() + (s + 64), 0.2f);
    SampleOscFixture f;
    ASSERT_TRUE(f.load(in, 44100.0));
    f.setLoop(1, double(s) / kFrames, double(e) / kFrames, 0.25);
    f.start();
    const std::vector<float> out = f.render(e + 3 * length);
    for (int pass = 0; pass < 3; ++pass)
        for (double fromEnd : {0.9, 0.75, 0.5, 0.25, 0.1}) {
            const double w = 1.0 - fromEnd;
            const size_t t = size_t(e + pass * length) - size_t(fromEnd * fade);
            EXPECT_NEAR(out[t], 0.8 + std::pow(w, 0.75) * (0.2 - 0.8), 0.004)
                << "pass " << pass << ", " << fromEnd << " of the fade before the end";
        }
}

TEST(SampleOsc, TailedModeDecaysByOneOverEPerLoop)
{
    SampleOscFixture f;
    const std::vector<float> in = SampleOscFixture::sine(441.0, 44100.0, kFrames);
    ASSERT_TRUE(f.load(in, 44100.0));
    f.setLoop(4, 0.0, 1.0);
    f.start();
    const std::vector<float> out = f.render(kFrames * 3);
    // The second half [32768, 65536) ping-pongs from the first arrival at the end.
    auto peak = [&](size_t from) {
        float p = 0.0f;
        for (size_t t = from; t < from + 2000; ++t)
            p = std::max(p, std::fabs(out[t]));
        return double(p);
    };
    const double first = peak(kFrames + 8000);
    const double next = peak(kFrames + 8000 + 32768);
    EXPECT_NEAR(next / first, std::exp(-1.0), 0.01);
}

// Ping-pong loops that end at the sample's end (the tailed mode's always do) turn on the last
// frame: no read of the silence past it.
TEST(SampleOsc, PingPongAtTheSampleEndTurnsWithoutADropout)
{
    const std::vector<float> in = material();
    for (int mode : {3, 4}) {
        SampleOscFixture f;
        ASSERT_TRUE(f.load(in, 44100.0));
        f.setLoop(mode, 0.5, 1.0);
        f.start();
        const std::vector<float> out = f.render(kFrames * 2);
        // The read beside the material's hard end rings a little; a dropout would jump by the
        // last frame's whole value (0.5 here).
        EXPECT_LT(largestStep(out, 16, out.size()), 1.5 * largestStep(in, 1, in.size())) << mode;
    }
}

TEST(SampleOsc, LoopCrossfadeJoinsTheLoopWithoutClicks)
{
    SampleOscFixture f;
    // A loop whose ends do not meet: the fade must hide the jump.
    const std::vector<float> in = SampleOscFixture::sine(97.0, 44100.0, kFrames);
    ASSERT_TRUE(f.load(in, 44100.0));
    f.setLoop(1, 0.3, 0.61, 0.5);
    f.start();
    const std::vector<float> out = f.render(kFrames * 2);
    EXPECT_LT(largestStep(out, 16, out.size()), 1.5 * largestStep(in, 1, in.size()));
    SampleOscFixture hard;
    ASSERT_TRUE(hard.load(in, 44100.0));
    hard.setLoop(1, 0.3, 0.61, 0.0);
    hard.start();
    const std::vector<float> jumps = hard.render(kFrames * 2);
    EXPECT_GT(largestStep(jumps, 16, jumps.size()), 5.0 * largestStep(in, 1, in.size()));
}

TEST(SampleOsc, LoopReleasePlaysOnToTheEndAndStops)
{
    for (double crossfade : {0.0, 0.3}) {
        SampleOscFixture f;
        ASSERT_TRUE(f.load(material(), 44100.0));
        f.setLoop(1, 0.25, 0.5, crossfade);
        f.set(SampleOsc::kParamLoopEndsAtRelease, 1.0);
        f.start();
        f.render(kFrames);
        f.osc->release();
        const std::vector<float> after = f.render(kFrames);
        EXPECT_TRUE(f.osc->finished()) << crossfade;
        EXPECT_EQ(after.back(), 0.0f);
    }
    // Without loop release the loop goes on.
    SampleOscFixture f;
    ASSERT_TRUE(f.load(material(), 44100.0));
    f.setLoop(1, 0.25, 0.5);
    f.start();
    f.render(kFrames);
    f.osc->release();
    f.render(kFrames);
    EXPECT_FALSE(f.osc->finished());
}

TEST(SampleOsc, ReverseAndScanRateBelowTheMiddleCancel)
{
    const std::vector<float> in = material();
    SampleOscFixture f;
    ASSERT_TRUE(f.load(in, 44100.0));
    f.set(SampleOsc::kParamReverse, 1.0);
    f.set(SampleOsc::kParamScanRate, 0.375);
    f.start();
    const std::vector<float> out = f.render(4000);
    EXPECT_LT(maxDifference(out, 16, in, 16, 3000), 0.003);

    SampleOscFixture r;
    ASSERT_TRUE(r.load(in, 44100.0));
    r.set(SampleOsc::kParamReverse, 1.0);
    r.start();
    const std::vector<float> back = r.render(4000);
    for (int t = 16; t < 3000; ++t)
        ASSERT_NEAR(back[size_t(t)], in[size_t(kFrames - t)], 0.003) << t;
}

TEST(SampleOsc, GrowingUnisonContinuesAtTheLastVoice)
{
    SampleOscFixture f;
    ASSERT_TRUE(f.load(material(), 44100.0));
    f.setLoop(3, 0.2, 0.4);
    f.start();
    f.render(30000);
    f.setUnison(4);
    f.render(1);
    const SampleUnisonVoice& last = f.osc->unisonVoice(0);
    for (int i = 1; i < 4; ++i) {
        // Equal but for the detune of one sample's step.
        EXPECT_NEAR(f.osc->unisonVoice(i).region.position, last.region.position, 1e-4);
        EXPECT_EQ(f.osc->unisonVoice(i).region.direction, last.region.direction);
    }
}

TEST(SampleOsc, StereoSamplesKeepTheirChannelsApart)
{
    SampleOscFixture f;
    const std::vector<float> left = SampleOscFixture::sine(441.0, 44100.0, 20000);
    const std::vector<float> right(20000, 0.0f);
    ASSERT_TRUE(f.load(left, 44100.0, &right));
    f.setWarp(0, 1, 0.5, 0.2);  // low-pass: each channel through its own filter states
    f.start();
    std::vector<float> r;
    const std::vector<float> l = f.render(10000, &r);
    EXPECT_GT(*std::max_element(l.begin(), l.end()), 0.1f);
    EXPECT_EQ(*std::max_element(r.begin(), r.end()), 0.0f);
    EXPECT_EQ(*std::min_element(r.begin(), r.end()), 0.0f);
}

TEST(SampleOsc, BadValuesStaySilentAndInBounds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        int32_t param;
        double value;
    };
    const Case cases[] = {{OscState::kParamLoopStart, nan},
                          {SampleOsc::kParamLoopCrossfade, nan},
                          {SampleOsc::kParamLoopCrossfade, -3.0},
                          {OscState::kParamStart, 7.0},
                          {OscState::kParamEnd, -1.0},
                          {OscState::kParamOctave, 1e300},
                          {OscState::kParamFine, nan}};
    for (int frames : {1, 2, 300}) {
        for (const Case& c : cases) {
            SampleOscFixture f;
            ASSERT_TRUE(f.load(material(frames), 44100.0));
            f.setLoop(1, 0.9, 0.1, 1.0);
            f.set(c.param, c.value);
            f.start(90.0);
            for (float v : f.render(2000))
                ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 2.0f);
        }
    }
    // No sample: silence.
    SampleOscFixture none;
    none.start();
    for (float v : none.render(100))
        ASSERT_EQ(v, 0.0f);
}

// A glided note in another voice goes on where the source voice plays, looping in the same
// direction; after the sample was replaced it starts afresh on the new one.
TEST(SampleOsc, GlideStartContinuesTheSourceVoice)
{
    SampleOscFixture f;
    ASSERT_TRUE(f.load(material(), 44100.0));
    f.setLoop(3, 0.2, 0.4);
    f.start();
    f.render(30000);
    SampleOsc other(&f.module, &f.slotParams, nullptr);
    other.sampleParams().values = f.warps.data();
    other.setSampleRate(44100.0f);
    other.setNotePitch(SampleOscFixture::kMiddleC + 7.0, 0.0);
    other.continueFrom(*f.osc, 0.0f);
    const SampleUnisonVoice& from = f.osc->unisonVoice(0);
    EXPECT_EQ(other.unisonVoice(0).region.position, from.region.position);
    EXPECT_EQ(other.unisonVoice(0).region.direction, from.region.direction);
    ASSERT_TRUE(f.load(SampleOscFixture::sine(441.0, 44100.0, 30000), 44100.0));
    other.continueFrom(*f.osc, 0.0f);
    EXPECT_EQ(other.playedSample(), f.module.currentSample());
    EXPECT_NE(other.unisonVoice(0).region.position, from.region.position);
}

TEST(SampleOsc, ReplacedSampleRestartsTheNote)
{
    SampleOscFixture f;
    ASSERT_TRUE(f.load(material(), 44100.0));
    f.start();
    f.render(1000);
    const std::vector<float> next = SampleOscFixture::sine(441.0, 44100.0, 30000);
    ASSERT_TRUE(f.load(next, 44100.0));
    const std::vector<float> out = f.render(2000);
    EXPECT_EQ(f.osc->playedSample(), f.module.currentSample());
    EXPECT_LT(maxDifference(out, 16, next, 16, 1900), 0.003);
}

// Renders the loop modes to WAV files in the scratch folder, for listening and for sox's view of
// their levels.
TEST(SampleOsc, LoopRendersWriteAsWaveFiles)
{
    const auto folder = testsupport::scratchDir("norva_sample_osc_");
    for (int mode = 0; mode <= 4; ++mode) {
        SampleOscFixture f(2, 48000.0f);
        ASSERT_TRUE(f.load(material(), 44100.0));
        f.setLoop(mode, 0.25, 0.5, 0.2);
        f.start(7.0);
        std::vector<float> right;
        const std::vector<float> left = f.render(48000, &right);
        const std::string path = (folder / ("loop" + std::to_string(mode) + ".wav")).string();
        const float* channels[] = {left.data(), right.data()};
        ASSERT_EQ(mus_write(path, 96000, 2, kSampleFloat32LE, kHeaderRiff, channels, int64_t(left.size()),
                            nullptr, nullptr, 0),
                  0);
        // The loops join without steps beyond the material's own at this speed; the one-shot and
        // the tailed mode meet the material's hard end.
        if (mode >= 1 && mode <= 3) {
            EXPECT_LT(largestStep(left, 16, left.size()), 1.6 * largestStep(material(), 1, kFrames));
        }
        float peak = 0.0f;
        for (float v : left)
            peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.2f);
        EXPECT_LT(peak, 0.7f);
    }
}

#if defined(NORVA_READER_WIDE)
__attribute__((target("avx2,fma"))) float renderVoiceWide(SampleUnisonVoice& v, bool secondChannel)
{
    return secondChannel ? v.renderSecondChannel<false, true>(1.0f)
                         : v.renderSample<false, true>(1.0f, 0.0, 0.0);
}
#endif

// A unison voice read through the AVX2 kernel plays the baseline's samples within the rounding of
// its summation order, through a forward loop with its cross-fade (reads wrapping at the loop's
// bounds), both channels, and a step that changes the pyramid level and cross-fades it.
TEST(SampleOsc, WideVoicePlaysTheBaselineSamples)
{
#if defined(NORVA_READER_WIDE)
    if (detectedCpuPath() != CpuPath::Avx2)
        GTEST_SKIP() << "no AVX2";
    const std::vector<float> left = material(6000), right = material(6003);
    OctavePyramidBuilder builder;
    OctavePyramid leftPyramid, rightPyramid;
    ASSERT_TRUE(buildOctavePyramid(builder, leftPyramid, 6000, left.data(), false, 1.0f));
    ASSERT_TRUE(buildOctavePyramid(builder, rightPyramid, 6000, right.data(), false, 1.0f));
    const double size = double(leftPyramid.length(0));
    const auto voice = [&] {
        SampleUnisonVoice v;
        v.start(0.1, 0.0, 0.0, &leftPyramid, 6000.0 / size, 0.0, 1.0);
        v.readers[1].attach(&rightPyramid);
        v.stereo = true;
        v.region.setRegion(0.0, 1.0, false, SampleLoopRegion::kForward, 0.3, 0.5, 0.2, false, false, false);
        v.region.fresh = false;
        v.step = 1.37 / size;
        v.readers[0].selectLevel(float(v.step));
        v.readers[1].selectLevel(float(v.step));
        return v;
    };
    SampleUnisonVoice baseline = voice();
    SampleUnisonVoice wide = voice();
    double most = 0.0;
    int wraps = 0;
    for (int i = 0; i < 20000; ++i) {
        if (i == 12000)
            baseline.step = wide.step = 5.3 / size;
        const double before = baseline.region.position;
        for (const bool second : {false, true}) {
            const float b = second ? baseline.renderSecondChannel<false>(1.0f) : baseline.renderPlain();
            const float w = renderVoiceWide(wide, second);
            most = std::max(most, std::fabs(double(b) - double(w)));
        }
        wraps += baseline.region.position < before ? 1 : 0;
        ASSERT_EQ(wide.region.position, baseline.region.position) << i;
    }
    EXPECT_LT(most, 1e-6);
    EXPECT_GT(wraps, 10);
#else
    GTEST_SKIP() << "no AVX2 path on this architecture";
#endif
}

// The unison voices' plain sub-samples, read ahead side by side, are the samples the voices
// give one at a time, bit for bit, on the path this processor runs: mono and stereo, without a
// loop to the sample's end and through each loop mode's wraps and turns, reversed, with a loop
// cross-fade and a tailed loop (those read one at a time), across a change of speed and a
// note-off that ends the loop.
TEST(SampleOsc, ReadsMadeAheadPlayWhatEachVoicePlaysAlone)
{
    struct Case
    {
        const char* name;
        int loopMode;
        bool stereo;
        bool reverse;
        double crossfade;
    };
    const Case cases[] = {
        {"no loop", 0, false, false, 0.0}, {"no loop, stereo, reversed", 0, true, true, 0.0},
        {"forward", 1, true, false, 0.0},  {"forward, reversed", 1, false, true, 0.0},
        {"reverse", 2, true, false, 0.0},  {"ping-pong", 3, true, false, 0.0},
        {"tailed", 4, false, false, 0.0},  {"forward with a cross-fade", 1, true, false, 0.3},
    };
    // The path the readers chose when the first of them was made.
    const OctavePyramidReader first;
    const bool wide = OctavePyramidReader::path() == CpuPath::Avx2;
    const auto play = [wide](SampleUnisonVoice& v, bool second) {
#if defined(NORVA_READER_WIDE)
        if (wide)
            return renderVoiceWide(v, second);
#endif
        return second ? v.renderSecondChannelPlain() : v.renderPlain();
    };
    constexpr int kUnison = 3, kRenders = 30000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleOscFixture f(2);
        const std::vector<float> left = material(), right = material(kFrames + 5);
        ASSERT_TRUE(f.load(left, 44100.0, c.stereo ? &right : nullptr));
        f.setLoop(c.loopMode, 0.25, 0.3, c.crossfade);
        f.set(SampleOsc::kParamReverse, c.reverse ? 1.0 : 0.0);
        f.set(SampleOsc::kParamLoopEndsAtRelease, 1.0);
        f.setUnison(kUnison);
        f.start(7.0);
        f.render(1);
        std::vector<SampleUnisonVoice> alone;
        for (int i = 0; i < kUnison; ++i)
            alone.push_back(f.osc->unisonVoice(i));
        float l[2], r[2];
        for (int t = 0; t < kRenders; ++t) {
            if (t == kRenders / 2)
                f.set(SampleOsc::kParamScanRate, 0.7);
            if (t == 3 * kRenders / 4) {
                f.osc->release();
                for (SampleUnisonVoice& v : alone)
                    v.region.released = true;
            }
            f.osc->render(f.context, {l, r}, f.sources);
            if (t == kRenders / 2)
                for (int i = 0; i < kUnison; ++i)
                    alone[size_t(i)].step = f.osc->unisonVoice(i).step;
            for (int i = 0; i < kUnison; ++i) {
                const Oscillator::UnisonRecord& played = *f.osc->unisonState(i);
                for (int j = 0; j < 2; ++j) {
                    const float s1 = play(alone[size_t(i)], false);
                    const float s2 = c.stereo ? play(alone[size_t(i)], true) : s1;
                    ASSERT_EQ(played[size_t(j)], c.stereo ? 0.5f * (s1 + s2) : s1)
                        << "voice " << i << " at " << t << "." << j;
                }
            }
        }
        for (int i = 0; i < kUnison; ++i)
            EXPECT_EQ(f.osc->unisonVoice(i).region.position, alone[size_t(i)].region.position) << i;
    }
}

}  // namespace

// A sine loop of whole cycles with loud noise after its end, played transposed up at 48 kHz with
// two sub-samples: at every speed the wrap hears only the loop, whatever level of the pyramid the
// speed reads (the levels near the end would otherwise carry the noise beyond it).
TEST(SampleOsc, TransposedLoopsHearNothingBeyondTheirEnd)
{
    constexpr int kLoopStart = 16384, kLoopEnd = kLoopStart + 128 * 100;  // 128 cycles of 441 Hz
    std::vector<float> in = SampleOscFixture::sine(441.0, 44100.0, kFrames);
    uint32_t noise = 12345u;
    for (int t = kLoopEnd; t < kFrames; ++t) {
        noise = noise * 1664525u + 1013904223u;
        in[size_t(t)] = float(int32_t(noise >> 8) - (1 << 23)) / float(1 << 23);
    }
    for (const double semitones : {12.0, 18.0, 24.0, 30.0, 36.0}) {
        SampleOscFixture f(2, 48000.0f);
        ASSERT_TRUE(f.load(in, 44100.0));
        f.setLoop(1, double(kLoopStart) / kFrames, double(kLoopEnd) / kFrames);
        f.start(semitones);
        const std::vector<float> out = f.render(40000);
        const double cycles = 441.0 * std::exp2(semitones / 12.0) / 96000.0;
        const double db = testsupport::toneDepartureDb(out, 1024, out.size(), cycles);
        std::printf("loop +%g semitones: largest departure from the tone %.1f dB\n", semitones, db);
        EXPECT_LT(db, -60.0) << semitones;
    }
}
