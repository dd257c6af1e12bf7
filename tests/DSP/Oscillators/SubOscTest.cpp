/*
 * Drives a SubOsc through SubFixture and checks its pitch, shapes, phase, level and pan, and its
 * handling of out-of-range input. Normalised values go into the fixture's slot and type arrays,
 * markStart begins the voice, and render returns samples to compare with figures worked out here.
 * State carries over between calls on one fixture: phase, gains and pan continue from the previous
 * render or applyLevelPan, so the order and the lengths of calls are part of the expected numbers.
 */
#include "DirectOscFixture.h"

#include "source/Modules/Wavetable/SubOscState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Signed pitch distance: 1200 per octave, positive when a is the higher. It makes one tolerance
// mean the same at 16 Hz and at 4 kHz.
double cents(double a, double b)
{
    return 1200.0 * std::log2(a / b);
}

// Frequency from the rising zero crossings of a rendered signal (first and last crossing).
double measuredFrequency(const std::vector<float>& x, double rate)
{
    int count = 0;
    double firstAt = 0.0, lastAt = 0.0;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            // Places the crossing between two samples by a straight line. With -0.25 followed by
            // 0.75 the term is -0.25 / -1.0 = 0.25, a quarter of a sample after i - 1.
            const double at = double(i - 1) + double(x[i - 1]) / double(x[i - 1] - x[i]);
            if (count == 0)
                firstAt = at;
            lastAt = at;
            ++count;
        }
    // N crossings enclose N - 1 whole cycles. With a single crossing firstAt equals lastAt and the
    // division would be 0 / 0, so fewer than two gives 0.
    return count > 1 ? (count - 1) * rate / (lastAt - firstAt) : 0.0;
}

}  // namespace

TEST(SubOsc, PitchOfTheOctaveCoarseAndFineControls)
{
    struct Case
    {
        double octave, coarse, fine;
        bool tracked;
        double notePitch;
        double hz;
    };
    // kUntrackedPitch is a log2 of Hz; untracked rows are built from it.
    const double middleC = std::exp2(SubOsc::kUntrackedPitch);
    // An octave value of 4/9 is neutral and each ninth is one octave: 5/9 doubles 440 to 880, and
    // 8/9 gives four octaves, a factor of 16. The last ninth adds nothing, so 1.0 expects the same
    // as 8/9. Coarse moves an octave per 3/32 here, and fine at 1.0 adds a semitone. Tracked rows
    // give the note pitch in semitones above 1 Hz, hence 12 * log2(440).
    const Case cases[] = {
        {4.0 / 9.0, 0.5, 0.5, false, 0.0, 261.6},
        {1.0, 0.5, 0.5, false, 0.0, middleC * 16.0},
        {8.0 / 9.0, 0.5, 0.5, false, 0.0, middleC * 16.0},
        {0.0, 0.5, 0.5, false, 0.0, middleC / 16.0},
        {4.0 / 9.0, 0.5, 1.0, false, 0.0, middleC * std::exp2(1.0 / 12.0)},
        {4.0 / 9.0, 0.5 + 3.0 / 32.0, 0.5, false, 0.0, middleC * 2.0},
        {1.0, 1.0, 1.0, false, 0.0, 18000.0},  // held at the top
        {0.0, 0.0, 0.0, false, 0.0, 2.13333333},
        {4.0 / 9.0, 0.5, 0.5, true, 12.0 * std::log2(440.0), 440.0},
        {5.0 / 9.0, 0.5, 0.5, true, 12.0 * std::log2(440.0), 880.0},
    };
    for (const Case& c : cases) {
        SubFixture f;
        f.slot[OscState::kParamOctave] = c.octave;
        f.slot[OscState::kParamCoarsePit] = c.coarse;
        f.slot[OscState::kParamFine] = c.fine;
        f.slot[OscState::kParamPitchTrack] = c.tracked ? 1.0 : 0.0;
        f.osc->setNotePitch(c.notePitch);
        f.osc->markStart();
        const std::vector<float> x = f.render(44100);
        EXPECT_NEAR(cents(f.osc->frequency(), c.hz), 0.0, 1.0)
            << c.octave << " " << c.coarse << " " << c.fine;
        // Measures the audio itself, not just the reported frequency. The limits leave out 18 kHz,
        // where a cycle has under three samples and a straight line places crossings poorly, and
        // the lowest rows, which fit few cycles into this one second.
        if (c.hz > 20.0 && c.hz < 5000.0) {
            EXPECT_NEAR(cents(measuredFrequency(x, 44100.0), c.hz), 0.0, 1.0) << c.octave;
        }
        // Away from both ends of the range the live value is the log2 of the frequency; the rows
        // at 2.13 Hz and 18 kHz are left out.
        if (c.hz > 2.2 && c.hz < 18000.0) {
            EXPECT_NEAR(f.osc->liveValue(), std::log2(f.osc->frequency()), 1e-9);
        }
    }
}

TEST(SubOsc, ShapesAreReadFromTheStateTables)
{
    // At a low pitch the band-limited read follows the shape's cycle; each shape number differs.
    std::vector<std::vector<float>> outputs;
    for (int shape = 0; shape < SubOscState::kNumShapes; ++shape) {
        SubFixture f;
        f.slot[OscState::kParamOctave] = 0.0;  // 16 Hz
        // Index 5 lands on the normalised maximum, so neighbouring shapes are 0.2 apart.
        f.type[SubOscState::kParamShape] = shape / 5.0;
        f.osc->markStart();
        const std::vector<float> x = f.render(2048);
        const float* table = f.module.sub()->shapeTable(shape);
        // In cycles per sample: about 16.35 / 44100 = 0.00037, so 2048 samples cover roughly three
        // quarters of one cycle.
        const double cyclePerSample = f.osc->increment();
        for (int i = 64; i < 2048; i += 61) {
            const double phase = std::fmod(i * cyclePerSample, 1.0);
            const float expected = table[int(phase * SubOscState::kShapeLength)];
            ASSERT_NEAR(x[size_t(i)], expected, 0.05f) << "shape " << shape << " at " << i;
        }
        // Compared with all earlier shapes, so every pair is checked once; one differing sample is
        // enough.
        for (const auto& other : outputs)
            EXPECT_NE(other, x);
        outputs.push_back(x);
    }
}

TEST(SubOsc, StartPhaseAndOffsetSmoothing)
{
    SubFixture f;
    f.type[SubOscState::kParamInitialPhase] = 0.25;
    f.osc->markStart();
    f.render(1);
    // The first offset after markStart applies at once, without a glide, and phase() already
    // points past the rendered sample.
    EXPECT_NEAR(f.osc->phase(), 0.25 + f.osc->increment(), 1e-12);
    // A new offset glides: a small part of the way per call, the rest after the snap distance.
    f.type[SubOscState::kParamInitialPhase] = 0.75;
    const double before = f.osc->phase();
    f.render(1);
    // The target moved from 0.25 to 0.75, so one call adds kOffsetSmoothing of that 0.5 on top of
    // the normal increment.
    EXPECT_NEAR(f.osc->phase() - before - f.osc->increment(), 0.5 * SubOsc::kOffsetSmoothing, 1e-12);
    f.render(60000);
    // 60002 counts all samples since markStart, 1 + 1 + 60000; it must follow any change to the
    // render lengths above.
    const double expected = std::fmod(0.75 + 60002 * f.osc->increment(), 1.0);
    EXPECT_NEAR(f.osc->phase(), expected, 1e-6);
}

TEST(SubOsc, ContiguousPhaseCarriesOverToTheNextVoice)
{
    SubFixture f;
    f.type[SubOscState::kParamContiguousPhase] = 1.0;
    f.osc->markStart();
    f.render(12345);
    const double phase = f.osc->phase();
    f.osc->storePhase();
    // The shared phase is an integer count of kPhaseUnit steps per cycle, rounded down.
    EXPECT_EQ(f.module.sub()->sharedPhase(), int64_t(phase * double(SubOscState::kPhaseUnit)));
    // The next voice's sub on the same slot starts where this one stopped.
    SubOsc next(&f.module);
    // The second voice borrows f's parameter arrays, so f must outlive it.
    next.slotParams().values = f.slot.data();
    next.typeParams().values = f.type.data();
    next.setSampleRate(44100.0f);
    next.markStart();
    float l[1], r[1];
    next.renderBlock(l, r, 1);
    // One rendered sample adds one increment, which may pass the end of the cycle, hence the fmod.
    // The tight tolerance also needs kPhaseUnit to be fine enough for the rounding in the store.
    EXPECT_NEAR(next.phase(), std::fmod(phase + next.increment(), 1.0), 1e-12);
    // Without contiguous phase nothing is stored.
    f.type[SubOscState::kParamContiguousPhase] = 0.0;
    f.render(100);
    f.osc->storePhase();
    // Still compared with the old phase: the 100 samples moved the oscillator on, so a store would
    // show.
    EXPECT_EQ(f.module.sub()->sharedPhase(), int64_t(phase * double(SubOscState::kPhaseUnit)));
}

TEST(SubOsc, LevelPanLawAndVolumeLaw)
{
    SubFixture f;
    float l[4000], r[4000];
    // Buffers of ones make each output sample equal to the gain applied to it; 4000 samples let
    // the gains settle before the last one is read.
    std::fill(l, l + 4000, 1.0f);
    std::fill(r, r + 4000, 1.0f);
    f.osc->setPan(0.5f);
    f.osc->applyLevelPan(4000, 1.0f, l, r);
    EXPECT_NEAR(l[3999], 0.6039729f, 1e-5f);
    EXPECT_NEAR(r[3999], 0.6039729f, 1e-5f);
    EXPECT_LT(l[0], 0.1f);  // the gains fade in
    // Volume 0.5: squared normally, linear in first-generation mode.
    for (const bool firstGeneration : {false, true}) {
        f.module.firstGeneration = firstGeneration;
        f.slot[OscState::kParamVolume] = 0.5;
        std::fill(l, l + 4000, 1.0f);
        std::fill(r, r + 4000, 1.0f);
        f.osc->applyLevelPan(4000, 2.0f, l, r);
        // Level 2 times volume 0.5 gives 1.0 when linear; squared it is 2 * 0.25 = 0.5.
        EXPECT_NEAR(l[3999], 0.6039729f * (firstGeneration ? 1.0f : 0.5f), 1e-5f);
    }
    // The pan glides a hundredth of the way per sample.
    f.module.firstGeneration = false;
    f.slot[OscState::kParamPan] = 1.0;
    f.osc->applyLevelPan(1, 1.0f, l, r);
    // One sample from 0.5 towards 1.0 gives 0.5 + 0.01 * 0.5 = 0.505.
    EXPECT_NEAR(f.osc->pan(), 0.505f, 1e-6f);
    std::fill(l, l + 4000, 1.0f);
    std::fill(r, r + 4000, 1.0f);
    f.osc->applyLevelPan(4000, 1.0f, l, r);
    // An exact comparison: the glide has to land on its target, not just come close.
    EXPECT_EQ(f.osc->pan(), 1.0f);
    // Volume is still 0.5, so hard right leaves 0.5 squared times level 1, and the left side is
    // silent.
    EXPECT_NEAR(r[3999], 0.25f, 1e-5f);
    EXPECT_NEAR(l[3999], 0.0f, 1e-5f);
}

TEST(SubOsc, DisabledSlotKeepsThePhaseStartButRendersNothing)
{
    SubFixture f;
    f.slot[OscState::kParamEnable] = 0.0;
    f.type[SubOscState::kParamInitialPhase] = 0.5;
    f.osc->markStart();
    const std::vector<float> x = f.render(100);
    EXPECT_EQ(*std::max_element(x.begin(), x.end()), 0.0f);
    // The start offset is taken up, but 100 samples do not advance the phase.
    EXPECT_DOUBLE_EQ(f.osc->phase(), 0.5);
    float l[1] = {1.0f}, r[1] = {1.0f};
    f.osc->applyLevelPan(1, 1.0f, l, r);
    // The buffer is left as it was; an enabled slot would have begun its fade-in here.
    EXPECT_EQ(l[0], 1.0f);
}

TEST(SubOsc, BadValuesStayFiniteAndBothPathsAgree)
{
    SubFixture a, b;
    // Both fixtures get identical input, so a difference in output can come only from the CPU
    // path.
    for (auto* f : {&a, &b}) {
        f->type[SubOscState::kParamShape] = 7.0;
        f->type[SubOscState::kParamWrapPhase] = 1.0;
        f->type[SubOscState::kParamInitialPhase] = 2.75;  // unclamped with wrap: its fraction
        f->slot[OscState::kParamPitchTrack] = 1.0;
        f->osc->setNotePitch(1e9);
        f->osc->markStart();
    }
    a.osc->setCpuPath(CpuPath::Baseline);
    b.osc->setCpuPath(detectedCpuPath());
    const std::vector<float> x = a.render(5000), y = b.render(5000);
    // A pitch of 1e9 is held at the highest frequency instead of overflowing exp2 to infinity.
    EXPECT_DOUBLE_EQ(a.osc->frequency(), SubOsc::kHighestFrequency);
    for (size_t i = 0; i < x.size(); ++i) {
        ASSERT_TRUE(std::isfinite(x[i]));
        // The paths may round differently, so samples are compared within a tolerance.
        ASSERT_NEAR(x[i], y[i], 1e-5f) << i;
    }
    // NaN fails every ordered comparison and can slip through a plain clamp, so it is tried
    // separately from the huge pitch.
    a.osc->setNotePitch(std::nan(""));
    a.render(10);
    EXPECT_TRUE(std::isfinite(a.osc->frequency()));
}
