// The voice's pitch side: glide values and steps with the key and velocity tables, the pitch
// hand-over of the five slots, MTS-ESP retuning and the realignment of LFO anchors.
#include "tests/support/BinaryTempHome.h"

#include "platform/MtsEsp.h"
#include "tests/DSP/FakeMtsMaster.h"
#include "tests/DSP/Engine/NoteTestSupport.h"
#include "source/Core/Math/CurveShapeTable.h"
#include "source/DSP/Modulation/LFO.h"
#include "source/DSP/Modulation/VoiceModSources.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/NoiseOsc.h"
#include "source/DSP/Oscillators/SubOsc.h"
#include "source/DSP/Voices/Voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vst3;

namespace {

using notetest::setPlain;

// Slot targets and glide origins are stored as a note number minus this bias, so note 69 is held
// as -61. Expected glide values have to be shifted the same way before they are compared.
constexpr double kBias = 130.0;

// Hz of a pitch value on the main objects' scale ((value + 61) / 12 = log2 Hz).
double hertz(double value)
{
    // 440 Hz is 12 * log2(440) = 105.376 semitones above 1 Hz, so it is held as 44.376 on this
    // scale. Adding 12 to the value doubles the result.
    return std::exp2((value + 61.0) / 12.0);
}

class VoicePitchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // adopt takes over the reference that new created, so dropping dsp releases the processor.
        // The voice pointer below is borrowed from it and is valid only while dsp lives.
        dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
        voice = &dsp->voice(0);
        voice->setRates(48000.0, 1, 440.0);
        // The note and the slot targets agree on 69 with a 440 Hz reference, so expected pitches
        // can be written as plain ratios to 440.
        voice->note.note = 69;
        for (int32_t k = 0; k < Voice::kNumSlots; ++k)
            voice->glideTarget[static_cast<size_t>(k)] = 69.0 - kBias;
    }

    // Takes note numbers and stores them biased. Position is the progress from 0 at the origin to
    // 1 at the target. The gliding flag and the slot's bit in glideMask have to be set together,
    // because the end of a glide is expected to clear both.
    void startGlide(int32_t k, double from, double to, double position, double rate = 0.1)
    {
        voice->glideTarget[static_cast<size_t>(k)] = to - kBias;
        voice->glide[static_cast<size_t>(k)] = {true, rate, position, from - kBias};
        voice->glideMask |= 1u << k;
    }

    IPtr<NorvaDSP> dsp;
    Voice* voice = nullptr;
};

TEST_F(VoicePitchTest, GlideValuesRunFromOriginToTargetAlongTheCurve)
{
    struct Case
    {
        // Curves -1, 256 and 300 are all expected to give the straight line; row 40 is read from
        // the shape table.
        int32_t curve;
        double position;
        double expected;  // semitones; < 0 reads the curve table
    };
    const int32_t row = 40;
    // The table is read at the progress still to go and yields the share of the distance left. At
    // position 0.25 that is 0.75, so the index is 0.75 * 2047 + 0.5 = 1535.75, cut to 1535, and
    // the value is target + (origin - target) * shaped.
    const double shaped = CurveShapeTable::instance().value(row, static_cast<int>(0.75 * 2047.0 + 0.5));
    const Case cases[] = {
        {-1, 0.5, 66.0},  // linear: the mean
        {256, 0.5, 66.0}, {300, 0.5, 66.0},
        {-1, 0.0, 60.0},                    // the origin at progress 0
        {row, 0.0, 60.0}, {-1, 1.0, 72.0},  // the target at 1
        {row, 1.0, 72.0}, {row, 0.25, 72.0 + (60.0 - 72.0) * shaped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "curve " << c.curve << " at " << c.position);
        startGlide(0, 60.0, 72.0, c.position);
        EXPECT_NEAR(voice->glideValue(0, c.curve), c.expected - kBias, 1e-4);
    }
}

TEST_F(VoicePitchTest, GlideStepsEndAtOneAndLookUpTheKeyAndVelocityTables)
{
    // Squares make interpolation visible: halfway between entries 60 and 61 a linear blend gives
    // 3660.5, while squaring 60.5 would give 3660.25. The offset of 1000 shows up a lookup in the
    // wrong table.
    Voice::CurveTable keys{};
    Voice::CurveTable velocities{};
    for (size_t i = 0; i < keys.size(); ++i) {
        keys[i] = static_cast<double>(i * i);
        velocities[i] = 1000.0 + static_cast<double>(i * i);
    }
    // A rate of 0.25 from position 0 needs four steps, so the second one stands at 0.5 and the
    // fourth at exactly 1.
    startGlide(0, 60.0, 72.0, 0.0, 0.25);
    voice->noteCurveGlides = true;
    voice->velocityCurveGlides = true;
    voice->glideStartNote = 60.0;
    voice->glideTargetNote = 61.0;
    voice->glideStartVelocity = 0.0;
    voice->glideTargetVelocity = 1.0;

    Voice::GlideStep step = voice->stepGlide(0, keys, velocities, -1);
    EXPECT_DOUBLE_EQ(voice->glide[0].position, 0.25);
    step = voice->stepGlide(0, keys, velocities, -1);
    ASSERT_TRUE(step.note);
    ASSERT_TRUE(step.velocity);
    EXPECT_DOUBLE_EQ(step.noteValue, (3600.0 + 3721.0) / 2.0);  // 60.5 between two entries
    // Velocity runs from 0 to 1 and is scaled by 127 for the lookup. Halfway gives 63.5, so
    // entries 63 and 64 are averaged: 1000 + (3969 + 4096) / 2 = 5032.5.
    EXPECT_DOUBLE_EQ(step.velocityValue, 1000.0 + (63.0 * 63.0 + 64.0 * 64.0) / 2.0);
    EXPECT_TRUE(voice->glide[0].gliding);
    voice->stepGlide(0, keys, velocities, -1);
    step = voice->stepGlide(0, keys, velocities, -1);
    EXPECT_DOUBLE_EQ(voice->glide[0].position, 1.0);
    EXPECT_FALSE(voice->glide[0].gliding);
    // The mask bit has to fall together with the gliding flag, or the slot would still be marked
    // as moving after it has arrived.
    EXPECT_EQ(voice->glideMask & 1u, 0u);
    EXPECT_DOUBLE_EQ(step.noteValue, 3721.0);
    EXPECT_DOUBLE_EQ(step.velocityValue, 1000.0 + 127.0 * 127.0);  // 127 is read as it is

    // Other slots step their own glide and produce no table values.
    startGlide(4, 48.0, 60.0, 0.5, 0.6);
    // The step passes the end, 0.5 + 0.6 = 1.1, and still finishes the glide. Both curve switches
    // are still on here, so the missing table values are due to the slot alone.
    step = voice->stepGlide(4, keys, velocities, -1);
    EXPECT_FALSE(step.note || step.velocity);
    EXPECT_FALSE(voice->glide[4].gliding);
    voice->glideStartNote = 127.0;
    voice->glideTargetNote = 127.0;
    startGlide(0, 60.0, 72.0, 0.0, 0.1);
    // With both ends at 127 any progress lands on that index, so the lookup must return entry 127
    // itself, 16129, in the middle of a glide too.
    EXPECT_DOUBLE_EQ(voice->stepGlide(0, keys, velocities, -1).noteValue, 127.0 * 127.0);
}

TEST_F(VoicePitchTest, PitchValuesOfAKnownNoteWithBendDetuneAndTracking)
{
    struct Case
    {
        const char* name;
        // Bit k stands for slot k: A, B, C, noise and sub from bit 0 up. 0x1d therefore drops B,
        // 0x17 the noise and 0x1e A.
        uint32_t tracked;
        int32_t typeOfB;
        double bend, tuning, base;
        // Key tracking is (note - 60) / 128, so note 69 gives 9/128 and a base of 2 gives 11/128.
        // Bend is left out of it and of the noise note, while tuning and base count in both.
        double hzA, hzB, subHz, noiseNote, keyTrack;
    };
    // An untracked slot plays a fixed note instead of the key: note 0 (8.1758 Hz) for a type 0
    // oscillator and note 60 (261.63 Hz) for type 2. Bend still applies to it, as the last case
    // shows.
    const double a4 = 440.0;
    const double up2 = 440.0 * std::exp2(2.0 / 12.0);
    const double halfUp = 440.0 * std::exp2(0.5 / 12.0);
    const Case cases[] = {
        {"plain", 0x1f, 0, 0.0, 0.0, 0.0, a4, a4, a4, 69.0, 9.0 / 128.0},
        {"bend", 0x1f, 0, 2.0, 0.0, 0.0, up2, up2, up2, 69.0, 9.0 / 128.0},
        {"detune", 0x1f, 0, 0.0, 0.5, 0.0, halfUp, halfUp, halfUp, 69.5, 9.5 / 128.0},
        {"master tuning", 0x1f, 0, 0.0, 0.0, 2.0, up2, up2, up2, 71.0, 11.0 / 128.0},
        {"B untracked", 0x1d, 0, 0.0, 0.0, 0.0, a4, 8.175798915643707, a4, 69.0, 9.0 / 128.0},
        {"B sample untracked", 0x1d, 2, 0.0, 0.0, 0.0, a4, 261.6255653005986, a4, 69.0, 9.0 / 128.0},
        {"noise untracked", 0x17, 0, 0.0, 0.0, 0.0, a4, a4, a4, 0.0, 9.0 / 128.0},
        {"A untracked: B gives the key", 0x1e, 0, 1.0, 0.0, 0.0, 8.175798915643707 * std::exp2(1.0 / 12.0),
         440.0 * std::exp2(1.0 / 12.0), 440.0 * std::exp2(1.0 / 12.0), 69.0, 9.0 / 128.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPlain(dsp->oscillator(1), OscState::kParamType, c.typeOfB);
        // The type parameter alone does not switch the holder; refreshing it makes it take up the
        // new kind before the pitches are computed.
        voice->refreshHolder(voice->holders[1]);
        voice->expressionTuning = c.tuning;
        Voice::PitchUpdate update;
        update.trackedMask = c.tracked;
        update.bend = c.bend;
        update.base = c.base;
        voice->updatePitches(update);
        EXPECT_NEAR(hertz(voice->holders[0].startPitch()), c.hzA, 1e-6);
        EXPECT_NEAR(hertz(voice->holders[1].startPitch()), c.hzB, 1e-6);
        // The sub's pitch is handed over as 12 * log2 of its frequency, without the offset of 61
        // that hertz() adds. The noise slot gets a note number instead, which is why the two are
        // checked differently.
        EXPECT_NEAR(std::exp2(voice->handedPitch(4) / 12.0), c.subHz, 1e-6);
        EXPECT_NEAR(voice->handedPitch(3), c.noiseNote, 1e-9);
        EXPECT_EQ(voice->noise()->notePitch(), voice->handedPitch(3));
        EXPECT_EQ(voice->sub()->notePitch(), voice->handedPitch(4));
        EXPECT_NEAR(voice->keyTrackValue(), c.keyTrack, 1e-12);
    }
}

TEST_F(VoicePitchTest, AGlidingSlotHandsOverItsGlidedPitch)
{
    // Halfway from 57 to 69 is note 63, six semitones below the target, so A plays 440 / sqrt(2) =
    // 311.13 Hz and key tracking reads (63 - 60) / 128.
    startGlide(0, 57.0, 69.0, 0.5);
    Voice::PitchUpdate update;
    voice->updatePitches(update);
    EXPECT_NEAR(hertz(voice->holders[0].glidedPitch()), 440.0 * std::exp2(-6.0 / 12.0), 1e-6);
    EXPECT_NEAR(voice->keyTrackValue(), 3.0 / 128.0, 1e-12);  // the glided pitch of A
    EXPECT_NEAR(hertz(voice->holders[1].glidedPitch()), 440.0, 1e-6);
    // Only the slots of the mask move.
    voice->glide[0].position = 1.0;
    // Mask 0x2 selects B alone. Had A been updated as well, its new progress of 1 would have moved
    // it to 440 Hz, so the old value proves that it was left out.
    update.mask = 0x2;
    voice->updatePitches(update);
    EXPECT_NEAR(hertz(voice->holders[0].glidedPitch()), 440.0 * std::exp2(-6.0 / 12.0), 1e-6);
}

TEST_F(VoicePitchTest, AnMtsMasterRetunesOnlyTrackedSlots)
{
    // The client exists before the master does and has to notice it once it appears, without being
    // created again.
    MtsEspClient client;
    for (int32_t k = 0; k < Voice::kNumSlots; ++k)
        EXPECT_FALSE(voice->retuneSlotMTS(k, client, false, 0x1f)) << "no master: equal temperament";
    auto master = std::make_unique<FakeMtsMaster>(0.5);  // a quarter tone sharp
    const uint32_t tracked = 0x15;                       // A, C and the sub
    for (int32_t k = 0; k < Voice::kNumSlots; ++k) {
        const bool follows = ((tracked >> k) & 1u) != 0;
        // The return value reports whether the slot's offset changed. An untracked slot keeps an
        // offset of 0 and reports nothing, and a second call with the same tuning reports false.
        EXPECT_EQ(voice->retuneSlotMTS(k, client, false, tracked), follows) << k;
        EXPECT_NEAR(voice->retune[static_cast<size_t>(k)], follows ? 0.5 : 0.0, 1e-9) << k;
        EXPECT_FALSE(voice->retuneSlotMTS(k, client, true, tracked)) << "unchanged " << k;
    }
    // Slot 5 is past the last one. All mask bits are set, so only a check of the slot number
    // itself can refuse it.
    EXPECT_FALSE(voice->retuneSlotMTS(5, client, false, ~0u));
    // The offsets were stored in the voice, so updatePitches below still applies them after the
    // master has gone: A plays 440 * 2^(0.5/12) = 452.89 Hz.
    master.reset();

    Voice::PitchUpdate update;
    update.trackedMask = tracked;
    voice->updatePitches(update);
    EXPECT_NEAR(hertz(voice->holders[0].startPitch()), 440.0 * std::exp2(0.5 / 12.0), 1e-6);
    EXPECT_NEAR(hertz(voice->holders[1].startPitch()), 8.175798915643707, 1e-6);
    EXPECT_NEAR(std::exp2(voice->handedPitch(4) / 12.0), 440.0 * std::exp2(0.5 / 12.0), 1e-6);
}

// An anchor later than the position goes back by as many whole periods as it takes to be no longer
// after it. From 5 with position 2.5 and period 2 the first step, 3, is still too late and the
// second gives 1. With position 0.5 and period 4 the step after 1 would be -3, so 0 is used.
TEST_F(VoicePitchTest, LFOAnchorsAfterAJumpMoveBackByWholePeriods)
{
    struct Case
    {
        double anchor, position, period, expected;
    };
    const Case cases[] = {
        {5.0, 2.0, 0.005, 0.0},  // a period of 0.01 or less: to 0
        {5.0, 2.0, 0.01, 0.0},  {5.0, 2.0, 1.0, 2.0},
        {5.0, 2.5, 2.0, 1.0},   {5.0, 0.5, 4.0, 0.0},  // would pass 0
        {1.0, 2.0, 0.005, 1.0},                        // not after the position: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.anchor << " to " << c.position << " by " << c.period);
        for (LFO& lfo : voice->modSources().lfos)
            lfo.setAnchor(c.anchor);
        voice->realignLFOAnchors(c.position, c.period);
        for (const LFO& lfo : voice->modSources().lfos)
            EXPECT_DOUBLE_EQ(lfo.anchor(), c.expected);
    }
}

}  // namespace
