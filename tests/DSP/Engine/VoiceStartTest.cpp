// Voice start and glide, controllers and smoothing on the processor: the start kinds and what they
// do to the envelopes, "Porta Always", "Porta Scaled", pitch bend values, MIDI learn and the
// smoothers settling.
#include "tests/DSP/Engine/NoteTestSupport.h"
#include "tests/support/BinaryTempHome.h"

#include "source/Core/Math/TransportState.h"
#include "source/Parameters/ParamIds.h"
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSourceIndex.h"
#include "source/DSP/Modulation/SkEnv.h"
#include "source/DSP/Modulation/VoiceModSources.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Realtime/ControllerEvent.h"
#include "source/DSP/Voices/Voice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace vst3;
using notetest::noteOff;
using notetest::noteOn;

namespace {

// Sends note, controller and poly pressure events straight to a processor and reads back the
// voice, envelope, glide and smoothing state they leave. Each test gets its own processor from the
// fixture, but the cases inside a test share it, so they reset the play state or write their
// settings again. No test renders audio: time passes only where envelopes or smoothers are stepped
// by hand. Many checks address voices by slot and rely on the first note landing in slot 0.
constexpr int32_t kEnvLegatoInverted = 11;

// The memset must come before the assignments, because it clears the whole event, type included.
// The braces follow the field order of midiCCOut, in which the channel comes before the value,
// unlike the parameters here.
Event controller(uint8_t number, int8_t value, int8_t value2 = 0, int8_t channel = 0)
{
    Event e;
    std::memset(&e, 0, sizeof e);
    e.type = kControllerChangeEvent;
    e.midiCCOut = {number, channel, value, value2};
    return e;
}

class VoiceStart : public ::testing::Test
{
protected:
    // adopt takes over the reference the new object starts with. Wrapping the raw pointer in the
    // usual way would add a second one, and the processor would outlive the test.
    void SetUp() override { dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false)); }

    // Takes the value in the parameter's own units, whereas setParamNormalized expects 0 to 1.
    void setPlain(int32_t index, double plain) { notetest::setPlain(*dsp, index, plain); }
    void on(int16_t pitch) { dsp->handleNoteEvent(noteOn(pitch)); }
    void off(int16_t pitch) { dsp->handleNoteEvent(noteOff(pitch)); }
    // Runs every envelope of the voice of `slot` for n samples.
    void stepEnvelopes(int32_t slot, int32_t n)
    {
        // Samples are the outer loop, so the envelopes advance side by side, one step per sample.
        for (int32_t i = 0; i < n; ++i)
            for (int32_t k = 0; k < Voice::kNumEnvelopes; ++k)
                dsp->voice(slot).envelope(k).step(dsp->transport());
    }

    IPtr<NorvaDSP> dsp;
};

TEST_F(VoiceStart, StartKinds)
{
    struct Case
    {
        // kind is what the second note must report; the first must report 0 in every case.
        const char* name;
        bool mono, legato;
        int32_t poly;
        bool releaseFirst;
        int32_t kind;
    };
    // Legato turns 3 into 4 and 1 into 2 only while the first key is held: with the key up, the
    // same settings give 3 and 1 again. The last case reaches 1 with mono off, through a voice
    // count of one.
    const Case cases[] = {
        {"poly start", false, false, 8, false, 3},
        {"poly legato start", false, true, 8, false, 4},
        {"poly legato after the first key is up", false, true, 8, true, 3},
        {"mono retrigger", true, false, 8, false, 1},
        {"mono legato", true, true, 8, false, 2},
        {"mono legato after the key is up", true, true, 8, true, 1},
        {"one voice: retrigger", false, false, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three settings are written for every case, since the processor still holds those of
        // the case before.
        setPlain(NorvaDSP::kParamMonoToggle, c.mono ? 1 : 0);
        setPlain(NorvaDSP::kParamLegato, c.legato ? 1 : 0);
        setPlain(NorvaDSP::kParamPolyCount, c.poly);
        // Without the reset, notes from the previous case would still be held and 60 would not
        // count as a first note.
        dsp->resetPlayState();
        on(60);
        EXPECT_EQ(dsp->lastStartKind(), 0);
        if (c.releaseFirst)
            off(60);
        on(64);
        EXPECT_EQ(dsp->lastStartKind(), c.kind);
    }
}

// A steal without legato fades the stolen voice and starts the note on a spare voice; with legato
// the stolen voice is reused.
TEST_F(VoiceStart, StolenVoicesStartAfreshOrAsLegatoReuse)
{
    // With two voices, the third note of each sequence below has to take one that is in use.
    setPlain(NorvaDSP::kParamPolyCount, 2);
    setPlain(NorvaDSP::kParamVoicePriority, 0);
    on(60);
    on(62);
    on(64);  // steals 60's voice, still held: it fades out
    EXPECT_EQ(dsp->lastStartKind(), 3);
    setPlain(NorvaDSP::kParamLegato, 1);
    dsp->resetPlayState();
    on(60);
    on(62);
    on(64);
    EXPECT_EQ(dsp->lastStartKind(), 6);
    // A stolen released voice that was not the focus, with a held glide source: legato as well.
    dsp->resetPlayState();
    on(60);
    on(62);
    off(60);
    on(64);
    EXPECT_EQ(dsp->lastStartKind(), 6);
    // ... and without a held source it retriggers.
    dsp->resetPlayState();
    on(60);
    on(62);
    off(60);
    off(62);
    on(64);
    // Legato is still on here, so only the missing held key separates this 5 from the 6 above.
    EXPECT_EQ(dsp->lastStartKind(), 5);
}

TEST_F(VoiceStart, MonoLegatoRestartsOnlyInvertedEnvelopes)
{
    setPlain(NorvaDSP::kParamMonoToggle, 1);
    setPlain(NorvaDSP::kParamLegato, 1);
    // The option is set on the processor's envelope 1 and observed on the voice's. Envelopes 0 and
    // 2 keep their setting and serve as the comparison.
    notetest::setPlain(dsp->envelope(1), kEnvLegatoInverted, 1);
    on(60);
    stepEnvelopes(0, 100);
    on(64);
    ASSERT_EQ(dsp->lastStartKind(), 2);
    // One step after the second note tells the two outcomes apart: a restarted envelope reads 1, a
    // continuing one has gone past 100.
    stepEnvelopes(0, 1);
    EXPECT_GT(dsp->voice(0).envelope(0).elapsed(), 100);
    EXPECT_EQ(dsp->voice(0).envelope(1).elapsed(), 1);
    EXPECT_GT(dsp->voice(0).envelope(2).elapsed(), 100);
}

TEST_F(VoiceStart, PolyLegatoJoinsTheHeldNotesEnvelopes)
{
    setPlain(NorvaDSP::kParamLegato, 1);
    on(60);
    stepEnvelopes(0, 100);
    on(64);
    ASSERT_EQ(dsp->lastStartKind(), 4);
    // Voice 1 has not been stepped at all, so a count of 100 can only come from the held note's
    // voice.
    for (int32_t k = 0; k < Voice::kNumEnvelopes; ++k)
        EXPECT_EQ(dsp->voice(1).envelope(k).elapsed(), 100) << k;
    // A plain poly start begins its envelopes afresh.
    setPlain(NorvaDSP::kParamLegato, 0);
    on(67);
    stepEnvelopes(2, 1);
    EXPECT_EQ(dsp->voice(2).envelope(0).elapsed(), 1);
}

// The note-on random values: a fresh start draws its own, a legato start takes its glide source's.
TEST_F(VoiceStart, LegatoStartTakesTheNoteOnRandomValuesOfItsSource)
{
    const ModMatrix& matrix = dsp->modMatrix();
    // Finds the voice by its note instead of assuming a slot. The -1 for no match must be caught
    // before it is used as an index, which the ASSERT_GE checks below do.
    const auto slotOf = [this](int32_t note) {
        for (int32_t v = 0; v < ModMatrix::kNumVoices; ++v)
            if (dsp->voice(v).active && dsp->voice(v).note.note == note)
                return v;
        return -1;
    };
    // Gathers the values in a fixed order, so two voices can be compared element by element.
    const auto randomsOf = [&matrix](int32_t slot) {
        std::vector<double> values{matrix.sourceValue(slot, kSourceNoteOnRandom1),
                                   matrix.sourceValue(slot, kSourceNoteOnRandom2)};
        for (int32_t k = 0; k < kNumSlotRandomSources; ++k)
            values.push_back(matrix.sourceValue(slot, kSourceFirstSlotRandom + k));
        return values;
    };
    for (const bool legato : {false, true}) {
        SCOPED_TRACE(legato ? "legato" : "fresh");
        setPlain(NorvaDSP::kParamLegato, legato ? 1 : 0);
        dsp->resetPlayState();
        on(60);
        on(64);
        ASSERT_EQ(dsp->lastStartKind(), legato ? 4 : 3);
        const int32_t first = slotOf(60);
        const int32_t second = slotOf(64);
        ASSERT_GE(first, 0);
        ASSERT_GE(second, 0);
        const std::vector<double> a = randomsOf(first);
        const std::vector<double> b = randomsOf(second);
        for (const double x : b) {
            EXPECT_GE(x, 0.0);
            EXPECT_LT(x, 1.0);
        }
        // The fresh case compares each value on its own: comparing whole vectors would pass as
        // soon as a single one differed.
        if (legato) {
            EXPECT_EQ(a, b);
        } else
            for (size_t k = 0; k < a.size(); ++k)
                EXPECT_NE(a[k], b[k]) << k;
    }
}

TEST_F(VoiceStart, PortaAlwaysGlidesFromTheSecondNoteOn)
{
    dsp->setParamNormalized(NorvaDSP::kParamPortamentoTime, 0.5, 0);  // 0.25 s
    setPlain(NorvaDSP::kParamPortaAlways, 1);
    on(60);
    EXPECT_FALSE(dsp->voice(0).glide[0].gliding);  // the first note after start-up
    off(60);
    // The first voice is removed completely, so the glide below has to start from the remembered
    // note and not from a voice that still sounds.
    dsp->deallocateVoice(0);
    dsp->processPendingReleases();
    ASSERT_TRUE(dsp->activeVoices().empty());

    on(72);
    const Voice& voice = dsp->voice(0);
    EXPECT_TRUE(voice.glide[0].gliding);
    // Glide positions are the note minus 130, so this glide runs from -70 to -58.
    EXPECT_DOUBLE_EQ(voice.glide[0].start, 60.0 - 130.0);
    EXPECT_DOUBLE_EQ(voice.glideTarget[0], 72.0 - 130.0);
    // The rate is the share of the glide covered per sample. At 44,100 Hz, 0.25 s would be 11,025
    // samples and the rate 1/11,025.
    EXPECT_NEAR(voice.glide[0].rate, 1.0 / (dsp->sampleRate() * 0.25), 1e-12);
}

TEST_F(VoiceStart, GlideFasterThanOneSampleIsSwitchedOff)
{
    setPlain(NorvaDSP::kParamMonoToggle, 1);
    setPlain(NorvaDSP::kParamLegato, 1);
    dsp->setParamNormalized(NorvaDSP::kParamPortamentoTime, 0.5, 0);
    on(60);
    on(64);
    EXPECT_TRUE(dsp->voice(0).glide[0].gliding);
    // Bit 0 of the mask belongs to glide[0] and has to agree with its gliding flag.
    EXPECT_NE(dsp->voice(0).glideMask & 1u, 0u);
    // 8 x^5 s with x = 0.05: about 2.5e-6 s, a rate of about 9 per sample.
    dsp->setParamNormalized(NorvaDSP::kParamPortamentoTime, 0.05, 0);
    // The glide to 64 is still running, so this start must actively clear both the flag and the
    // mask bit.
    on(67);
    EXPECT_FALSE(dsp->voice(0).glide[0].gliding);
    EXPECT_EQ(dsp->voice(0).glideMask & 1u, 0u);
}

TEST_F(VoiceStart, PortaScaledTakesLongerForWiderIntervals)
{
    setPlain(NorvaDSP::kParamMonoToggle, 1);
    setPlain(NorvaDSP::kParamLegato, 1);
    setPlain(NorvaDSP::kParamPortaScaled, 1);
    dsp->setParamNormalized(NorvaDSP::kParamPortamentoTime, 0.5, 0);
    const auto rateOf = [&](int16_t from, int16_t to) {
        dsp->resetPlayState();
        on(from);
        // Let the first glide end so the next starts from the note itself.
        dsp->voice(0).glide[0].gliding = false;
        on(to);
        // An EXPECT and not an ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(dsp->voice(0).glide[0].gliding);
        return dsp->voice(0).glide[0].rate;
    };
    const double octave = rateOf(60, 72);
    const double twoOctaves = rateOf(60, 84);
    // An octave takes the plain portamento time, 8 x 0.5^5 = 0.25 s. Two octaves take 0.5 s, hence
    // half the rate.
    EXPECT_NEAR(octave, 1.0 / (dsp->sampleRate() * 0.25), 1e-12);
    EXPECT_NEAR(twoOctaves, octave / 2.0, 1e-12);
}

TEST_F(VoiceStart, PitchBendValues)
{
    struct Case
    {
        int32_t value;
        double bend;
    };
    for (const Case c : {Case{0, 0.0}, Case{8192, 0.5}, Case{16383, 1.0}}) {
        // The low seven bits go first, then the high seven: 8192 becomes 0 and 64, 16383 becomes
        // 127 and 127.
        Event e = controller(kControllerPitchBend, static_cast<int8_t>(c.value & 0x7F),
                             static_cast<int8_t>(c.value >> 7));
        dsp->handleControllerEvent(e);
        // The centre must be exactly 0.5; dividing 8192 by 16383 would give about 0.50003 and
        // fail.
        EXPECT_DOUBLE_EQ(dsp->param(NorvaDSP::kParamPitchBendAuto).normalized, c.bend) << c.value;
    }
}

TEST_F(VoiceStart, LearningRefusesTheReservedControllers)
{
    const ParamID macro = makeParamID("Macro", 0, 0);
    for (int32_t cc : {0, 1, 64, 128})
        dsp->assignMidiLearn(macro, cc, false);
    EXPECT_TRUE(dsp->learnedControllers(macro).empty());

    // A pending request is completed by the next controller, which then drives the parameter.
    dsp->requestMidiLearn(macro);
    // This event both completes the request and sets the value: 127 gives 1.0 at once.
    Event e = controller(65, 127);
    dsp->handleControllerEvent(e);
    EXPECT_EQ(dsp->learnedControllers(macro), std::vector<int32_t>{65});
    EXPECT_DOUBLE_EQ(dsp->findModule("Macro", 0)->param(0).normalized, 1.0);
    Event half = controller(65, 0);
    dsp->handleControllerEvent(half);
    EXPECT_DOUBLE_EQ(dsp->findModule("Macro", 0)->param(0).normalized, 0.0);
}

TEST_F(VoiceStart, SmoothersSettleAndLeaveTheirLists)
{
    on(60);
    // The high part 100 makes 100 x 128 = 12800, well off the centre of 8192, so the bend has a
    // distance to travel.
    Event bend = controller(kControllerPitchBend, 0, 100);
    dsp->handleControllerEvent(bend);
    Event pressure;
    std::memset(&pressure, 0, sizeof pressure);
    pressure.type = Event::kPolyPressureEvent;
    pressure.polyPressure = {0, 90, 0.8f, -1};  // no voice plays 90: the record still settles
    dsp->handlePolyPressure(pressure);
    pressure.polyPressure = {0, 60, 0.6f, -1};
    dsp->handlePolyPressure(pressure);
    // Both pressures get a record, but only 60 has a voice, so there is just one expression to
    // smooth.
    EXPECT_EQ(dsp->polyPressureSmoothingCount(), 2);
    EXPECT_EQ(dsp->expressionSmoothingCount(), 1);
    int32_t steps = 0;
    // The step limit turns a smoother that never settles into a failed check instead of an endless
    // loop.
    while (dsp->isSmoothing() && steps < 100000) {
        dsp->smoothControllers();
        ++steps;
    }
    EXPECT_FALSE(dsp->isSmoothing());
    EXPECT_EQ(dsp->polyPressureSmoothingCount(), 0);
    EXPECT_EQ(dsp->expressionSmoothingCount(), 0);
    const double target = dsp->param(NorvaDSP::kParamPitchBendAuto).normalized;
    EXPECT_NEAR(dsp->smoothedPitchBend(), target, 0.0001);
    // The pressure must end exactly on its target, while the bend may stay within 0.0001. The cast
    // matters because 0.6f widened to double is not equal to 0.6.
    EXPECT_EQ(dsp->voice(0).modSources().expression.getExpression(NoteExpressionVoice::kPressure),
              static_cast<double>(0.6f));
}

}  // namespace
