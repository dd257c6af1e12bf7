/*
 * Checks a noise oscillator and its random generator by writing parameter values into the
 * fixture's slot and type arrays, rendering blocks and comparing the output with exact draws,
 * statistics, band levels or the source sample. Two derived fixtures prepare the usual cases: one
 * picks a generated noise type at full width, the other loads a sample and plays it one frame per
 * output sample. The playback step is computed inside a render, so tests write parameters first
 * and read the step afterwards. Gliding values, the play position and the generators carry over
 * from one render to the next, so the order of calls within a test matters; no oscillator is
 * shared between tests.
 */
#include "DirectOscFixture.h"

#include "source/DSP/Oscillators/FastNoiseRandom.h"
#include "source/Modules/Wavetable/NoiseOscState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr double kRate = 44100.0;

struct Stats
{
    double mean = 0.0;
    double rms = 0.0;
    float peak = 0.0f;
};

// Needs a non-empty x, since both averages divide by its size. A NaN sample turns mean and rms
// into NaN but leaves peak as it was, because std::max keeps its first argument when the
// comparison is false.
Stats stats(const std::vector<float>& x)
{
    Stats s;
    for (float v : x) {
        s.mean += v;
        s.rms += double(v) * v;
        s.peak = std::max(s.peak, std::abs(v));
    }
    s.mean /= double(x.size());
    s.rms = std::sqrt(s.rms / double(x.size()));
    return s;
}

// Gives the middle of the type's fifth of the 0..1 range, away from the edges where rounding could
// pick a neighbour: enum value 1 gives 1.5 / 5 = 0.3, inside 0.2..0.4.
double typeValue(NoiseOsc::NoiseType t)
{
    return (double(t) + 0.5) / 5.0;
}

// A noise fixture playing type t at full width, colour c.
struct Noise : NoiseFixture
{
    Noise(NoiseOsc::NoiseType t, double colour, int factor = 1) : NoiseFixture(factor)
    {
        type[NoiseOscState::kParamNoiseType] = typeValue(t);
        type[NoiseOscState::kParamColor] = colour;
        // For generated noise this parameter acts as the width: at 1 each channel carries its own
        // generator, at 0 both carry the same mix.
        type[NoiseOscState::kParamInitialPhase] = 1.0;
    }
};

// The last value stays one step short of scale, so a frame's value is its index over n:
// ramp(4000)[3500] is 0.875.
std::vector<float> ramp(int n, float scale = 1.0f)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[size_t(i)] = scale * float(i) / float(n);
    return x;
}

}  // namespace

TEST(FastNoiseRandom, SeedGivesTheKnownStateAndSequence)
{
    FastNoiseRandom a, b;
    a.seed(NoiseOsc::kLeftSeed);
    EXPECT_EQ(a.s0, 0xacb6feffcc7c6554ull);
    EXPECT_EQ(a.s1, 0x60604ed02e2a9925ull);
    EXPECT_EQ(a.s2, 0x390f973f0586a92cull);
    EXPECT_EQ(a.pinkCounter, 1u);
    EXPECT_FLOAT_EQ(a.next(), 0.9666454195976257f);
    EXPECT_FLOAT_EQ(a.next(), 0.3682350516319275f);
    EXPECT_FLOAT_EQ(a.next(), 0.8689784407615662f);

    // The same seed again gives the same sequence, pink stage included.
    a.seed(7);
    b.seed(7);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(a.nextPink(), b.nextPink());
    // The 1000 pink draws have filled the rows and their sum. Seeding has to clear them too, or
    // the next pink sequence would depend on what was drawn before.
    a.seed(7);
    EXPECT_EQ(a.pinkSum, 0.0f);
    EXPECT_EQ(a.pinkRows[0], 0.0f);
}

TEST(NoiseOsc, ConstructionSeedsTwoDifferentGenerators)
{
    NoiseFixture f;
    FastNoiseRandom left, right;
    left.seed(NoiseOsc::kLeftSeed);
    left.next();  // the one draw discarded at construction
    right.seed(NoiseOsc::kRightSeed);
    // These are copies, so drawing from them does not advance the oscillator's own generators.
    FastNoiseRandom a = f.osc->generator(0), b = f.osc->generator(1);
    int equal = 0;
    for (int i = 0; i < 256; ++i) {
        const float x = a.next(), y = b.next();
        ASSERT_EQ(x, left.next());
        ASSERT_EQ(y, right.next());
        equal += x == y;
    }
    // One chance match among 256 pairs is tolerated; two channels fed by the same sequence would
    // match 256 times.
    EXPECT_LT(equal, 2);
}

// A type's lower edge belongs to that type, so 0.2 is already white. Values outside 0..1 are held
// at the first or last type, 1.0 stays in the last fifth instead of opening a sixth, and NaN
// counts as the first type.
TEST(NoiseOsc, TypeValuesSelectTheTypes)
{
    const std::pair<double, NoiseOsc::NoiseType> cases[] = {
        {0.0, NoiseOsc::kSample},  {0.19, NoiseOsc::kSample}, {0.2, NoiseOsc::kWhite},
        {0.4, NoiseOsc::kPink},    {0.6, NoiseOsc::kBrown},   {0.79, NoiseOsc::kBrown},
        {0.8, NoiseOsc::kGeiger},  {1.0, NoiseOsc::kGeiger},  {std::nan(""), NoiseOsc::kSample},
        {-3.0, NoiseOsc::kSample}, {7.0, NoiseOsc::kGeiger},
    };
    for (const auto& [value, type] : cases)
        EXPECT_EQ(NoiseOsc::typeOf(value), type) << value;
}

TEST(NoiseOsc, SetSampleRateCountsRateAndFactorChanges)
{
    NoiseFixture f(1, 48000.0f);  // the fixture's first call reported both
    NoiseOsc& osc = *f.osc;
    EXPECT_DOUBLE_EQ(osc.trackedStepScale(), 8192.0 / 48000.0);
    EXPECT_DOUBLE_EQ(osc.freeStepScale(), 44100.0 / 48000.0);
    // The flag has to be cleared first, or the check after the unchanged call below could not tell
    // an old report from a new one.
    osc.updateRate();  // consumes the flag
    ASSERT_FALSE(osc.rateChanged());
    EXPECT_EQ(osc.setSampleRate(48000.0f), 0);
    EXPECT_FALSE(osc.rateChanged());
    f.module.oversamplingFactor = 2;
    // The result counts which of the two inputs changed: 96 kHz with factor 2 changes both and
    // gives 2, while 44.1 kHz with the factor still at 2 gives 1.
    EXPECT_EQ(osc.setSampleRate(96000.0f), 2);
    EXPECT_TRUE(osc.rateChanged());
    // The free step counts 44.1 kHz frames per rendered sample, so the factor divides it as well:
    // 44100 / 192000 is about 0.23.
    EXPECT_DOUBLE_EQ(osc.freeStepScale(), 44100.0 / (2.0 * 96000.0));
    EXPECT_EQ(osc.renderFactor(), 2);
    EXPECT_EQ(osc.setSampleRate(44100.0f), 1);

    SubFixture s(1, 48000.0f);
    EXPECT_DOUBLE_EQ(s.osc->samplePeriod(), 1.0 / 48000.0);
    EXPECT_EQ(s.osc->setSampleRate(48000.0f), 0);
    s.module.oversamplingFactor = 2;
    EXPECT_EQ(s.osc->setSampleRate(44100.0f), 2);
    EXPECT_DOUBLE_EQ(s.osc->samplePeriod(), 1.0 / 88200.0);
}

TEST(NoiseOsc, WhiteAtFullWidthUnfilteredIsTheGeneratorsOutput)
{
    Noise f(NoiseOsc::kWhite, 0.5);
    // Copied before the render, so the copies replay the draws that the render is about to
    // consume.
    FastNoiseRandom a = f.osc->generator(0), b = f.osc->generator(1);
    std::vector<float> right;
    const std::vector<float> left = f.render(1 << 17, &right);
    for (size_t i = 0; i < 64; ++i) {
        ASSERT_EQ(left[i], a.next());
        ASSERT_EQ(right[i], b.next());
    }
    const Stats s = stats(left);
    // The mean of 131072 uniform values scatters by about 0.577 / 362 = 0.0016, so 0.01 leaves
    // roughly six times that.
    EXPECT_NEAR(s.mean, 0.0, 0.01);
    // A uniform value in -1..1 has an rms of 1 / sqrt(3), about 0.577; the tolerance is one
    // percent of it.
    EXPECT_NEAR(s.rms, 1.0 / std::sqrt(3.0), 0.01 / std::sqrt(3.0));
    EXPECT_LE(s.peak, 1.0f);
}

TEST(NoiseOsc, WidthMixesTheTwoGenerators)
{
    Noise f(NoiseOsc::kWhite, 0.5);
    f.type[NoiseOscState::kParamInitialPhase] = 0.0;  // no width: both channels the same mix
    std::vector<float> right;
    const std::vector<float> left = f.render(4096, &right);
    EXPECT_EQ(left, right);
    // An even average of two independent sources has sqrt(0.5) of the rms of one: 0.707 * 0.577 is
    // about 0.408. Two identical sources would keep 0.577.
    EXPECT_NEAR(stats(left).rms, std::sqrt(0.5) / std::sqrt(3.0), 0.02);
}

TEST(NoiseOsc, ColourFiltersWhiteNoise)
{
    // Level at a frequency relative to the level at a reference frequency in the pass band.
    struct Case
    {
        double colour;
        double passband;
        double hz;
        double expectedDb;
        double toleranceDb;
    };
    const Case cases[] = {
        {0.25, 60.0, 469.0, -3.0, 1.0},    // low-pass: -3 dB at 10 e^3.848 Hz
        {0.25, 60.0, 1876.0, -24.0, 2.0},  // two octaves above: 12 dB per octave
        {0.75, 8000.0, 469.0, -3.0, 1.0},  // high-pass at the same cut-off
        {0.5, 100.0, 10000.0, 0.0, 1.0},   // pass-through
    };
    for (const Case& c : cases) {
        // Starts unfiltered: the coefficient then glides to the colour's cut-off.
        Noise f(NoiseOsc::kWhite, 0.5);
        f.render(1000);
        f.type[NoiseOscState::kParamColor] = c.colour;
        f.render(1000);
        const std::vector<float> x = f.render(1 << 18);
        // White noise has the same level at each frequency, so dividing by a band the filter
        // passes leaves just the filter's own attenuation, whatever the overall level is.
        const double db = 10.0 * std::log10(bandPower(x, kRate, c.hz) / bandPower(x, kRate, c.passband));
        EXPECT_NEAR(db, c.expectedDb, c.toleranceDb) << "colour " << c.colour << " at " << c.hz << " Hz";
    }
}

TEST(NoiseOsc, PinkFallsThreeDecibelsPerOctaveAndBrownStaysBounded)
{
    Noise pink(NoiseOsc::kPink, 0.5);
    const std::vector<float> x = pink.render(1 << 18);
    // Least-squares slope of level (dB) over octaves from 100 Hz to 10 kHz.
    std::vector<double> octaves, levels;
    // Doubling from 100 Hz ends at 6400 Hz, as 12800 is past the limit. That makes seven points at
    // octaves 0 to 6.
    for (double hz = 100.0; hz <= 10000.0; hz *= 2.0) {
        octaves.push_back(std::log2(hz / 100.0));
        levels.push_back(10.0 * std::log10(bandPower(x, kRate, hz, 4096, 4)));
    }
    const double n = double(octaves.size());
    const double mx = std::accumulate(octaves.begin(), octaves.end(), 0.0) / n;
    const double my = std::accumulate(levels.begin(), levels.end(), 0.0) / n;
    double sxy = 0.0, sxx = 0.0;
    for (size_t i = 0; i < octaves.size(); ++i) {
        sxy += (octaves[i] - mx) * (levels[i] - my);
        sxx += (octaves[i] - mx) * (octaves[i] - mx);
    }
    // The x axis is in octaves, so the slope reads directly as dB per octave. Power that falls as
    // 1/f halves with each octave, which is -3.01 dB.
    EXPECT_NEAR(sxy / sxx, -3.0, 0.5);
    EXPECT_LE(stats(x).peak, 1.0f);

    Noise brown(NoiseOsc::kBrown, 0.5);
    const Stats b = stats(brown.render(1 << 18));
    EXPECT_LE(b.peak, 0.5f);
    // A silent output would pass the peak limit above, so the rms needs a lower bound as well.
    EXPECT_GT(b.rms, 0.05);
}

TEST(NoiseOsc, GeigerClicksAreSparseAndOfOneHeight)
{
    for (const double colour : {0.0, 0.5, 1.0}) {
        Noise f(NoiseOsc::kGeiger, colour);
        const std::vector<float> x = f.render(1 << 17);
        // Both the height and the rate of the clicks come from q, which runs from 0.05 at colour 0
        // to 0.55 at colour 1. Rare clicks are tall, about 4.45, and frequent ones low, about
        // 1.54.
        const double q = colour * 0.5 + 0.05;
        const auto height = float(8.0 - std::pow(q, 0.25) * 7.5);
        int clicks = 0;
        for (float v : x) {
            ASSERT_TRUE(v == 0.0f || std::abs(std::abs(v) - height) < 1e-6f) << v;
            clicks += v != 0.0f;
        }
        // Each sample clicks with probability q^4, so 131072 samples give about 0.8, 1062 and
        // 11994 clicks for the three colours. Such a count scatters by about its square root; the
        // added 2 keeps the limit usable where less than one click is expected.
        const double expected = q * q * q * q * double(x.size());
        EXPECT_NEAR(clicks, expected, 5.0 * std::sqrt(expected) + 2.0) << colour;
    }
}

TEST(NoiseOsc, LevelPanFollowsVolumePanAndGain)
{
    NoiseFixture f;
    NoiseOsc& osc = *f.osc;
    struct Case
    {
        double volume, pan;
        float gain;
        float left, right;
    };
    const Case cases[] = {
        {1.0, 0.5, 1.0f, 0.6039729f, 0.6039729f},
        {1.0, 0.0, 1.0f, 1.0f, 0.0f},
        {0.5, 1.0, 2.0f, 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        f.slot[OscState::kParamVolume] = c.volume;
        f.slot[OscState::kParamPan] = c.pan;
        // Puts the gains on their targets at once. Without it the second case would still be
        // gliding away from the first, as the step after the loop shows.
        osc.resetLevelPan();
        float l[2] = {1.0f, 1.0f}, r[2] = {1.0f, 1.0f};
        osc.applyLevelPan(2, c.gain, l, r);
        EXPECT_FLOAT_EQ(l[1], c.left);
        EXPECT_FLOAT_EQ(r[1], c.right);
    }
    // Afterwards the gains glide to a new target instead of jumping.
    f.slot[OscState::kParamPan] = 0.5;
    float l[1] = {1.0f}, r[1] = {1.0f};
    osc.applyLevelPan(1, 1.0f, l, r);
    EXPECT_LT(r[0], 0.5f);
    EXPECT_GT(r[0], 0.0f);
    // A disabled slot is left alone.
    f.slot[OscState::kParamEnable] = 0.0;
    l[0] = r[0] = 1.0f;
    osc.applyLevelPan(1, 1.0f, l, r);
    EXPECT_EQ(l[0], 1.0f);
}

TEST(NoiseOsc, DisabledOrEmptySlotRendersSilence)
{
    NoiseFixture f;  // type Sample without a sample
    EXPECT_EQ(stats(f.render(256)).peak, 0.0f);
    // Switches to a type that needs no sample, so that the silence checked next can come from the
    // disabled slot alone.
    f.type[NoiseOscState::kParamNoiseType] = typeValue(NoiseOsc::kWhite);
    f.slot[OscState::kParamEnable] = 0.0;
    EXPECT_EQ(stats(f.render(256)).peak, 0.0f);
}

// Sample playback: a ramp (or a 441 Hz sine) as the noise sample, untracked at colour 0.5 and
// fine 0.5 so that one output sample advances one frame. Values come back through the
// interpolation kernel, whose gain at whole samples is 0.3 % above one.
struct SampleNoise : NoiseFixture
{
    NoiseOscState& state = *module.noise();

    explicit SampleNoise(const std::vector<float>& left, const std::vector<float>* right = nullptr,
                         int64_t loop = 0)
    {
        type[NoiseOscState::kParamNoiseType] = 0.0;
        type[NoiseOscState::kParamRandomPhase] = 0.0;
        type[NoiseOscState::kParamInitialPhase] = 0.0;
        type[NoiseOscState::kParamFine] = 0.5;
        slot[OscState::kParamPitchTrack] = 0.0;
        load(left, right, loop);
        // Has to follow the load, because the start position is a fraction of the loaded sample's
        // length. With phase and random amount at 0 it is frame 0.
        osc->randomizeStartPhase(0);
    }
    // A method of its own because ASSERT_TRUE returns from its function, which a constructor does
    // not allow; a failed load therefore ends this call and not the test. The frame count is taken
    // from left, so right must be at least as long.
    void load(const std::vector<float>& left, const std::vector<float>* right = nullptr, int64_t loop = 0)
    {
        const float* channels[2] = {left.data(), right != nullptr ? right->data() : nullptr};
        ASSERT_TRUE(state.setSampleData(right != nullptr ? 2 : 1, int64_t(left.size()), channels, loop, 0, 0,
                                        "test", false));
    }
};

// Half amplitude. The number of cycles should be whole if the sample is to loop without a jump at
// the wrap.
std::vector<float> sine(int n, double cycles)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[size_t(i)] = float(0.5 * std::sin(2.0 * M_PI * cycles * i / n));
    return x;
}

TEST(NoiseOsc, SamplePlaysAtItsRateAndLoops)
{
    const std::vector<float> source = sine(4000, 40.0);  // 441 Hz at 44.1 kHz
    SampleNoise f(source);
    EXPECT_DOUBLE_EQ(f.osc->playbackStep(), 0.0);  // computed on the first render
    const std::vector<float> x = f.render(12000);
    EXPECT_NEAR(f.osc->playbackStep(), 1.0, 1e-12);
    // The sine's period is 100 frames, so a stride of 97 meets it at a different phase each time.
    for (size_t i = 100; i < 3900; i += 97)
        ASSERT_NEAR(x[i], source[i], 2e-3) << i;
    // It loops from the start: the sine continues through the wrap.
    for (size_t i = 4100; i < 7900; i += 97)
        ASSERT_NEAR(x[i], source[i - 4000], 2e-3) << i;
    // At one frame per output sample, 12000 samples are exactly three passes of 4000 frames.
    EXPECT_NEAR(f.osc->position(), 12000 - 3 * 4000, 1e-9);
}

TEST(NoiseOsc, PlaybackRatesOfThePitchControls)
{
    // Untracked: colour and fine give octaves; tracked: the voice's pitch value moves it too.
    struct Case
    {
        double colour, fine;
        bool tracked;
        double notePitch;
        double octaves;
    };
    // Note 60 gives 30 / 12 = 2.5 octaves, and note 72 one octave more. The two extreme notes in
    // the table below show the limits on either side.
    const double tracked60 = (64.0 + 60.0 - 94.0) / 12.0;
    const Case cases[] = {
        {0.5, 0.5, false, 0.0, 0.0},
        {0.25, 0.5, false, 0.0, -8.0},
        {0.75, 1.0, false, 0.0, 2.05},
        {1.0, 1.0, false, 0.0, 4.05},
        {0.5, 0.5, true, 60.0, tracked60},
        {0.5, 0.5, true, 72.0, tracked60 + 1.0},
        {0.5, 0.5, true, -1000.0, NoiseOsc::kLowestTrackedPitch},
        {1.0, 1.0, true, 1000.0, 8.0},
    };
    for (const Case& c : cases) {
        SampleNoise f(sine(1000, 1.0));
        f.type[NoiseOscState::kParamColor] = c.colour;
        f.type[NoiseOscState::kParamFine] = c.fine;
        f.slot[OscState::kParamPitchTrack] = c.tracked ? 1.0 : 0.0;
        f.osc->setNotePitch(c.notePitch);
        f.render(1);
        EXPECT_NEAR(f.osc->liveValue(), c.octaves, 1e-9);
        // A tracked step counts from 8192 frames per second instead of one frame per sample: for
        // note 60 it is 2^2.5 * 8192 / 44100, about 1.05.
        const double scale = c.tracked ? 8192.0 / kRate : 1.0;
        // The step spans many octaves, so the tolerance grows with it instead of being one fixed
        // amount.
        EXPECT_NEAR(f.osc->playbackStep(), std::exp2(c.octaves) * scale, 1e-9 * std::exp2(c.octaves));
    }
}

TEST(NoiseOsc, OneShotEndsSilentAndRestarts)
{
    SampleNoise f(std::vector<float>(3000, 0.5f));
    f.type[NoiseOscState::kParamOneShot] = 1.0;
    const std::vector<float> x = f.render(8000);
    EXPECT_TRUE(f.osc->oneShotFinished());
    EXPECT_NEAR(x[1500], 0.5f, 3e-3f);
    for (size_t i = 3000; i < x.size(); ++i)
        ASSERT_EQ(x[i], 0.0f) << i;
    f.osc->restartOneShot();
    // The first pass left the position at the end of the sample; this call moves it back to frame
    // 0.
    f.osc->randomizeStartPhase(0);
    EXPECT_NEAR(f.render(2000)[1000], 0.5f, 3e-3f);
}

TEST(NoiseOsc, StartPhaseFromPhaseAndItsRandomAmount)
{
    SampleNoise f(std::vector<float>(1000, 0.25f));
    f.type[NoiseOscState::kParamInitialPhase] = 0.25;
    // The 64-bit value is read as a fraction of 2^64, so 2^63 means 0.5.
    f.osc->randomizeStartPhase(uint64_t(1) << 63);  // random 0.5, amount 0
    EXPECT_DOUBLE_EQ(f.osc->position(), 250.0);
    f.type[NoiseOscState::kParamRandomPhase] = 0.5;  // amount squared: 0.25
    f.osc->randomizeStartPhase(uint64_t(1) << 63);
    // 0.5 * 0.25 + 0.25 = 0.375 of the sample, frame 375.
    EXPECT_DOUBLE_EQ(f.osc->position(), 1000.0 * (0.5 * 0.25 + 0.25));
    f.type[NoiseOscState::kParamRandomPhase] = 1.0;
    f.type[NoiseOscState::kParamInitialPhase] = 1.0;
    f.osc->randomizeStartPhase(~uint64_t(0));  // held one step before the end
    EXPECT_DOUBLE_EQ(f.osc->position(), 999.0);
}

TEST(NoiseOsc, PhaseOffsetChangesGlideThePosition)
{
    SampleNoise f(ramp(1000));
    f.render(10);
    const double before = f.osc->position();
    f.type[NoiseOscState::kParamInitialPhase] = 0.5;
    f.render(1);
    // The plain advance of one frame is taken off, so just the share of the glide is left. A jump
    // to the new offset would show as 500 frames.
    const double moved = f.osc->position() - before - 1.0;
    EXPECT_GT(moved, 0.0);
    EXPECT_LT(moved, 0.01 * 1000.0);
    f.render(20000);
    // The offset arrived: the position is half a sample length ahead of plain playback.
    const double d = f.osc->position() - (before + 20001.0 + 500.0);
    // The position wraps at 1000 while the expected value does not, so whole sample lengths are
    // removed. Starting from frame 10, the expected 20511 meets position 511: d is -20000 and the
    // remainder 0.
    EXPECT_NEAR(d - 1000.0 * std::round(d / 1000.0), 0.0, 1e-3);
}

TEST(NoiseOsc, StereoSamplesUseBothChannelsAndMonoSamplesOne)
{
    const std::vector<float> a(2000, 0.5f), b(2000, -0.25f);
    SampleNoise stereo(a, &b);
    std::vector<float> right;
    std::vector<float> left = stereo.render(1000, &right);
    EXPECT_NEAR(left[500], 0.5f, 3e-3f);
    EXPECT_NEAR(right[500], -0.25f, 3e-3f);
    SampleNoise mono(a);
    left = mono.render(1000, &right);
    EXPECT_EQ(left, right);
}

TEST(NoiseOsc, LoopPointWrapsInsideTheSample)
{
    // Loop from frame 3000 of 4000: after the first pass it plays frames 3000..3999 again.
    SampleNoise f(ramp(4000), nullptr, 3000);
    const std::vector<float> x = f.render(6000);
    // Output 4500 is 500 frames into the second pass, hence frame 3500 with 0.875. A loop from
    // frame 0 would read 0.125 here.
    EXPECT_NEAR(x[4500], float(3500) / 4000.0f, 4e-3f);
    EXPECT_NEAR(x[5500], float(3500) / 4000.0f, 4e-3f);
    EXPECT_GE(f.osc->position(), 3000.0);
    EXPECT_LT(f.osc->position(), 4000.0);
}

TEST(NoiseOsc, ReplacedSampleIsBoundAgainBeforeItIsRead)
{
    // Short and long samples replace each other between blocks while playing; tiny samples and a
    // huge step stay inside the sample (ASan reports a read of freed or outside memory).
    SampleNoise f(sine(50000, 100.0));
    f.type[NoiseOscState::kParamColor] = 1.0;
    f.type[NoiseOscState::kParamFine] = 1.0;  // the highest untracked rate
    // At 4.05 octaves the step is about 16.6 frames, so this leaves the position near frame 49700,
    // far outside the one-frame sample loaded next.
    f.render(3000);
    const std::vector<std::vector<float>> samples = {std::vector<float>(1, 0.5f), std::vector<float>(2, 0.5f),
                                                     sine(300, 3.0), sine(70000, 10.0)};
    for (const auto& s : samples) {
        f.load(s);
        const Stats out = stats(f.render(2000));
        EXPECT_LE(out.peak, 1.5f);
        EXPECT_GE(f.osc->position(), 0.0);
        EXPECT_LT(f.osc->position(), double(s.size()));
    }
    f.load(std::vector<float>(4000, 0.25f));
    f.type[NoiseOscState::kParamColor] = 0.5;
    f.type[NoiseOscState::kParamFine] = 0.5;
    f.osc->randomizeStartPhase(0);
    EXPECT_NEAR(f.render(100)[50], 0.25f, 2e-3f);
}

TEST(NoiseOsc, DisplayVoicePublishesThePlayPosition)
{
    SampleNoise f(ramp(1000));
    NoiseOscState::DisplayInfo& info = f.state.displayInfo();
    // A value no position can have, so an unwanted write would be noticed.
    info.playPosition.store(-1.0);
    f.render(100);
    EXPECT_EQ(info.playPosition.load(), -1.0);  // not the display voice
    f.state.displayOwner = f.osc.get();
    f.render(150);
    // 250 frames have been played in total, and the position is published as a fraction of the
    // 1000 frames.
    EXPECT_NEAR(info.playPosition.load(), 0.25, 1e-9);
}

TEST(NoiseOsc, BadParameterValuesStayQuietAndFinite)
{
    for (const NoiseOsc::NoiseType t :
         {NoiseOsc::kSample, NoiseOsc::kWhite, NoiseOsc::kPink, NoiseOsc::kBrown, NoiseOsc::kGeiger}) {
        SampleNoise f(sine(5000, 5.0));
        for (double& v : f.type)
            v = std::nan("");
        for (int k = 1; k < 10; ++k)
            f.slot[size_t(k)] = std::nan("");
        // The type is put back after the NaN fill, because a NaN type selects Sample and the loop
        // would test that one type five times.
        f.type[NoiseOscState::kParamNoiseType] = typeValue(t);
        f.osc->setNotePitch(std::nan(""));
        std::vector<float> right;
        std::vector<float> left = f.render(4096, &right);
        f.osc->applyLevelPan(4096, 1.0f, left.data(), right.data());
        for (float v : left)
            ASSERT_TRUE(std::isfinite(v)) << t;
        // The bound is the ceiling of the geiger click height, 8 - 7.5 * q^0.25. The finite check
        // comes first, since the peak passes over NaN.
        EXPECT_LE(stats(left).peak, 8.0f);
    }
}

TEST(NoiseOsc, SampleLoopGivesTheSameSamplesOnBothPaths)
{
    SampleNoise a(sine(5000, 37.0)), b(sine(5000, 37.0));
    a.osc->setCpuPath(CpuPath::Baseline);
    b.osc->setCpuPath(detectedCpuPath());
    // At colour 0.5 the reads fall on whole frames; another colour brings the interpolation
    // between frames into the comparison.
    a.type[NoiseOscState::kParamColor] = b.type[NoiseOscState::kParamColor] = 0.7;
    const std::vector<float> x = a.render(20000), y = b.render(20000);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(x[i], y[i], 1e-5f) << i;
}
