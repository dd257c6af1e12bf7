// Note handling on the processor: voice slots, stamps and stealing by priority, the mono return,
// the sustain pedal, removal of ended voices and the same-note fade.
#include "sdk/vst3/hosting/hostapplication.h"
#include "tests/support/BinaryTempHome.h"

#include "tests/DSP/Engine/NoteTestSupport.h"
#include "source/DSP/Modulation/SkEnv.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Voices/Voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace vst3;

namespace {

using notetest::noteOff;
using notetest::noteOn;

class NoteHandling : public ::testing::Test
{
protected:
    void SetUp() override { dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false)); }

    void setPlain(int32_t index, double plain) { notetest::setPlain(*dsp, index, plain); }

    void play(std::initializer_list<int16_t> pitches)
    {
        for (int16_t pitch : pitches)
            dsp->handleNoteEvent(noteOn(pitch));
    }

    std::vector<int32_t> activeSlots() const
    {
        std::vector<int32_t> slots;
        for (const ActiveVoiceEntry& e : dsp->activeVoices())
            slots.push_back(e.slot);
        return slots;
    }

    const Voice& voiceOfSlot(int32_t slot) { return dsp->voice(slot); }

    // Voice `slot` reports that envelope 1 has finished.
    void endVoice(int32_t slot) { dsp->voice(slot).checkDeallocate(0); }

    IPtr<NorvaDSP> dsp;
};

TEST_F(NoteHandling, FreeSlotsAreTakenLowestFirstWithRisingStamps)
{
    play({60, 64, 67});
    EXPECT_EQ(activeSlots(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(dsp->activeVoices()[2].stamp, 3);
    EXPECT_EQ(dsp->focusEntry()->slot, 2);
    EXPECT_EQ(voiceOfSlot(1).note.note, 64);
    EXPECT_DOUBLE_EQ(dsp->lastNoteDisplay(), static_cast<double>(67.0f / 127.0f));
    EXPECT_EQ(dsp->sharedData().lastNoteKey->load(), dsp->lastNoteDisplay()) << "published to the editor";

    endVoice(0);
    dsp->processPendingReleases();
    EXPECT_EQ(activeSlots(), (std::vector<int32_t>{1, 2}));
    play({72});
    EXPECT_EQ(activeSlots(), (std::vector<int32_t>{1, 2, 0}));
}

// Four voices: pitches 60, 64, 67, 72 with velocities 0.5, 0.9, 0.3, 0.7; voices 1 and 2 released
// in the first pass, none in the second. The fifth note steals by priority: the stolen voice
// fades out on its slot and the new note takes the next free slot of the pool as the newest.
TEST_F(NoteHandling, PrioritiesChooseTheVoiceToStealInTwoPasses)
{
    struct Case
    {
        int32_t priority;
        bool someReleased;
        int32_t stolen;
    };
    const Case cases[] = {
        {0, true, 1},  {1, true, 2},  {2, true, 1},  {3, true, 2},  {4, true, 2},
        {0, false, 0}, {1, false, 3}, {2, false, 0}, {3, false, 3}, {4, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "priority " << c.priority << " released " << c.someReleased);
        dsp->resetPlayState();
        setPlain(NorvaDSP::kParamPolyCount, 4);
        setPlain(NorvaDSP::kParamVoicePriority, c.priority);
        const int16_t pitches[] = {60, 64, 67, 72};
        const float velocities[] = {0.5f, 0.9f, 0.3f, 0.7f};
        for (int32_t i = 0; i < 4; ++i)
            dsp->handleNoteEvent(noteOn(pitches[i], velocities[i]));
        if (c.someReleased) {
            dsp->handleNoteEvent(noteOff(64));
            dsp->handleNoteEvent(noteOff(67));
        }
        EXPECT_EQ(dsp->chooseVoiceToSteal(c.someReleased), c.stolen);
        dsp->handleNoteEvent(noteOn(50));
        ASSERT_EQ(dsp->activeVoices().size(), 5);
        EXPECT_EQ(voiceOfSlot(c.stolen).note.note, pitches[c.stolen]);
        EXPECT_TRUE(voiceOfSlot(c.stolen).isReleased());
        const ActiveVoiceEntry& entry = dsp->activeVoices()[4];
        EXPECT_EQ(entry.slot, 4);
        EXPECT_EQ(voiceOfSlot(4).note.note, 50);
        EXPECT_EQ(entry.stamp, 5);
        EXPECT_EQ(dsp->stampCounter(), 5);
        EXPECT_EQ(dsp->focusEntry(), &entry);
        // A fading voice is not stolen again: the next steal takes another one.
        EXPECT_NE(dsp->chooseVoiceToSteal(true), c.stolen);
    }
}

TEST_F(NoteHandling, FullVelocityEverywhereStealsTheFirstEntry)
{
    setPlain(NorvaDSP::kParamPolyCount, 3);
    setPlain(NorvaDSP::kParamVoicePriority, 4);
    for (int16_t pitch : {60, 62, 64})
        dsp->handleNoteEvent(noteOn(pitch, 1.0f));
    EXPECT_EQ(dsp->chooseVoiceToSteal(true), -1);
    EXPECT_EQ(dsp->chooseVoiceToSteal(false), -1);
    dsp->handleNoteEvent(noteOn(70, 1.0f));
    EXPECT_TRUE(voiceOfSlot(0).isReleased());
    EXPECT_EQ(voiceOfSlot(3).note.note, 70);
    // The next steal fades the next entry: the first is fading already.
    dsp->handleNoteEvent(noteOn(72, 1.0f));
    EXPECT_TRUE(voiceOfSlot(1).isReleased());
    EXPECT_EQ(voiceOfSlot(4).note.note, 72);
}

TEST_F(NoteHandling, LoweredPolyCountStealsAmongAllActiveVoices)
{
    setPlain(NorvaDSP::kParamPolyCount, 4);
    setPlain(NorvaDSP::kParamVoicePriority, 1);  // "Oldest": the newest note goes
    play({60, 62, 64, 65});
    // A state load sets the count without stopping the sound.
    dsp->setGlobalLoading(true);
    setPlain(NorvaDSP::kParamPolyCount, 2);
    dsp->setGlobalLoading(false);
    play({70});
    EXPECT_EQ(activeSlots(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(voiceOfSlot(3).isReleased());  // 65, the newest, fades out
    EXPECT_EQ(voiceOfSlot(4).note.note, 70);
    // Once slots above the limit are free they stay free: the next note steals below it.
    endVoice(3);
    endVoice(2);
    endVoice(4);
    dsp->processPendingReleases();
    play({72});
    EXPECT_EQ(activeSlots(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_TRUE(voiceOfSlot(1).isReleased());
    EXPECT_EQ(voiceOfSlot(2).note.note, 72);
}

TEST_F(NoteHandling, MonoReusesOneVoiceAndReturnsToTheHeldKey)
{
    setPlain(NorvaDSP::kParamMonoToggle, 1);
    play({60});
    play({64});
    ASSERT_EQ(activeSlots(), (std::vector<int32_t>{0}));
    EXPECT_EQ(voiceOfSlot(0).note.note, 64);
    EXPECT_EQ(dsp->lastStartKind(), 1);

    dsp->handleNoteEvent(noteOff(64));
    EXPECT_EQ(voiceOfSlot(0).note.note, 60);
    EXPECT_FALSE(voiceOfSlot(0).isReleased());

    dsp->handleNoteEvent(noteOff(60));
    EXPECT_TRUE(voiceOfSlot(0).isReleased());

    // A releasing mono voice is reused by the next note, not joined by a second one.
    play({67});
    EXPECT_EQ(activeSlots(), (std::vector<int32_t>{0}));
    EXPECT_EQ(voiceOfSlot(0).note.note, 67);
    EXPECT_FALSE(voiceOfSlot(0).isReleased());
}

TEST_F(NoteHandling, SustainReusesTheKeysVoiceAndReleasesOnPedalUp)
{
    dsp->setSustain(true);
    play({60});
    dsp->handleNoteEvent(noteOff(60));
    play({60});
    EXPECT_EQ(activeSlots(), (std::vector<int32_t>{0}));
    dsp->handleNoteEvent(noteOff(60));
    ASSERT_EQ(dsp->heldNotes(0).size(), 1u);
    EXPECT_EQ(dsp->heldNotes(0)[0].state, HeldNote::Sustained);
    EXPECT_FALSE(voiceOfSlot(0).isReleased());

    dsp->midiNoteOutput().recordNoteOn(0, 60, -1, false);
    dsp->setSustain(false);
    EXPECT_TRUE(voiceOfSlot(0).isReleased());
    ASSERT_EQ(dsp->heldNotes(0).size(), 1u);
    EXPECT_EQ(dsp->heldNotes(0)[0].state, HeldNote::Released);
    // The voice ends: the note leaves the channel's list and the output learns it has no voice.
    endVoice(0);
    dsp->processPendingReleases();
    EXPECT_TRUE(dsp->heldNotes(0).empty());
    ASSERT_EQ(dsp->midiNoteOutput().notesWithoutId().size(), 1u);
    EXPECT_FALSE(dsp->midiNoteOutput().notesWithoutId()[0].voiceActive);
}

TEST_F(NoteHandling, NotesWithoutAVoiceAreReportedEnded)
{
    setPlain(NorvaDSP::kParamPolyCount, 1);
    dsp->midiNoteOutput().recordNoteOn(0, 60, -1, false);
    dsp->midiNoteOutput().recordNoteOn(0, 62, -1, false);
    dsp->setSustain(true);
    play({60, 62});  // 62 takes 60's voice
    dsp->handleNoteEvent(noteOff(60));
    dsp->setSustain(false);
    // 60 had no voice: reported and removed when the pedal came up.
    const auto& output = dsp->midiNoteOutput().notesWithoutId();
    ASSERT_EQ(output.size(), 2u);
    EXPECT_FALSE(output[0].voiceActive);
    EXPECT_TRUE(output[1].voiceActive);
    ASSERT_EQ(dsp->heldNotes(0).size(), 1u);
    EXPECT_EQ(dsp->heldNotes(0)[0].pitch, 62);

    // Without the pedal, a note-off whose note has no voice does the same at once.
    dsp->midiNoteOutput().recordNoteOn(0, 64, -1, false);
    play({64});
    dsp->handleNoteEvent(noteOff(62));
    EXPECT_FALSE(output[1].voiceActive);
    EXPECT_EQ(dsp->heldNotes(0).size(), 1u);
}

TEST_F(NoteHandling, PendingReleasesFreeEachSlotOnce)
{
    play({60, 62, 64});
    dsp->deallocateVoice(1);
    dsp->deallocateVoice(1);
    dsp->deallocateVoice(5);  // no entry: skipped
    dsp->deallocateVoice(2);
    dsp->processPendingReleases();
    EXPECT_EQ(activeSlots(), (std::vector<int32_t>{0}));
    EXPECT_EQ(dsp->focusEntry()->slot, 0);
    EXPECT_EQ(dsp->stampCounter(), 1);
    play({65});
    EXPECT_EQ(activeSlots(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(dsp->activeVoices()[1].stamp, 2);
}

TEST_F(NoteHandling, SameNoteFadesWithinTwentyMilliseconds)
{
    setPlain(NorvaDSP::kParamLimitSameNotePolyphony, 1);
    play({60, 60});
    ASSERT_EQ(dsp->activeVoices().size(), 2);
    const int32_t limit = static_cast<int32_t>(dsp->sampleRate() * 0.02f);
    for (int32_t k = 0; k < Voice::kNumEnvelopes; ++k) {
        const SkEnv& faded = voiceOfSlot(0).envelope(k);
        EXPECT_TRUE(faded.released());
        EXPECT_LE(faded.releaseRemaining(), limit);
        EXPECT_FALSE(voiceOfSlot(1).envelope(k).released());
    }
}

TEST_F(NoteHandling, BadNotesAreIgnoredAndVelocitiesClamped)
{
    Event outside = noteOn(60);
    outside.noteOn.channel = 16;
    dsp->handleNoteEvent(outside);
    dsp->handleNoteEvent(noteOn(128));
    Event negative = noteOn(-1);
    dsp->handleNoteEvent(negative);
    EXPECT_TRUE(dsp->activeVoices().empty());

    dsp->handleNoteEvent(noteOn(60, std::numeric_limits<float>::quiet_NaN()));
    dsp->handleNoteEvent(noteOn(61, 7.0f));
    ASSERT_EQ(dsp->activeVoices().size(), 2);
    EXPECT_EQ(voiceOfSlot(0).note.velocity, 0.0f);
    EXPECT_EQ(voiceOfSlot(1).note.velocity, 1.0f);
}

TEST_F(NoteHandling, AllNotesOffClearsEverything)
{
    play({60, 62});
    dsp->handleNoteEvent(noteOff(60));
    dsp->resetPlayState();
    EXPECT_TRUE(dsp->activeVoices().empty());
    EXPECT_EQ(dsp->focusEntry(), nullptr);
    EXPECT_EQ(dsp->stampCounter(), 0);
    EXPECT_TRUE(dsp->heldNotes(0).empty());
    play({70});
    EXPECT_EQ(activeSlots(), (std::vector<int32_t>{0}));
    EXPECT_EQ(dsp->activeVoices()[0].stamp, 1);
}

}  // namespace
