// The reverb module and its engines' fixed figures: the dry path with Wet at 0, tails cut by a
// type change, the pre-delay, the resampled engines' start, the Vintage network's line lengths,
// the Nitrous coefficient and pattern choice, the Plate and Hall line figures and the shelves.
#include "ReverbTestSupport.h"

#include "source/DSP/Effects/ShelfFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

namespace {

using reverb_test::wetOnly;

// The module tests follow one path: wetOnly builds a full parameter vector for a reverb and type,
// settle runs the reverb until its smoothed controls have arrived, and render overwrites the two
// channel buffers with the output. What remains is compared with a copy of the input, with silence
// or with a second run. The other tests drive the pre-delay line, the engines and the shelf
// directly and read their lengths and coefficients. Each case builds its own object, so no state
// passes between cases, and the figures in samples assume 48 kHz unless a test sets another rate.
constexpr double kRate = effect_test::kRate;

// The largest absolute sample of both channels from index `from` on. The loop is bounded by the
// left channel, so the right one must be at least as long. A `from` at or past the end gives 0,
// which would satisfy an upper limit without checking anything.
float peakOf(const std::vector<float>& l, const std::vector<float>& r, size_t from = 0)
{
    float peak = 0.0f;
    for (size_t i = from; i < l.size(); ++i)
        peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
    return peak;
}

}  // namespace

TEST(VellReverb, WetZeroGivesTheInputTimesTheLevel)
{
    for (int32_t type = 0; type < VellReverb::kNumReverbTypes; ++type) {
        // The output gain is four times the level squared: 0.5 gives exactly 1, and 0.75 gives
        // 2.25, which tells the square law from a linear one.
        for (const double level : {0.5, 0.75}) {
            SCOPED_TRACE("type " + std::to_string(type) + " level " + std::to_string(level));
            VellReverb reverb(0);
            std::vector<double> params = wetOnly(reverb, type, {{VellReverb::kParamLevelOut, level}});
            // Wet is overwritten after wetOnly has built the vector, and before settle, so the wet
            // share has faded out by the time the output is compared.
            params[VellReverb::kParamWet] = 0.0;
            effect_test::settle(reverb, params, 24000);
            // Different seeds per side make a swapped or summed channel fail the comparison.
            const std::vector<float> inL = effect_test::noise(2400, 1), inR = effect_test::noise(2400, 2);
            std::vector<float> l = inL, r = inR;
            effect_test::render(reverb, l, r, params);
            // The mixer's float smoothers settle within about 1e-4 of their targets.
            const auto gain = static_cast<float>(4.0 * level * level);
            for (size_t i = 0; i < l.size(); ++i) {
                // The tolerance grows with the gain, because an error in a smoothed gain scales
                // the output: at 2.25 it is 4.5e-4.
                ASSERT_NEAR(l[i], inL[i] * gain, 2e-4f * gain) << i;
                ASSERT_NEAR(r[i], inR[i] * gain, 2e-4f * gain) << i;
            }
        }
    }
}

// Every type's lines start empty and a clear empties them again once they rang: silence in,
// silence out, before any sound and after a clear.
TEST(VellReverb, AFreshOrClearedReverbIsSilent)
{
    for (int32_t type = 0; type < VellReverb::kNumReverbTypes; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        VellReverb reverb(0);
        const std::vector<double> params = wetOnly(reverb, type);
        // There is no settle before this render, so the very first samples of a new reverb are
        // checked too.
        std::vector<float> l(4800, 0.0f), r(4800, 0.0f);
        effect_test::render(reverb, l, r, params);
        // (The plate's denormal guard leaves about 1e-19.)
        EXPECT_LT(peakOf(l, r), 1e-12f) << "fresh";
        l = effect_test::noise(48000, 3);
        r = effect_test::noise(48000, 4);
        effect_test::render(reverb, l, r, params);
        // Without this check the silence after the clear would prove nothing. Only the second half
        // of the noise is measured, which gives the longer lines time to answer.
        ASSERT_GT(peakOf(l, r, 24000), 1e-3f) << "the noise rings";
        reverb.clear();
        // A full second of silence goes in here, ten times the fresh check, so that content left
        // deep in a long line would have time to come out.
        l.assign(48000, 0.0f);
        r.assign(48000, 0.0f);
        effect_test::render(reverb, l, r, params);
        EXPECT_LT(peakOf(l, r), 1e-12f) << "cleared";
    }
}

TEST(VellReverb, ATypeChangeCutsTheTailForGood)
{
    struct Case
    {
        int32_t ringing, other;
    };
    for (const Case c :
         {Case{VellReverb::kHall, VellReverb::kPlate}, Case{VellReverb::kVintage, VellReverb::kAbyss},
          Case{VellReverb::kSpace, VellReverb::kHall}, Case{VellReverb::kPlate, VellReverb::kSpace}}) {
        SCOPED_TRACE("from " + std::to_string(c.ringing) + " to " + std::to_string(c.other));
        VellReverb reverb(0);
        std::vector<double> params = wetOnly(reverb, c.ringing, {{VellReverb::kParamSize, 0.8}});
        effect_test::settle(reverb, params);
        std::vector<float> l = effect_test::noise(9600, 5), r = effect_test::noise(9600, 6);
        // The second half of the input is silent, so the peak from sample 9000 on is taken 4,200
        // samples after the noise ended and can only be tail.
        std::fill(l.begin() + 4800, l.end(), 0.0f);
        std::fill(r.begin() + 4800, r.end(), 0.0f);
        effect_test::render(reverb, l, r, params);
        ASSERT_GT(peakOf(l, r, 9000), 1e-3f) << "the tail rings before the change";
        // The second step goes back to the first type. Its silence shows that the old tail was
        // dropped at the change and not merely kept aside while the other engine ran.
        for (const int32_t type : {c.other, c.ringing}) {
            // The type parameter is normalised, so the index is divided by 4: type 4 becomes 1.0.
            params[VellReverb::kParamType] = type / 4.0;
            std::vector<float> sl(4800, 0.0f), sr(4800, 0.0f);
            effect_test::render(reverb, sl, sr, params);
            EXPECT_LT(peakOf(sl, sr), 1e-9f) << "type " << type;
        }
    }
}

TEST(VellReverb, PreDelayTimesAndThePulseTheyDelay)
{
    struct Case
    {
        double time, sync, tempo, seconds;
    };
    const Case cases[] = {
        {0.5, 1.0, 120.0, 0.125},  // a sixteenth note
        {1.0, 1.0, 120.0, 2.5},    // six beats (3 s) held at the 2.5-s ring
        {1.0, 0.0, 120.0, 2.5},    // free: 2.5 t^5
        {0.5, 0.0, 90.0, 2.5 / 32.0}, {0.0, 0.0, 120.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("time " + std::to_string(c.time) + " sync " + std::to_string(c.sync));
        PreDelayLine line;
        line.setSampleRate(kRate);
        // Synced, a time of 0.5 at 120 BPM is a quarter of a 0.5 s beat, 6,000 samples. Free, 0.5
        // to the fifth power is 1/32, so 2.5 s shrinks to 3,750 samples whatever the tempo.
        line.setDelay(c.time, c.sync, c.tempo);
        EXPECT_NEAR(line.delaySamples(), c.seconds * kRate, 1e-6);
        // The ring keeps its full size for every delay: 2.5 s at 48 kHz is 120,000 samples, plus
        // one.
        EXPECT_EQ(line.ringLength(), 120001);
    }
    // A delay of d samples gives the pulse back d + 1 samples later (0: the previous input); a
    // fractional one shares it between two samples.
    for (const double d : {0.0, 1.0, 480.0, 2.5}) {
        SCOPED_TRACE(d);
        PreDelayLine line;
        line.setSampleRate(kRate);
        // This inverts the free law to get the knob for a wanted delay, the fifth root being the
        // power 0.2. For 480 samples: 0.01 s over 2.5 s is 0.004, whose fifth root is about 0.331.
        line.setDelay(std::pow(d / kRate / PreDelayLine::kMaxSeconds, 0.2), 0.0, 120.0);
        ASSERT_NEAR(line.delaySamples(), d, 1e-6);
        // 600 samples are enough because the highest index read below is 482, for the delay of
        // 480.
        std::vector<float> out(600);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = line.process(i == 0 ? 1.0f : 0.0f);
        const auto whole = static_cast<size_t>(d);
        const auto f = static_cast<float>(d - std::floor(d));
        // For 2.5 samples, whole is 2 and f is 0.5, so outputs 3 and 4 each carry half of the
        // pulse. For a whole delay f is 0 and the second output must be silent.
        EXPECT_NEAR(out[whole + 1], 1.0f - f, 1e-4f);
        EXPECT_NEAR(out[whole + 2], f, 1e-4f);
    }
    // The reverb's tail counts the pre-delay on top of its engine's route.
    VellReverb reverb(0);
    std::vector<double> params = wetOnly(reverb, VellReverb::kPlate);
    effect_test::settle(reverb, params, 64);
    // The tail is read before the same reverb gets its pre-delay, so the difference between the
    // two readings is the pre-delay alone: 3,750 samples.
    const int32_t bare = reverb.tailSamples(kRate);
    params = wetOnly(reverb, VellReverb::kPlate, {{VellReverb::kParamPreDelay, 0.5}});
    effect_test::settle(reverb, params, 64);
    EXPECT_EQ(reverb.tailSamples(kRate), bare + static_cast<int32_t>(2.5 / 32.0 * kRate));
}

// Every engine, at its default size and the largest, tells the truth about its tail: after a
// pulse, no stretch of silent output (at the rack's threshold) that is followed by sound lasts
// longer than the tail it reports, the first reflection's wait included.
TEST(VellReverb, TailCoversEverySilentStretchOfAnImpulseResponse)
{
    for (int32_t type = 0; type < VellReverb::kNumReverbTypes; ++type) {
        // A size of -1 is a marker that keeps the value wetOnly chose; only values from 0 up are
        // written to the parameter.
        for (const double size : {-1.0, 1.0}) {
            SCOPED_TRACE("type " + std::to_string(type) + " size " + std::to_string(size));
            VellReverb reverb(0);
            std::vector<double> params = wetOnly(reverb, type);
            if (size >= 0.0)
                params[VellReverb::kParamSize] = size;
            const auto samples = static_cast<int32_t>(4.0 * kRate);
            effect_test::settle(reverb, params, 4096);
            std::vector<float> l(static_cast<size_t>(samples), 0.0f), r = l;
            l[0] = r[0] = 0.5f;
            effect_test::render(reverb, l, r, params);
            // A run is counted only when a sound ends it. The wait before the first reflection
            // therefore counts, while the silence after the last audible sample does not.
            int32_t longest = 0, run = 0;
            for (size_t i = 0; i < l.size(); ++i) {
                // Sound on either channel ends the run, so a stretch is silent only when both
                // sides are.
                if (std::fabs(l[i]) > 5.8e-8f || std::fabs(r[i]) > 5.8e-8f) {
                    longest = std::max(longest, run);
                    run = 0;
                } else {
                    ++run;
                }
            }
            std::printf("type %d size %.2f: tail %d, longest silent stretch %d\n", type,
                        params[VellReverb::kParamSize], reverb.tailSamples(kRate), longest);
            EXPECT_LE(longest, reverb.tailSamples(kRate));
        }
    }
}

TEST(VellReverb, PlateIgnoresTheDecayKnob)
{
    std::vector<float> outputs[2];
    for (int32_t run = 0; run < 2; ++run) {
        VellReverb reverb(0);
        // The two runs differ in this knob alone, set to its two ends; type, noise seeds and
        // settling time are the same.
        const std::vector<double> params =
            wetOnly(reverb, VellReverb::kPlate, {{VellReverb::kParamDelay, run == 0 ? 0.0 : 1.0}});
        effect_test::settle(reverb, params, 4800);
        std::vector<float> l = effect_test::noise(9600, 7), r = effect_test::noise(9600, 8);
        effect_test::render(reverb, l, r, params);
        outputs[run] = l;
        outputs[run].insert(outputs[run].end(), r.begin(), r.end());
    }
    // The comparison is exact, with no tolerance, so even a tiny influence of the knob on either
    // channel fails.
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(VellReverb, ResampledEnginesPassTheInputUntilTheirMarginsFill)
{
    struct Case
    {
        int32_t type;
        double rate;
        // Space runs at once at 44.1 kHz but passes its input at 48 kHz; Vintage passes its input
        // at both 48 and 32 kHz.
        bool passes;  // false: the engine runs at once (silence from empty lines)
    };
    for (const Case c :
         {Case{VellReverb::kSpace, 48000.0, true}, Case{VellReverb::kVintage, 48000.0, true},
          Case{VellReverb::kSpace, 44100.0, false}, Case{VellReverb::kVintage, 32000.0, true}}) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " at " + std::to_string(c.rate));
        VellReverb reverb(0);
        const std::vector<double> params = wetOnly(reverb, c.type);
        // Settling first lets the smoothed gains reach their targets. The clear that follows takes
        // the engine back to its start, so the noise below meets empty margins with steady gains.
        effect_test::settle(reverb, params, 48000, c.rate);
        reverb.clear();
        const std::vector<float> inL = effect_test::noise(400, 9), inR = effect_test::noise(400, 10);
        std::vector<float> l = inL, r = inR;
        FXProcessContext context;
        context.sampleRate = c.rate;
        effect_test::render(reverb, l, r, params, context);
        // Wet only: the wet signal of sample i is the engine's output for the pre-delayed
        // (one sample late) input.
        for (size_t i = 1; i < static_cast<size_t>(BandlimitedResampler::kMargin); ++i) {
            // Space gets the mean of both channels, so while it passes its input both outputs
            // carry the same signal; Vintage keeps left and right apart.
            const bool mono = c.type == VellReverb::kSpace;
            const float expectL = !c.passes ? 0.0f : mono ? 0.5f * (inL[i - 1] + inR[i - 1]) : inL[i - 1];
            const float expectR = !c.passes ? 0.0f : mono ? 0.5f * (inL[i - 1] + inR[i - 1]) : inR[i - 1];
            ASSERT_NEAR(l[i], expectL, 2e-4f) << i;
            ASSERT_NEAR(r[i], expectR, 2e-4f) << i;
        }
        // Then the engine answers.
        float difference = 0.0f;
        // One clear deviation from the delayed input is enough here: it shows that the
        // pass-through has ended.
        for (size_t i = 300; i < l.size(); ++i)
            difference = std::max(difference, std::fabs(l[i] - inL[i - 1]));
        EXPECT_GT(difference, 1e-3f);
    }
}

TEST(VintagePlate, ScalesSetTheLineLengths)
{
    struct Case
    {
        double scale;
        std::array<int32_t, 6> tank;
        std::array<int32_t, 4> input;
        double firstTap;
    };
    // The first tap follows the scale exactly: 133 at 0.5 means 266 at 1, hence 239.4 at 0.9. It
    // may be fractional and falls to 0, whereas the line lengths are whole and stop at 12.
    const Case cases[] = {
        {0.5, {4452, 1799, 3719, 4216, 2655, 3162}, {141, 106, 378, 276}, 133.0},
        {0.0, {12, 12, 12, 12, 12, 12}, {12, 12, 12, 12}, 0.0},
        {0.9, {8014, 3239, 6695, 7589, 4779, 5692}, {254, 191, 681, 497}, 239.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        VintagePlate network;
        VintagePlate::Settings settings;
        settings.tankScale = settings.inputScale = c.scale;
        network.setSettings(settings);
        double l, r;
        // The network runs on silence before its figures are read, so they are those of a network
        // in use and depend on the settings alone.
        for (int32_t i = 0; i < 200; ++i)
            network.process(0.0, 0.0, l, r);
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_EQ(network.tankLength(i), c.tank[static_cast<size_t>(i)]) << i;
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(network.inputDiffuserLength(i), c.input[static_cast<size_t>(i)]) << i;
        EXPECT_NEAR(network.tap(0), c.firstTap, 1e-3);
    }
}

TEST(NitrousEngine, CoefficientTargetsAndPatterns)
{
    struct Coefficient
    {
        double diffusion, target;
    };
    // The target changes sign at zero: a diffusion of 0 gives 0.91, and one just below it already
    // gives -0.86. The case of -1e-3 pins that jump.
    for (const Coefficient c : {Coefficient{0.0, 0.91}, Coefficient{1.0, 0.98}, Coefficient{-1.0, -0.96},
                                Coefficient{-1e-3, -0.86}})
        EXPECT_NEAR(NitrousEngine::coefficientTargetFor(c.diffusion), c.target, 1e-6) << c.diffusion;

    // Mode knob 1.0 is mode 4 (4 taps in the output chains, 8 in the input chain); with no
    // modulation depth every delay settles on its base delay.
    VellReverb reverb(0);
    const std::vector<double> params =
        wetOnly(reverb, VellReverb::kAbyss, {{VellReverb::kParamMode, 1.0}, {VellReverb::kParamWidth, 0.0}});
    // One second of running is needed because the delays and the coefficient move to their targets
    // gradually; the delays are then compared without a tolerance.
    effect_test::settle(reverb, params, 48000);
    const int32_t counts[3] = {4, 4, 8};
    for (int32_t c = 0; c < 3; ++c) {
        const DiffusionChain& chain = reverb.nitrous().chain(c);
        ASSERT_EQ(chain.count(), counts[c]) << c;
        for (int32_t i = 0; i < chain.count(); ++i) {
            EXPECT_GT(chain.baseDelay(i), 0.0);
            EXPECT_EQ(chain.delay(i), chain.baseDelay(i)) << c << " " << i;
        }
    }
    EXPECT_NEAR(reverb.nitrous().chain(0).coefficient(), NitrousEngine::coefficientTargetFor(0.4), 1e-9);
}

TEST(PlateEngine, PrimeLinesAt44100)
{
    PlateEngine plate;
    plate.setSampleRate(44100.0);
    // Each length is a prime number, and the two channels differ at every index.
    const int32_t combs[2][5] = {{1889, 2003, 2141, 2269, 2437}, {1879, 2011, 2131, 2281, 2417}};
    const int32_t allpasses[2][6] = {{509, 541, 577, 613, 653, 701}, {541, 569, 607, 643, 691, 733}};
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t k = 0; k < PlateEngine::kCombs; ++k)
            EXPECT_EQ(plate.comb(c, k).length(), combs[c][k]) << c << " " << k;
        for (int32_t j = 0; j < PlateEngine::kAllpasses; ++j)
            EXPECT_EQ(plate.allpass(c, j).length(), allpasses[c][j]) << c << " " << j;
    }
    EXPECT_EQ(plate.inputAllpass().length(), 661);
    // Size 0: no comb feedback, the combs read at 0.395 (N - 2) + 1 (left).
    plate.setControls(0.0, 0.0, 0.0, 0.0, 1.0);
    EXPECT_EQ(plate.combFeedback(), 0.0f);
    // The first left comb has 1,889 samples, so N - 2 is 1,887; 0.395 of that plus 1 is 746.365,
    // and the read distance is 746.
    EXPECT_EQ(plate.comb(0, 0).distance, static_cast<int32_t>(std::floor(0.395f * 1887.0f + 1.0f)));
}

TEST(HallEngine, DelayTimesFollowTheSize)
{
    HallEngine hall;
    hall.setDelayTimes(0.35);
    // The last four times are the first four scaled by about 0.891: 45.82 becomes 40.82 and 108.97
    // becomes 97.08.
    const double expected[8] = {45.82, 57.72, 72.73, 108.97, 40.82, 51.43, 64.79, 97.08};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_NEAR(hall.targetTimes()[static_cast<size_t>(i)], expected[i], 0.01) << i;
    hall.setSampleRate(96000.0);
    // The allpass length must grow with the sample rate: at 96 kHz it has to hold at least about
    // 100,700 samples. This is a lower limit, so a longer line passes.
    EXPECT_GE(hall.allpassLength(), static_cast<int32_t>(96000 * 1.049));
}

TEST(ShelfFilter, ShelvesCutUpTo24Decibels)
{
    struct Case
    {
        bool low;
        double knob, hz, decibels, tolerance;
    };
    // The cut follows the square of the knob: half way gives a quarter of 24 dB, which is 6 dB.
    // Each shelf is also measured far on its other side, where the level must stay near 0 dB.
    const Case cases[] = {
        {true, 1.0, 20.0, -24.0, 1.5},    {true, 1.0, 8000.0, 0.0, 0.5},     {true, 0.5, 20.0, -6.0, 1.0},
        {true, 0.0, 20.0, 0.0, 0.01},     {false, 1.0, 18000.0, -24.0, 2.0}, {false, 1.0, 100.0, 0.0, 0.5},
        {false, 0.0, 18000.0, 0.0, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.low ? "low " : "high ") + std::to_string(c.knob) + " at " +
                     std::to_string(c.hz));
        const ShelfFilter::Coefficients k = c.low ? ShelfFilter::Coefficients::lowShelf(c.knob, kRate)
                                                  : ShelfFilter::Coefficients::highShelf(c.knob, kRate);
        ShelfFilter f;
        const std::vector<float> in = effect_test::sine(c.hz, 96000);
        double inEnergy = 0.0, outEnergy = 0.0;
        for (size_t i = 0; i < in.size(); ++i) {
            // The coefficients are handed in with every sample; the filter object itself carries
            // the signal's history, so each case needs a new one.
            const float y = f.process(in[i], k);
            // The first 48,000 samples are left out, so the filter's starting transient does not
            // colour the level.
            if (i >= 48000) {
                inEnergy += static_cast<double>(in[i]) * in[i];
                outEnergy += static_cast<double>(y) * y;
            }
        }
        // Energies are squared amplitudes, hence the factor 10 and not 20: a cut of 24 dB leaves
        // about 0.004 of the energy.
        EXPECT_NEAR(10.0 * std::log10(outEnergy / inEnergy), c.decibels, c.tolerance);
    }
}
