// Notes, editor notes and note expressions through the process call, and what the editor learns of
// them on the poll.
#include "tests/Core/Messages/MessageSides.h"
#include "sdk/vst3/hosting/hostapplication.h"
#include "tests/support/BinaryTempHome.h"

#include "sdk/vst3/hostprocessdata.h"
#include "source/Core/Messages/OutgoingMessage.h"
#include "source/DSP/Modulation/VoiceModSources.h"
#include "source/DSP/MidiProcessors/PitchQuantizer.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Voices/Voice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace vst3;
using messagetest::Received;
using messagetest::TestSide;

namespace {

Event hostNote(bool on, int32_t offset, int16_t pitch, int32_t noteId = -1, int16_t channel = 0)
{
    Event e;
    std::memset(&e, 0, sizeof e);
    e.sampleOffset = offset;
    if (on) {
        e.type = Event::kNoteOnEvent;
        e.noteOn = {channel, pitch, 0.0f, 0.8f, 0, noteId};
    } else {
        e.type = Event::kNoteOffEvent;
        e.noteOff = {channel, pitch, 0.5f, noteId, 0.0f};
    }
    return e;
}

Event noteExpression(int32_t offset, uint32_t type, int32_t noteId, double value)
{
    Event e;
    std::memset(&e, 0, sizeof e);
    e.sampleOffset = offset;
    e.type = Event::kNoteExpressionValueEvent;
    e.noteExpressionValue.typeId = type;
    e.noteExpressionValue.noteId = noteId;
    e.noteExpressionValue.value = value;
    return e;
}

class NoteEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = IPtr<vst3::hosting::HostApplication>::adopt(
            new vst3::hosting::HostApplication("Norva Test Host"));
        controller = IPtr<TestSide>::adopt(new TestSide);
        dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
        controller->initialize(host->unknown());
        ASSERT_EQ(dsp->initialize(host->unknown()), kResultOk);
        controller->connect(dsp.get());
        dsp->connect(controller.get());
        ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
        ASSERT_EQ(dsp->setupProcessing(setup), kResultOk);
        dsp->setActive(true);
        dsp->setProcessing(true);
        block = std::make_unique<HostProcessData>(std::vector<int32>{}, std::vector<int32>{2}, 512);
        poll();
    }
    void TearDown() override
    {
        dsp->setProcessing(false);
        dsp->setActive(false);
        dsp->disconnect(controller.get());
        controller->disconnect(dsp.get());
        dsp->terminate();
        controller->terminate();
    }

    void run(int32 n = 64)
    {
        block->beginBlock(n);
        ASSERT_EQ(dsp->process(block->data()), kResultOk);
        block->inputEvents().clear();
    }
    void add(Event e) { block->inputEvents().addEvent(e); }

    std::vector<Received> poll()
    {
        controller->received.clear();
        OutgoingMessage(controller.get(), "PollForMessages").send();
        return controller->received;
    }
    // The "NoteToGUI" reports of one poll as (note, state) pairs.
    std::vector<std::pair<int64_t, int64_t>> notesOnPoll()
    {
        std::vector<std::pair<int64_t, int64_t>> notes;
        for (const Received& r : poll())
            if (r.id == "NoteToGUI")
                notes.emplace_back(std::get<int64_t>(r.attributes.at("NoteNum")),
                                   std::get<int64_t>(r.attributes.at("State")));
        return notes;
    }
    void editorNote(int32_t note, int32_t oldNote, double velocity, int32_t destination = 3)
    {
        OutgoingMessage message(controller.get(), "NoteFromGUI");
        message.setInt("NoteNum", note).setInt("OldNoteNum", oldNote).setInt("Destination", destination);
        message.setFloat("VelocityNormalized", velocity);
        EXPECT_TRUE(message.send());
    }

    IPtr<vst3::hosting::HostApplication> host;
    IPtr<TestSide> controller;
    IPtr<NorvaDSP> dsp;
    std::unique_ptr<HostProcessData> block;
};

using Notes = std::vector<std::pair<int64_t, int64_t>>;

TEST_F(NoteEvents, HostNotesReachTheEditorOnThePoll)
{
    add(hostNote(true, 10, 60));
    run();
    EXPECT_EQ(notesOnPoll(), (Notes{{60, 1}}));
    EXPECT_EQ(dsp->activeVoices().size(), 1);

    add(hostNote(false, 5, 60));
    run();
    // The voice's release and the key's release each report the key up.
    const Notes up = notesOnPoll();
    ASSERT_FALSE(up.empty());
    for (const auto& note : up)
        EXPECT_EQ(note, (std::pair<int64_t, int64_t>{60, 0}));

    // A note that ends at the sample it starts never reaches the engine.
    add(hostNote(true, 3, 62));
    add(hostNote(false, 3, 62));
    run();
    EXPECT_TRUE(notesOnPoll().empty());
    EXPECT_EQ(dsp->activeVoices().size(), 1);
}

TEST_F(NoteEvents, EditorNotesPlayUnlessReleasedInTheSameBlock)
{
    editorNote(60, -1, 0.8);
    editorNote(60, -1, 0.0);
    run();
    EXPECT_TRUE(dsp->activeVoices().empty());

    // Two presses of one key and one release: all three go.
    editorNote(61, -1, 0.8);
    editorNote(61, -1, 0.7);
    editorNote(61, -1, 0.0);
    run();
    EXPECT_TRUE(dsp->activeVoices().empty());

    editorNote(64, -1, 0.8);
    run();
    ASSERT_EQ(dsp->activeVoices().size(), 1);
    EXPECT_EQ(dsp->activeVoices()[0].voice->note.note, 64);
    // The next key releases the previous one.
    editorNote(67, 64, 0.8);
    run();
    EXPECT_TRUE(dsp->activeVoices()[0].voice->isReleased());
    EXPECT_EQ(dsp->activeVoices()[1].voice->note.note, 67);
}

TEST_F(NoteEvents, AFloodOfEditorNotesLosesNoRelease)
{
    const std::vector<int32_t> held{48, 52, 55, 59, 62, 65, 69, 72};
    for (int32_t note : held)
        editorNote(note, -1, 0.8);
    run();
    ASSERT_EQ(dsp->activeVoices().size(), static_cast<int32_t>(held.size()));

    // Far more than the queue first holds arrives before the next block: presses released
    // within the block, then the releases of the held keys at the very end.
    for (int32_t i = 0; i < 200; ++i) {
        editorNote(20 + i % 20, -1, 0.8);
        editorNote(20 + i % 20, -1, 0.0);
    }
    for (int32_t note : held)
        editorNote(-1, note, 0.0);
    run();
    for (int32_t i = 0; i < dsp->activeVoices().size(); ++i) {
        const Voice& voice = *dsp->activeVoices()[i].voice;
        EXPECT_TRUE(voice.isReleased()) << "note " << voice.note.note;
    }
}

TEST_F(NoteEvents, BypassDiscardsQueuedEditorNotes)
{
    editorNote(60, -1, 0.8);
    dsp->setParamNormalized(NorvaDSP::kParamBypass, 1.0, 0);
    run();
    dsp->setParamNormalized(NorvaDSP::kParamBypass, 0.0, 0);
    run();
    EXPECT_TRUE(dsp->activeVoices().empty());
}

TEST_F(NoteEvents, MpeDropsHostPanButKeepsVolume)
{
    dsp->setMPEEnabled(true);
    run();
    add(hostNote(true, 0, 60, 7, 1));
    add(noteExpression(1, 0, 7, 0.9));  // volume
    add(noteExpression(1, 1, 7, 0.1));  // pan
    run();
    for (int32_t i = 0; i < 20; ++i)
        run(512);
    ASSERT_EQ(dsp->activeVoices().size(), 1);
    const NoteExpressionVoice& expression = dsp->activeVoices()[0].voice->modSources().expression;
    EXPECT_DOUBLE_EQ(expression.getExpression(NoteExpressionVoice::kVolume), 0.9);
    EXPECT_DOUBLE_EQ(expression.getExpression(NoteExpressionVoice::kPan), 0.5);
    EXPECT_EQ(dsp->expressionSmoothingCount(), 0);
}

// Expression values that the host sends with a note-on (same note id and sample offset) are the
// voice's values from its first sample; others wait for their own offset.
TEST_F(NoteEvents, HostExpressionsGivenWithTheNoteOnStartTheVoice)
{
    run();
    add(hostNote(true, 3, 60, 9));
    add(noteExpression(3, 0, 9, 0.9));   // volume
    add(noteExpression(3, 1, 9, 0.2));   // pan
    add(noteExpression(3, 2, 9, 0.75));  // tuning
    add(noteExpression(3, 5, 9, 0.6));   // brightness
    add(noteExpression(3, 3, 9, 0.1));   // a type the engine does not take
    add(noteExpression(3, 0, 8, 0.1));   // another note
    add(noteExpression(5, 0, 9, 0.3));   // after the block
    run(4);
    ASSERT_EQ(dsp->activeVoices().size(), 1);
    const Voice& voice = *dsp->activeVoices()[0].voice;
    const NoteExpressionVoice& expression = voice.modSources().expression;
    EXPECT_DOUBLE_EQ(expression.getExpression(NoteExpressionVoice::kVolume), 0.9);
    EXPECT_DOUBLE_EQ(expression.getExpression(NoteExpressionVoice::kPan), 0.2);
    EXPECT_DOUBLE_EQ(expression.getExpression(NoteExpressionVoice::kTuning), 0.75);
    EXPECT_DOUBLE_EQ(expression.getExpression(NoteExpressionVoice::kBrightness), 0.6);
    EXPECT_DOUBLE_EQ(voice.expressionTuning, 60.0);
    // The values met at the note's own sample leave nothing to glide.
    EXPECT_EQ(dsp->expressionSmoothingCount(), 0);
}

// A host's note ids may take any 32-bit value: each note starts, keeps its id and is released by
// its own note-off, also next to the range of the ids the engine generates.
TEST_F(NoteEvents, NoteIdsOfEvery32BitRangeStartAndReleaseTheirNote)
{
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    for (const int32_t id : {kMax, kMax - 1, kMax - 9999, kMax - 10000, kMin, kMin + 1, kMin + 10000, -10001,
                             -1000, 0, 1, 1 << 30}) {
        SCOPED_TRACE(id);
        add(hostNote(true, 2, 60, id));
        add(hostNote(true, 2, 64, ~id));  // a neighbour that keeps sounding
        run();
        ASSERT_EQ(dsp->activeVoices().size(), 2);
        add(hostNote(false, 1, 60, id));
        run();
        run();
        for (int32_t k = 0; k < 2; ++k) {
            const Voice& voice = *dsp->activeVoices()[k].voice;
            EXPECT_EQ(voice.isReleased(), voice.note.noteId == id) << voice.note.note;
        }
        dsp->resetPlayState();
    }
}

}  // namespace

TEST_F(NoteEvents, ResetsBetweenBurstsOfNotesLeaveNoNoteRecordsBehind)
{
    // Bursts of note-ons each ended by a reset of the play state (as a state load or an offline
    // render does) instead of note-offs: the chain keeps one record per struck key, not one per
    // strike, so its note list never fills and notes keep starting.
    constexpr int16_t kBurst = 32;
    for (int32_t b = 0; b < 4; ++b) {
        for (int16_t k = 0; k < kBurst; ++k)
            add(hostNote(true, 0, static_cast<int16_t>(36 + k)));
        run(1);
        EXPECT_EQ(dsp->activeVoices().size(), kBurst);
        dsp->resetPlayState();
    }
    EXPECT_EQ(dsp->pitchQuantizer().quantizedNotes().size(), static_cast<size_t>(kBurst));
    for (int16_t k = 0; k < kBurst; ++k)
        add(hostNote(false, 0, static_cast<int16_t>(36 + k)));
    run(1);
    EXPECT_TRUE(dsp->pitchQuantizer().quantizedNotes().empty());
}
