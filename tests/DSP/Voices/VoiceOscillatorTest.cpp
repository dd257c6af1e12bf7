// The voice's oscillator side: note start of the holders' objects, their links, phase memory,
// type switching and release.
#include "tests/support/BinaryTempHome.h"

#include "tests/DSP/Engine/NoteTestSupport.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/DSP/Modulation/SkEnv.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/MultiSampleOsc.h"
#include "source/DSP/Oscillators/NoiseOsc.h"
#include "source/DSP/Oscillators/SampleOsc.h"
#include "source/DSP/Oscillators/SubOsc.h"
#include "source/DSP/Oscillators/WTOsc.h"
#include "source/DSP/Oscillators/GranularOsc.h"
#include "source/DSP/Voices/Voice.h"
#include "source/Modules/Wavetable/NoiseOscState.h"
#include "source/Modules/Wavetable/SubOscState.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vst3;

namespace {

using notetest::noteOff;
using notetest::noteOn;
using notetest::setPlain;

// Plays notes through a real processor and inspects the voice they land in: its oscillator
// holders, the objects those holders currently play, and the links the voice keeps to objects and
// modules. The usual path is to set module parameters, send a note event, find the voice through
// the newest stamp and compare its state. Parameters that shape a note start must be set before
// the note is sent. The later tests call the voice's switch, retrigger and start methods directly,
// to reach cases that a plain note does not single out.
class VoiceOscillatorTest : public ::testing::Test
{
protected:
    void SetUp() override { dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false)); }

    WTOscState& table(int32_t slot) { return *dsp->oscillator(slot).wavetable(); }
    // Answers the live object of the voice, not a copy, so tests can write phases into it. The
    // holder must have a wavetable object, since the pointer is dereferenced unchecked.
    WTOsc& wavetable(int32_t voice, int32_t slot)
    {
        return *dsp->voice(voice).holders[static_cast<size_t>(slot)].wavetable();
    }
    // The voice slot that plays the newest note.
    int32_t newestSlot() const
    {
        // A slot of -1 means nothing found yet, so the first entry is taken whatever its stamp;
        // after that only a larger stamp wins. With no active voice the answer stays -1, which
        // must not be used as a voice index.
        int32_t slot = -1;
        int64_t stamp = 0;
        for (const ActiveVoiceEntry& e : dsp->activeVoices())
            if (slot < 0 || e.stamp > stamp) {
                slot = e.slot;
                stamp = e.stamp;
            }
        return slot;
    }

    IPtr<NorvaDSP> dsp;
};

TEST_F(VoiceOscillatorTest, NoteStartStartsTheWavetableObjectAtTheSlotsNoteAndLinksTheVoice)
{
    struct Case
    {
        int32_t zoneMin, zoneMax;
        bool fold;
        int16_t note;
        // The note slot 1 is expected to play after folding. The zone 60 to 71 is exactly twelve
        // notes wide, so one octave shift fits each note: 50 + 12 = 62 and 85 - 24 = 61.
        int32_t slotNote;
    };
    const Case cases[] = {
        {0, 127, false, 60, 60},
        {60, 71, true, 50, 62},  // folded up an octave into the zone
        {60, 71, true, 85, 61},  // folded down two octaves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // The cases share one processor, so each starts from a cleared play state.
        dsp->resetPlayState();
        // Parameters 37, 38 and 39 take the zone's lowest note, its highest note and the fold
        // switch. They are written before the note because the slot's note is worked out at note
        // start.
        setPlain(dsp->oscillator(1), 37, c.zoneMin);
        setPlain(dsp->oscillator(1), 38, c.zoneMax);
        setPlain(dsp->oscillator(1), 39, c.fold ? 1 : 0);
        dsp->handleNoteEvent(noteOn(c.note));
        const int32_t slot = newestSlot();
        ASSERT_GE(slot, 0);
        Voice& voice = dsp->voice(slot);
        // Slot 0 keeps its own zone settings, so it plays the incoming note unchanged while slot 1
        // folds.
        EXPECT_EQ(wavetable(slot, 0).note, c.note);
        EXPECT_EQ(wavetable(slot, 1).note, c.slotNote);
        const VoiceOscillatorLinks& links = voice.oscillatorLinks();
        for (int32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(links.oscillators[static_cast<size_t>(k)],
                      voice.holders[static_cast<size_t>(k)].current());
            // Without this check two null pointers would pass the comparison above.
            EXPECT_NE(links.oscillators[static_cast<size_t>(k)], nullptr);
        }
        // The links cover five modules, although only the first three slots have holders.
        for (int32_t k = 0; k < 5; ++k)
            EXPECT_EQ(links.modules[static_cast<size_t>(k)], &dsp->oscillator(k));
        EXPECT_FALSE(voice.holders[0].released());
    }
}

TEST_F(VoiceOscillatorTest, StartPhaseComesFromThePhaseSetting)
{
    // Random phase has to be zero, otherwise the start phases could not be compared with an exact
    // value.
    setPlain(table(0), WTOscState::kParamRandomPhase, 0.0);
    table(0).setParamNormalized(WTOscState::kParamInitialPhase, 0.25, 0);
    dsp->handleNoteEvent(noteOn(60));
    const int32_t slot = newestSlot();
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_NEAR(wavetable(slot, 0).unisonVoice(i).phase, 0.25, 1e-9) << i;
}

TEST_F(VoiceOscillatorTest, ContiguousPhaseMemoryCarriesTheLastVoicesPhasesToTheNextVoice)
{
    setPlain(table(0), WTOscState::kParamPhaseMemory, WTOscState::kPhaseMemoryContiguous);
    setPlain(table(0), WTOscState::kParamRandomPhase, 0.0);
    dsp->handleNoteEvent(noteOn(60));
    const int32_t first = newestSlot();
    // Gives each unison voice its own phase in steps of 1/32, from 0.03125 up to 0.5, so a
    // mixed-up index would show. These fractions are exact in binary, which permits the tight
    // comparisons below.
    for (int32_t i = 0; i < 16; ++i)
        wavetable(first, 0).unisonVoice(i).phase = 0.03125 * (i + 1);
    // The first note is still held, so the second must take another voice, and its start is what
    // carries the phases over.
    dsp->handleNoteEvent(noteOn(64));
    const int32_t second = newestSlot();
    ASSERT_NE(first, second);
    for (int32_t i = 0; i < 16; ++i) {
        // The module stores phases as integers in units of kPhaseUnit. Unison voice 3, for
        // example, is stored as 0.125 times that unit.
        EXPECT_EQ(table(0).storedPhase(i), int64_t(0.03125 * (i + 1) * double(WTOscState::kPhaseUnit))) << i;
        EXPECT_NEAR(wavetable(second, 0).unisonVoice(i).phase, 0.03125 * (i + 1), 1e-12) << i;
    }
}

TEST_F(VoiceOscillatorTest, AllVoicesPhaseMemoryStartsFreshVoicesFromThePhaseSetting)
{
    setPlain(table(0), WTOscState::kParamPhaseMemory, WTOscState::kPhaseMemoryAll);
    setPlain(table(0), WTOscState::kParamRandomPhase, 0.0);
    table(0).setParamNormalized(WTOscState::kParamInitialPhase, 0.25, 0);
    dsp->handleNoteEvent(noteOn(60));
    const int32_t first = newestSlot();
    // Moves the sounding voice away from the setting. If the phase were shared as in the
    // contiguous mode, the next voice would start at 0.75 instead of 0.25.
    wavetable(first, 0).unisonVoice(0).phase = 0.75;
    dsp->handleNoteEvent(noteOn(64));
    EXPECT_NEAR(wavetable(newestSlot(), 0).unisonVoice(0).phase, 0.25, 1e-12);
}

TEST_F(VoiceOscillatorTest, SwitchingTheTypePlaysThePrebuiltObjectOfTheKindOrNothing)
{
    dsp->handleNoteEvent(noteOn(60));
    Voice& voice = dsp->voice(newestSlot());
    // Kept to prove at the end that switching back returns the same object and not a new one.
    Oscillator* wt = voice.holders[2].current();
    ASSERT_NE(wt, nullptr);
    // The type goes into the module first, because switchOscillatorType is given only the slot
    // number and takes the kind from there.
    setPlain(dsp->oscillator(2), OscState::kParamType, 2);  // sample
    voice.switchOscillatorType(2);
    // Guards the comparisons that follow, which would also hold if both sides were null.
    ASSERT_NE(voice.holders[2].sample(), nullptr);
    EXPECT_EQ(voice.holders[2].current(), voice.holders[2].sample());
    EXPECT_EQ(voice.oscillatorLinks().oscillators[2], voice.holders[2].sample());
    setPlain(dsp->oscillator(2), OscState::kParamType, 1);  // multisample
    voice.switchOscillatorType(2);
    ASSERT_NE(voice.holders[2].multiSample(), nullptr);
    EXPECT_EQ(voice.holders[2].current(), voice.holders[2].multiSample());
    EXPECT_EQ(voice.oscillatorLinks().oscillators[2], voice.holders[2].multiSample());
    setPlain(dsp->oscillator(2), OscState::kParamType, 3);  // granular
    voice.switchOscillatorType(2);
    ASSERT_NE(voice.holders[2].granular(), nullptr);
    EXPECT_EQ(voice.holders[2].current(), voice.holders[2].granular());
    EXPECT_EQ(voice.oscillatorLinks().oscillators[2], voice.holders[2].granular());
    // Takes away the object of the kind now playing. The holder and the voice's link must both
    // become null at the next switch, so no link to the removed object stays behind.
    voice.holders[2].setObject(3, nullptr);  // a kind without an object plays nothing
    voice.switchOscillatorType(2);
    EXPECT_EQ(voice.holders[2].current(), nullptr);
    EXPECT_EQ(voice.oscillatorLinks().oscillators[2], nullptr);
    setPlain(dsp->oscillator(2), OscState::kParamType, 0);
    voice.switchOscillatorType(2);
    EXPECT_EQ(voice.holders[2].current(), wt);
    EXPECT_EQ(voice.oscillatorLinks().oscillators[2], wt);
    // The argument is a slot index and 7 lies past the last one, so the call must leave the
    // existing links alone.
    voice.switchOscillatorType(7);  // no such slot: nothing changes
    EXPECT_EQ(voice.oscillatorLinks().oscillators[2], wt);
}

// A slot's zone state stays with the slot: the object of a kind switched to takes it, and every
// object that played starts the next note with cleared unison records.
TEST_F(VoiceOscillatorTest, TheZoneStateAndClearedRecordsFollowTheSlotAcrossKinds)
{
    setPlain(dsp->oscillator(1), OscState::kParamEnable, 1);
    setPlain(dsp->oscillator(1), 37, 70);  // the key zone starts at 70
    // Note 60 lies below the zone start of 70, so the slot gets an object that is outside its
    // zone. That gives the switches below a state that differs from a playing one.
    dsp->handleNoteEvent(noteOn(60));
    Voice& voice = dsp->voice(newestSlot());
    OscillatorHolder& holder = voice.holders[1];
    ASSERT_EQ(holder.current(), holder.wavetable());
    EXPECT_EQ(holder.current()->zoneState, Oscillator::kZoneOutside);
    setPlain(dsp->oscillator(1), OscState::kParamType, 2);  // sample
    voice.switchOscillatorType(1);
    ASSERT_EQ(holder.current(), holder.sample());
    EXPECT_EQ(holder.current()->zoneState, Oscillator::kZoneOutside);
    setPlain(dsp->oscillator(1), OscState::kParamType, 0);
    voice.switchOscillatorType(1);
    EXPECT_EQ(holder.current()->zoneState, Oscillator::kZoneOutside);

    // Records left by objects of both kinds are gone at the next start in this voice.
    for (Oscillator* object :
         {static_cast<Oscillator*>(holder.wavetable()), static_cast<Oscillator*>(holder.sample())})
        const_cast<Oscillator::UnisonRecord*>(object->unisonState(0))->fill(0.5f);
    // Frees the voice so that the next note can land in it again; the check for leftover records
    // needs the same objects.
    dsp->resetPlayState();
    // Note 72 is inside the zone from 70, so the state has to change from outside to playing.
    dsp->handleNoteEvent(noteOn(72));
    ASSERT_EQ(&dsp->voice(newestSlot()), &voice);
    EXPECT_EQ(holder.current()->zoneState, Oscillator::kZonePlays);
    // The sample object is checked as well, although the wavetable object is the current one:
    // clearing has to reach objects that played earlier in the note too.
    for (Oscillator* object :
         {static_cast<Oscillator*>(holder.wavetable()), static_cast<Oscillator*>(holder.sample())})
        EXPECT_EQ(*object->unisonState(0), Oscillator::UnisonRecord{}) << object;
}

// A "Type" change from the editor reaches every sounding voice at once.
TEST_F(VoiceOscillatorTest, ATypeChangeSwitchesEverySoundingVoice)
{
    dsp->handleNoteEvent(noteOn(60));
    dsp->handleNoteEvent(noteOn(64));
    ASSERT_EQ(dsp->activeVoices().size(), 2);
    OscState& slot = dsp->oscillator(1);
    // The wavetable kind 0 comes last, so each step is a real change, including the first one away
    // from the initial wavetable.
    for (const int32_t kind : {2, 1, 0}) {
        SCOPED_TRACE(kind);
        PrivateParamChange change;
        change.module = &slot;
        change.paramIndex = OscState::kParamType;
        // The change record carries a normalized value, so the plain kind is converted with the
        // parameter's own spec.
        change.value = plainToNormalized(kind, slot.param(OscState::kParamType).spec);
        dsp->applyPrivateParamChange(change);
        // No switch is called by hand here: applying the change has to update the holder and the
        // link of both voices by itself.
        for (const ActiveVoiceEntry& e : dsp->activeVoices()) {
            const OscillatorHolder& holder = e.voice->holders[1];
            Oscillator* expected = kind == 0   ? static_cast<Oscillator*>(holder.wavetable())
                                   : kind == 2 ? static_cast<Oscillator*>(holder.sample())
                                               : static_cast<Oscillator*>(holder.multiSample());
            EXPECT_EQ(holder.current(), expected);
            EXPECT_EQ(e.voice->oscillatorLinks().oscillators[1], expected);
        }
    }
}

TEST_F(VoiceOscillatorTest, ReleaseReachesTheEnvelopesAndTheHolders)
{
    dsp->handleNoteEvent(noteOn(60));
    Voice& voice = dsp->voice(newestSlot());
    dsp->handleNoteEvent(noteOff(60));
    for (int32_t k = 0; k < Voice::kNumEnvelopes; ++k)
        EXPECT_TRUE(voice.envelope(k).released()) << k;
    // The holders keep a released state of their own, so checking the envelopes alone would not
    // show that the note end reached the oscillators.
    for (const OscillatorHolder& holder : voice.holders)
        EXPECT_TRUE(holder.released());
}

TEST_F(VoiceOscillatorTest, SampleRateReachesEveryObject)
{
    Voice& voice = dsp->voice(3);
    voice.setRates(96000.0, 2, 440.0);
    // A result of 0 shows that no object needed the new rate, so setRates had already passed 96000
    // on. A different rate must then give a result above 0.
    EXPECT_EQ(voice.holders[0].setSampleRate(96000.0f), 0);  // already told
    EXPECT_GT(voice.holders[0].setSampleRate(48000.0f), 0);
}

// The noise and the sub oscillator are the voice's fourth and fifth objects: in its links, with
// their zone states, and the newest note's noise shows its play position.
TEST_F(VoiceOscillatorTest, NoiseAndSubArePartOfEveryVoice)
{
    setPlain(dsp->oscillator(OscState::kNoiseSlot), 37, 70);  // the noise's key zone starts at 70
    dsp->handleNoteEvent(noteOn(60));
    Voice& voice = dsp->voice(newestSlot());
    ASSERT_NE(voice.noise(), nullptr);
    ASSERT_NE(voice.sub(), nullptr);
    const VoiceOscillatorLinks& links = voice.oscillatorLinks();
    EXPECT_EQ(links.oscillators[3], voice.noise());
    EXPECT_EQ(links.oscillators[4], voice.sub());
    EXPECT_EQ(voice.slotObject(3), voice.noise());
    EXPECT_EQ(voice.slotObject(4), voice.sub());
    // Index 4 is the last object of a voice, and one past it answers null.
    EXPECT_EQ(voice.slotObject(5), nullptr);
    EXPECT_EQ(voice.noise()->zoneState, Oscillator::kZoneOutside);
    EXPECT_EQ(voice.sub()->zoneState, Oscillator::kZonePlays);
    // The newest note owns the display even though its noise is outside the zone and does not
    // play.
    EXPECT_EQ(dsp->oscillator(OscState::kNoiseSlot).noise()->displayOwner, voice.noise());
    dsp->handleNoteEvent(noteOn(72));
    Voice& next = dsp->voice(newestSlot());
    EXPECT_EQ(next.noise()->zoneState, Oscillator::kZonePlays);
    EXPECT_EQ(dsp->oscillator(OscState::kNoiseSlot).noise()->displayOwner, next.noise());
}

// With contiguous phase on, a new voice's sub starts where the last voice's sub stopped; without,
// at the "Phase" setting. Retrigger bit 4 restarts the sub's phase.
TEST_F(VoiceOscillatorTest, SubPhaseCarriesToTheNextVoiceOrRestartsAtThePhaseSetting)
{
    SubOscState& sub = *dsp->oscillator(OscState::kSubSlot).sub();
    sub.setParamNormalized(SubOscState::kParamInitialPhase, 0.25, 0);
    float l[512], r[512];
    for (const bool contiguous : {true, false}) {
        SCOPED_TRACE(contiguous);
        // Both passes use the same processor, so the first pass's voices must be gone before the
        // setting changes.
        dsp->resetPlayState();
        setPlain(sub, SubOscState::kParamContiguousPhase, contiguous ? 1.0 : 0.0);
        dsp->handleNoteEvent(noteOn(60));
        SubOsc& first = *dsp->voice(newestSlot()).sub();
        // A block of zero samples moves nothing on, so the phase read afterwards is the start
        // phase itself.
        first.renderBlock(l, r, 0);
        EXPECT_NEAR(first.phase(),
                    contiguous ? double(sub.sharedPhase()) / double(SubOscState::kPhaseUnit) : 0.25, 1e-9);
        first.renderBlock(l, r, 300);
        // The point the first sub reached after 300 samples. The next voice has to continue
        // exactly here in the contiguous pass, so nothing may render in between.
        const double reached = first.phase();
        dsp->handleNoteEvent(noteOn(64));
        const int32_t slot = newestSlot();
        SubOsc& second = *dsp->voice(slot).sub();
        ASSERT_NE(&second, &first);
        second.renderBlock(l, r, 0);
        EXPECT_NEAR(second.phase(), contiguous ? reached : 0.25, 1e-9);
        second.renderBlock(l, r, 100);
        // The mask 1 << 4 selects the sub alone. The 100 samples rendered before it move the phase
        // off its start, so without a restart the check for 0.25 would fail.
        dsp->voice(slot).retrigger(1u << 4, true);
        second.renderBlock(l, r, 0);
        EXPECT_NEAR(second.phase(),
                    contiguous ? double(sub.sharedPhase()) / double(SubOscState::kPhaseUnit) : 0.25, 1e-9);
    }
}

// A finished one-shot noise sample plays again at a new note and at retrigger bit 5, not at a
// legato start.
TEST_F(VoiceOscillatorTest, OneShotNoiseRestartsAtNoteStartAndRetrigger)
{
    NoiseOscState& state = *dsp->oscillator(OscState::kNoiseSlot).noise();
    std::vector<float> sample(600, 0.5f);
    // Sample data is passed as one pointer per channel; this is a single channel of 600 samples.
    const float* channels[1] = {sample.data()};
    ASSERT_TRUE(state.setSampleData(1, int64_t(sample.size()), channels, 0, 0, 0, "test", false));
    state.setParamNormalized(NoiseOscState::kParamNoiseType, 0.0, 0);
    state.setParamNormalized(NoiseOscState::kParamOneShot, 1.0, 0);
    dsp->oscillator(OscState::kNoiseSlot).setParamNormalized(OscState::kParamEnable, 1.0, 0);
    dsp->handleNoteEvent(noteOn(60));
    Voice& voice = dsp->voice(newestSlot());
    NoiseOsc& noise = *voice.noise();
    float l[64], r[64];
    // Renders until the sample ends, but at most 2000 blocks of 64, which is 128000 samples for a
    // sample of 600. A one-shot that never finishes therefore gives false instead of hanging the
    // test.
    const auto playOut = [&] {
        for (int i = 0; i < 2000 && !noise.oneShotFinished(); ++i)
            noise.renderBlock(l, r, 64);
        return noise.oneShotFinished();
    };
    ASSERT_TRUE(playOut());
    // Links the voice again with the flag that keeps objects running, as a legato start does.
    voice.linkOscillators(0.5f, OscillatorHolder::kStartKeepRunning, nullptr);
    EXPECT_TRUE(noise.oneShotFinished()) << "legato keeps the finished one-shot";
    voice.retrigger(1u << 5, true);
    EXPECT_FALSE(noise.oneShotFinished());
    // Played to its end again, because the last check means something only if the one-shot was
    // finished before the start.
    ASSERT_TRUE(playOut());
    voice.startOscillators(0.5f, 1.0f, false, false);
    // Flags of 0 ask for a normal start, in contrast to the legato link above, so the finished
    // sample must begin again.
    voice.linkOscillators(0.5f, 0, nullptr);
    EXPECT_FALSE(noise.oneShotFinished());
}

}  // namespace
