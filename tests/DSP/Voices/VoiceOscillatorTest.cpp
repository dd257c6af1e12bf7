// The voice's oscillator side: note start of the holders' objects, their links, phase memory,
// type switching and release.
#include "tests/support/TempHomeEnvironment.h"

#include "tests/DSP/Engine/NoteTestSupport.h"
#include "source/DSP/Modulation/SkEnv.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/WTOsc.h"
#include "source/DSP/Voices/Voice.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vst3;

namespace {

const auto* const homeEnvironment = ::testing::AddGlobalTestEnvironment(new testsupport::TempHomeEnvironment);

using notetest::noteOff;
using notetest::noteOn;
using notetest::setPlain;

class VoiceOscillatorTest : public ::testing::Test
{
protected:
    void SetUp() override { dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false)); }

    WTOscState& table(int32_t slot) { return *dsp->oscillator(slot).wavetable(); }
    WTOsc& wavetable(int32_t voice, int32_t slot)
    {
        return *dsp->voice(voice).holders[static_cast<size_t>(slot)].wavetable();
    }
    // The voice slot that plays the newest note.
    int32_t newestSlot() const
    {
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
        int32_t slotNote;
    };
    const Case cases[] = {
        {0, 127, false, 60, 60},
        {60, 71, true, 50, 62},  // folded up an octave into the zone
        {60, 71, true, 85, 61},  // folded down two octaves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        dsp->resetPlayState();
        setPlain(dsp->oscillator(1), 37, c.zoneMin);
        setPlain(dsp->oscillator(1), 38, c.zoneMax);
        setPlain(dsp->oscillator(1), 39, c.fold ? 1 : 0);
        dsp->handleNoteEvent(noteOn(c.note));
        const int32_t slot = newestSlot();
        ASSERT_GE(slot, 0);
        Voice& voice = dsp->voice(slot);
        EXPECT_EQ(wavetable(slot, 0).note, c.note);
        EXPECT_EQ(wavetable(slot, 1).note, c.slotNote);
        const VoiceOscillatorLinks& links = voice.oscillatorLinks();
        for (int32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(links.oscillators[static_cast<size_t>(k)],
                      voice.holders[static_cast<size_t>(k)].current());
            EXPECT_NE(links.oscillators[static_cast<size_t>(k)], nullptr);
        }
        for (int32_t k = 0; k < 5; ++k)
            EXPECT_EQ(links.modules[static_cast<size_t>(k)], &dsp->oscillator(k));
        EXPECT_FALSE(voice.holders[0].released());
    }
}

TEST_F(VoiceOscillatorTest, StartPhaseComesFromThePhaseSetting)
{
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
    for (int32_t i = 0; i < 16; ++i)
        wavetable(first, 0).unisonVoice(i).phase = 0.03125 * (i + 1);
    dsp->handleNoteEvent(noteOn(64));
    const int32_t second = newestSlot();
    ASSERT_NE(first, second);
    for (int32_t i = 0; i < 16; ++i) {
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
    wavetable(first, 0).unisonVoice(0).phase = 0.75;
    dsp->handleNoteEvent(noteOn(64));
    EXPECT_NEAR(wavetable(newestSlot(), 0).unisonVoice(0).phase, 0.25, 1e-12);
}

TEST_F(VoiceOscillatorTest, SwitchingTheTypePlaysThePrebuiltObjectOfTheKindOrNothing)
{
    dsp->handleNoteEvent(noteOn(60));
    Voice& voice = dsp->voice(newestSlot());
    Oscillator* wt = voice.holders[2].current();
    ASSERT_NE(wt, nullptr);
    setPlain(dsp->oscillator(2), OscState::kParamType, 2);  // sample: not in this build
    voice.switchOscillatorType(2);
    EXPECT_EQ(voice.holders[2].current(), nullptr);
    EXPECT_EQ(voice.oscillatorLinks().oscillators[2], nullptr);
    setPlain(dsp->oscillator(2), OscState::kParamType, 0);
    voice.switchOscillatorType(2);
    EXPECT_EQ(voice.holders[2].current(), wt);
    EXPECT_EQ(voice.oscillatorLinks().oscillators[2], wt);
    voice.switchOscillatorType(7);  // no such slot: nothing changes
    EXPECT_EQ(voice.oscillatorLinks().oscillators[2], wt);
}

TEST_F(VoiceOscillatorTest, ReleaseReachesTheEnvelopesAndTheHolders)
{
    dsp->handleNoteEvent(noteOn(60));
    Voice& voice = dsp->voice(newestSlot());
    dsp->handleNoteEvent(noteOff(60));
    for (int32_t k = 0; k < Voice::kNumEnvelopes; ++k)
        EXPECT_TRUE(voice.envelope(k).released()) << k;
    for (const OscillatorHolder& holder : voice.holders)
        EXPECT_TRUE(holder.released());
}

TEST_F(VoiceOscillatorTest, SampleRateReachesEveryObject)
{
    Voice& voice = dsp->voice(3);
    voice.setRates(96000.0, 2, 440.0);
    EXPECT_EQ(voice.holders[0].setSampleRate(96000.0f), 0);  // already told
    EXPECT_GT(voice.holders[0].setSampleRate(48000.0f), 0);
}

}  // namespace
