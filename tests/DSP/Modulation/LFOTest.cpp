// The per-voice LFO: delay, envelope mode with and without a loopback point, directions, free
// running, sample and hold, the first-generation chaos rate and the shared step of its outputs.
#include "source/Core/Math/TransportState.h"
#include "source/DSP/Modulation/LFO.h"
#include "source/DSP/Modulation/LFOState.h"
#include "tests/support/SteppedLFO.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

// Drives one LFO sample by sample through a fixture and compares its phase and outputs with values
// worked out from the rate formula or read from the curve. Each test builds a fixture, which
// starts the LFO with a common set of normalised values, then changes what it needs. Changes made
// after the start wait until the next step reads them, so expectations on the increment come after
// a step. The last test feeds two equal LFOs, one in runs and one in single steps, and requires
// identical results. The enumerators index the LFO's value array and the bits of its change mask.
enum : int32_t
{
    kRate = 0,
    kSmooth = 1,
    kRise = 2,
    kDelay = 3,
    kPhase = 4,
    kMode = 5,
    kBeatSync = 6,
    kAnchored = 7,
    kType = 13,
    kDirection = 14,
    kSwing = 18,
};

// Normalised values, as the parameters take them: three choices spread evenly over 0..1.
constexpr double kFree = 0.0, kRetrig = 0.5, kEnvelope = 1.0;
constexpr double kForward = 0.0, kReverse = 0.5, kPingPong = 1.0;

// At rate 0.5 the increment is 6.25 / 48000, about 0.00013 of a cycle a sample. The start comes
// last in the constructor, after the common values are set.
struct LFOFixture : testsupport::SteppedLFO
{
    explicit LFOFixture(double mode, double direction = kForward, double type = 0.0)
    {
        set(kBeatSync, 0.0);
        set(kMode, mode);
        set(kDirection, direction);
        set(kType, type);
        set(kRate, 0.5);  // 100 * 0.5^4 / 48000 cycles a sample
        start();
    }
};

}  // namespace

// A delay of 0.5 lasts 96000 samples here, two seconds at 48 kHz. The loop covers 95999 of them,
// and the next step is the first to move the phase, by exactly one increment.
TEST(LFOTest, DelayHoldsTheStartValueThenRunsFromTheStartPhase)
{
    LFOFixture f(kRetrig);
    f.set(kDelay, 0.5);
    f.set(kPhase, 0.25);
    // Read from the curve being played, so the test doesn't depend on the curve's shape beyond its
    // not being flat at 0.25.
    const float held = LFOCurveData::valueAt(f.module.playback().curve, 0.25);
    for (int i = 0; i < 95999; ++i)
        ASSERT_EQ(f.step(), held) << i;
    f.step();
    EXPECT_NEAR(f.lfo.phase(), 0.25 + f.lfo.increment(), 1e-12);
    EXPECT_NE(f.lfo.output(0), held);
}

TEST(LFOTest, EnvelopeModeFinishesOrLoopsBack)
{
    LFOFixture once(kEnvelope);
    once.set(kRate, 0.9);
    int steps = 0;
    // Rate 0.9 gives 65.61 cycles a second, or 0.00137 a sample, so the end at 0.999 takes about
    // 731 steps. The limit only stops the loop if the end never comes.
    while (!once.lfo.finished() && steps < 48000) {
        once.step();
        ++steps;
    }
    ASSERT_TRUE(once.lfo.finished());
    EXPECT_DOUBLE_EQ(once.lfo.phase(), 0.999);
    const float last = once.lfo.output(0);
    EXPECT_NEAR(last, LFOCurveData::valueAt(once.module.playback().curve, 0.999), 1e-7);
    // A finished LFO keeps its last value when it is stepped further.
    once.step();
    EXPECT_EQ(once.lfo.output(0), last);

    LFOFixture looping(kEnvelope);
    looping.module.curve.loopbackPointNum = 1;  // the triangle's peak at x = 0.5
    // The loopback point was written to the module's own curve, so the playback curve is synced
    // before the LFO is retriggered.
    looping.module.syncPlaybackCurve();
    looping.set(kRate, 0.9);
    looping.lfo.retrigger();
    double previous = 0.0;
    bool wrapped = false;
    for (int i = 0; i < 20000 && !wrapped; ++i) {
        looping.step();
        const double phase = looping.lfo.phase();
        // The phase only falls when it jumps back. It lands at 0.5 plus whatever it ran past the
        // end, which is less than one increment.
        if (phase < previous) {
            wrapped = true;
            EXPECT_GE(phase, 0.5);
            EXPECT_LT(phase, 0.5 + looping.lfo.increment());
        }
        previous = phase;
    }
    EXPECT_TRUE(wrapped);
    EXPECT_FALSE(looping.lfo.finished());
}

TEST(LFOTest, PingPongFoldsAtBothEnds)
{
    LFOFixture f(kRetrig, kPingPong);
    f.set(kRate, 0.9);
    int folds = 0;
    double previous = 0.0;
    int direction = 1;
    for (int i = 0; i < 20000; ++i) {
        f.step();
        const double phase = f.lfo.phase();
        ASSERT_GE(phase, 0.0);
        ASSERT_LE(phase, 1.0);
        // A turn can show one sample late: with an increment of 0.00137, 0.9990 would fold to
        // 0.99963, still above the previous phase, and only the sample after it falls. The count
        // is unaffected.
        const int now = phase >= previous ? 1 : -1;
        if (i > 0 && now != direction) {
            ++folds;
            direction = now;
        }
        previous = phase;
    }
    EXPECT_GE(folds, 4);

    LFOFixture reverse(kRetrig, kReverse);
    reverse.step();
    // One backward step from 0 wraps to 1 minus the increment, about 0.99987.
    EXPECT_GT(reverse.lfo.phase(), 0.9);  // from phase 0 backwards through 1
}

// The phase comes from the transport's sample counter: 12345 * 6.25 / 48000 = 1.6074, whose
// fraction 0.6074 gains one increment in the first step. A start phase of 0.25 that was wrongly
// added would give about 0.857.
TEST(LFOTest, FreeModeIgnoresTheStartPhaseAtTheStart)
{
    LFOFixture f(kFree);
    f.set(kPhase, 0.25);
    f.transport.sampleCounter = 12345.0;
    f.step();
    const double expected = 12345.0 * f.lfo.increment();
    EXPECT_NEAR(f.lfo.phase(), expected - std::floor(expected) + f.lfo.increment(), 1e-9);
}

// Rate 0.8 is 40.96 cycles a second, about 1172 samples each, so the loop spans some 17 cycles.
// Held values change on few samples but by large amounts; glides change on many samples by small
// amounts.
TEST(LFOTest, SampleAndHoldStepsOrGlides)
{
    for (double smooth : {0.0, 1.0}) {
        SCOPED_TRACE(smooth);
        LFOFixture f(kRetrig, kForward, 1.0);
        f.set(kSmooth, smooth);
        f.set(kRate, 0.8);
        float previous = f.step();
        float largest = 0.0f;
        int changes = 0;
        for (int i = 0; i < 20000; ++i) {
            const float v = f.step();
            largest = std::max(largest, std::fabs(v - previous));
            changes += v != previous;
            previous = v;
        }
        if (smooth == 0.0) {
            EXPECT_GT(largest, 0.05f);  // steps
            EXPECT_LT(changes, 100);
        } else {
            EXPECT_LT(largest, 0.01f);  // raised-cosine glides
            EXPECT_GT(changes, 1000);
        }
    }
}

TEST(LFOTest, FirstGenerationChaosRateFollowsTheOldCurve)
{
    // The fixture's rate of 0.5 stays in the module as the unmodulated value, while the array
    // below supplies the modulated 0.6. The old curve bends the base first and then adds the
    // offset: 0.5^0.8 + 0.1 = 0.674, and its fifth power times 100 is about 13.9 cycles a second.
    // The newer one gives 100 * 0.6^4 = 12.96. Without modulation both give 6.25, so only a
    // modulated rate tells them apart.
    LFOFixture f(kRetrig, kForward, 0.5);  // Lorenz
    f.module.n1Compatibility = true;
    f.lfo.live().values = nullptr;
    double modulated[21];
    for (int i = 0; i < 21; ++i)
        modulated[i] = f.module.values[static_cast<size_t>(i)];
    modulated[kRate] = 0.6;
    // The LFO is handed a pointer, so the array has to outlive the steps below.
    f.lfo.live().values = modulated;
    f.lfo.live().changedMask = ~uint64_t{0};
    f.step();
    EXPECT_NEAR(f.lfo.increment(), 100.0 * std::pow(std::pow(0.5, 0.8) + 0.1, 5.0) / 48000.0, 1e-15);
    f.module.n1Compatibility = false;
    // Switching the behaviour isn't a value change, so the rate is marked to have the increment
    // worked out again.
    f.lfo.live().changedMask = uint64_t{1} << kRate;
    f.step();
    EXPECT_NEAR(f.lfo.increment(), 100.0 * std::pow(0.6, 4.0) / 48000.0, 1e-15);
}

// The matrix steps an LFO through the first output it reads in a sample and reads the other with a
// count of 0; every counted read steps, whatever the transport's counter says (the engine moves it
// once per block).
TEST(LFOTest, BothOutputsShareOneStep)
{
    LFOFixture f(kRetrig, kForward, 0.25);  // path
    f.lfo.source(0).process(1, &f.transport);
    const double phase = f.lfo.phase();
    f.lfo.source(1).process(0, &f.transport);
    EXPECT_EQ(f.lfo.phase(), phase);
    // Nothing in the transport changed since the first read, so the count of 1 alone causes this
    // step.
    f.lfo.source(1).process(1, &f.transport);
    EXPECT_NEAR(f.lfo.phase(), phase + f.lfo.increment(), 1e-12);
}

// A run steps as single steps do, bit for bit, through a one-shot ending mid-run, folds, smoothing,
// a rise, a phase following the swung position and the kinds without a phase; it takes nothing
// while a setting waits to be read or a delay runs.
TEST(LFOTest, ARunStepsAsSingleStepsDo)
{
    struct Case
    {
        double mode;
        double direction;
        double type;
        double smooth;
        bool synced;  // anchored to the swung position
        double rise;
    };
    for (const Case& c :
         {Case{kRetrig, kForward, 0.0, 0.0, false, 0.0}, Case{kEnvelope, kForward, 0.0, 0.0, false, 0.0},
          Case{kRetrig, kPingPong, 0.25, 0.6, false, 0.0}, Case{kRetrig, kReverse, 0.0, 0.3, false, 0.2},
          Case{kRetrig, kPingPong, 0.0, 0.0, true, 0.0}, Case{kRetrig, kForward, 0.5, 0.0, false, 0.0},
          Case{kRetrig, kForward, 1.0, 0.5, false, 0.0}}) {
        SCOPED_TRACE(testing::Message()
                     << c.mode << " " << c.direction << " " << c.type << " " << c.smooth << " " << c.synced);
        std::array<LFOFixture, 2> pair{LFOFixture(c.mode, c.direction, c.type),
                                       LFOFixture(c.mode, c.direction, c.type)};
        for (LFOFixture& f : pair) {
            f.set(kRate, c.synced ? 0.3 : 0.9);
            f.set(kSmooth, c.smooth);
            f.set(kRise, c.rise);
            f.set(kBeatSync, c.synced ? 1.0 : 0.0);
            f.set(kAnchored, c.synced ? 1.0 : 0.0);
            f.set(kSwing, c.synced ? 1.0 : 0.0);
            f.transport.tempo = 120.0;
            // One step reads the pending settings; a run would otherwise take nothing.
            f.step();
        }
        LFOFixture& run = pair[0];
        LFOFixture& single = pair[1];
        std::array<float, 64> out{};
        std::array<double, 64> positions{};
        std::array<double, 64> swung{};
        // 40 runs of 64 make 2560 samples. The one-shot at rate 0.9 ends after about 731, inside
        // the twelfth run, and later runs must still fill all 64 samples.
        for (int32_t r = 0; r < 40; ++r) {
            for (int32_t s = 0; s < 64; ++s) {
                positions[size_t(s)] = run.transport.position + (s + 1) * 0.001;
                // A small offset that varies with the position, so mixing up the straight and the
                // swung position would show in the output.
                swung[size_t(s)] = positions[size_t(s)] + 0.0004 * std::sin(positions[size_t(s)]);
            }
            run.transport.position = positions.back();
            // Either output, in turn (a curve's first one is read along its segments).
            const int32_t which = r % 2;
            ASSERT_EQ(run.lfo.processRun(which, {64, positions.data(), swung.data()}, out.data()), 64);
            for (int32_t s = 0; s < 64; ++s) {
                single.transport.position = positions[size_t(s)];
                single.transport.swungPosition = swung[size_t(s)];
                single.step();
                ASSERT_EQ(out[size_t(s)], single.lfo.output(which)) << r << " " << s;
            }
            // The state after a run must match too, including output 0 when the run filled output
            // 1.
            ASSERT_EQ(run.lfo.phase(), single.lfo.phase());
            ASSERT_EQ(run.lfo.output(0), single.lfo.output(0));
        }
        if (c.mode == kEnvelope) {
            EXPECT_TRUE(run.lfo.finished());
        }
    }

    LFOFixture waiting(kRetrig);
    waiting.step();
    waiting.set(kRate, 0.7);
    std::array<float, 8> out{};
    const std::array<double, 8> positions{};
    const RunPositions run{8, positions.data(), positions.data()};
    EXPECT_EQ(waiting.lfo.processRun(0, run, out.data()), 0);
    LFOFixture delayed(kRetrig);
    delayed.set(kDelay, 0.5);
    // This step reads the delay setting, so the refusal below comes from the running delay and not
    // from a waiting change.
    delayed.step();
    const double phase = delayed.lfo.phase();
    EXPECT_EQ(delayed.lfo.processRun(0, run, out.data()), 0);
    EXPECT_EQ(delayed.lfo.phase(), phase);
}
