// Clip recording as the editor meets it: played notes and controllers come back as stamped
// record events on the poll while a clip is recorded, the editor's own automation is taken only
// for that clip, and the recording requests report how the recording ended.
#include "tests/DSP/Engine/ProcessingProcessorFixture.h"
#include "tests/DSP/ProcessorTestMessage.h"
#include "tests/support/BinaryTempHome.h"

#include "sdk/vst3/hostprocessdata.h"
#include "source/Core/Messages/AddressRegistry.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/MidiProcessors/RecordEvent.h"
#include "source/Modules/Clips/MidiClip.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iomanip>
#include <memory>
#include <string>
#include <vector>

using namespace vst3;

// How a failing comparison shows an event.
void PrintTo(const RecordEvent& e, std::ostream* os)
{
    *os << std::setprecision(17) << "{kind " << e.kind() << ", clip " << e.clip() << ", time " << e.time()
        << ", f8 " << e.get<int32_t>(8) << ", f12 " << e.get<int32_t>(12) << ", f24 " << e.get<double>(24)
        << "}";
}

namespace {

// A host controller parameter: channel × 1,000,000 + controller.
constexpr ParamID controllerParam(int32_t channel, int32_t controller)
{
    return static_cast<ParamID>(500000000 + channel * 1000000 + controller);
}

Event hostNote(bool on, int16_t pitch, int32_t noteId)
{
    Event e;
    std::memset(&e, 0, sizeof e);
    e.sampleOffset = 3;
    if (on) {
        e.type = Event::kNoteOnEvent;
        e.noteOn = {0, pitch, 0.0f, 0.8f, 0, noteId};
    } else {
        e.type = Event::kNoteOffEvent;
        e.noteOff = {0, pitch, 0.5f, noteId, 0.0f};
    }
    return e;
}

RecordEvent stamped(RecordEvent event, double time = 0.0)
{
    event.setTime(time);
    return event;
}

class ClipRecording : public ProcessingProcessorFixture
{
protected:
    void runBlock()
    {
        block.beginBlock(64);
        ASSERT_EQ(dsp->process(block.data()), kResultOk);
        block.inputEvents().clear();
        block.inputChanges().clearQueue();
    }
    void addEvent(Event e) { block.inputEvents().addEvent(e); }
    void addPoint(ParamID id, double value)
    {
        int32 index = 0;
        IParamValueQueue* queue = block.inputChanges().addParameterData(id, index);
        ASSERT_NE(queue, nullptr);
        queue->addPoint(5, value, index);
    }
    // The editor hands the processor its copy of the clip being recorded.
    void loadRecordingCopy(const nlohmann::json& object)
    {
        auto* copy = new MidiClip;
        copy->fromJson(object);
        const AddressRegistry::Offer offer = AddressRegistry::global().offer(copy, AddressKind::MidiClip);
        ClipLoadData load;
        load.fill({}, "ClipPlayer", ClipPlayer::kRecordingClipSlot, false, true);
        load.clip = reinterpret_cast<uintptr_t>(copy);
        dsp->notify(TestMessage("ClipLoadData").record("ClipLoadData", load).get());
        ASSERT_TRUE(offer.wasClaimed());
    }
    void request(int32_t clipId)
    {
        dsp->notify(TestMessage("ClipPlayer").integer("RecordingClipID", clipId).get());
        runBlock();
    }
    // The record events of the next poll, as (ClipID, event).
    std::vector<std::pair<int64_t, RecordEvent>> recorded()
    {
        std::vector<std::pair<int64_t, RecordEvent>> out;
        for (const messagetest::Received& r : poll("ClipPlayer")) {
            if (!r.attributes.contains("ClipRecordEvent"))
                continue;
            const auto& bytes = std::get<std::vector<uint8_t>>(r.attributes.at("ClipRecordEvent"));
            EXPECT_EQ(bytes.size(), RecordEvent::kSize);
            RecordEvent event;
            std::memcpy(&event, bytes.data(), std::min(bytes.size(), RecordEvent::kSize));
            out.emplace_back(std::get<int64_t>(r.attributes.at("ClipID")), event);
        }
        return out;
    }
    // Only the events of the recording slot, for comparing with the expected ones.
    static std::vector<RecordEvent> events(const std::vector<std::pair<int64_t, RecordEvent>>& sent)
    {
        std::vector<RecordEvent> out;
        for (const auto& [clipId, event] : sent) {
            EXPECT_EQ(clipId, ClipPlayer::kRecordingClipSlot);
            out.push_back(event);
        }
        return out;
    }

    HostProcessData block{std::vector<int32>{}, std::vector<int32>{2}, 64};
};

TEST_F(ClipRecording, PlayedInputBecomesStampedEventsWhileAClipIsRecorded)
{
    // Not recording: the keyboard shows the note, nothing is recorded.
    addEvent(hostNote(true, 60, 7));
    runBlock();
    EXPECT_EQ(poll("ClipPlayerInputNoteToGUI").size(), 1u);
    for (const messagetest::Received& r : controller->received)
        EXPECT_FALSE(r.attributes.contains("ClipRecordEvent"));
    request(3);

    const struct
    {
        const char* what;
        std::function<void()> play;
        std::vector<RecordEvent> expected;
    } cases[] = {
        {"note-on",
         [&] { addEvent(hostNote(true, 62, 9)); },
         {stamped(RecordEvent::note(3, true, false, 0, 62, 0.8f, 9))}},
        {"note-off",
         [&] { addEvent(hostNote(false, 62, 9)); },
         {stamped(RecordEvent::note(3, true, true, 0, 62, 0.5f, 9))}},
        {"mod wheel",
         [&] { addPoint(controllerParam(0, 1), 0.5); },
         {stamped(RecordEvent::controller(3, 0, 1, 0.5))}},
        {"sustain on channel 2",
         [&] { addPoint(controllerParam(2, 64), 1.0); },
         {stamped(RecordEvent::controller(3, 2, 64, 1.0))}},
        {"pitch bend centre",
         [&] { addPoint(controllerParam(0, 129), 0.5); },
         {stamped(RecordEvent::controller(3, 0, 129, 0.5))}},
        {"pitch bend bottom",
         [&] { addPoint(controllerParam(0, 129), 0.0); },
         {stamped(RecordEvent::controller(3, 0, 129, 0.0))}},
        {"pitch bend top",
         [&] { addPoint(controllerParam(0, 129), 1.0); },
         {stamped(RecordEvent::controller(3, 0, 129, 1.0))}},
        {"all notes off is not recorded", [&] { addPoint(controllerParam(0, 123), 1.0); }, {}},
    };
    for (const auto& c : cases) {
        c.play();
        runBlock();
        EXPECT_EQ(events(recorded()), c.expected) << c.what;
    }

    // In Extend mode a note says it does not overdub.
    dsp->clipPlayer().setParamNormalized(ClipPlayer::kParamRecordMode, 1.0, 0);
    addEvent(hostNote(true, 64, 11));
    runBlock();
    EXPECT_EQ(events(recorded()), std::vector{stamped(RecordEvent::note(3, false, false, 0, 64, 0.8f, 11))});

    // With MPE on, brightness on a member channel is that channel's expression; on the master
    // channel it stays a controller.
    dsp->setMPEEnabled(true);
    addPoint(controllerParam(3, 74), 1.0);
    runBlock();
    addPoint(controllerParam(0, 74), 1.0);
    runBlock();
    EXPECT_EQ(events(recorded()),
              (std::vector{stamped(RecordEvent::expression(RecordEvent::kChannelExpression, 3, 3,
                                                           ClipPlayer::kExpressionBrightness, 1.0)),
                           stamped(RecordEvent::controller(3, 0, 74, 1.0))}));
}

TEST_F(ClipRecording, EditorAutomationAndRecordingRequestsReachTheEditor)
{
    // The processor's copy of the recorded clip, with an 8-beat region.
    loadRecordingCopy(
        {{"regionEndBeats", 8.0}, {"notes", {{{"noteNum", 60}, {"timeStamp", 0.0}, {"length", 1.0}}}}});
    ClipPlayer& player = dsp->clipPlayer();
    const auto automation = [&](int32_t clip, double time, double value) {
        ClipRecordEvent event;
        event.clip = clip;
        event.lane = 133;
        event.position = time;
        event.value = value;
        dsp->notify(TestMessage("ClipPlayer").record("ClipRecordEvent", event).get());
    };
    const auto destination = [&](int32_t lane) {
        dsp->notify(TestMessage("ClipPlayer").integer("RecordingParamDest", lane).get());
    };

    // Nothing is taken before the recording starts.
    automation(3, -1.0, 0.5);
    destination(133);
    runBlock();
    EXPECT_TRUE(recorded().empty());
    EXPECT_EQ(player.recordingParamDest(), ClipPlayer::kNoRecordingParamDest);

    request(3);
    EXPECT_EQ(player.recordingClipIndex(), 3);
    destination(133);
    automation(3, -1.0, 0.25);  // stamped
    automation(4, -1.0, 0.75);  // another clip: ignored
    automation(3, 2.5, 1.0);    // keeps its time
    runBlock();
    EXPECT_EQ(player.recordingParamDest(), 133);
    EXPECT_EQ(events(recorded()), (std::vector{stamped(RecordEvent::automation(3, 133, 0.0, 0.25)),
                                               RecordEvent::automation(3, 133, 2.5, 1.0)}));
    destination(5);  // not a parameter lane: none
    runBlock();
    EXPECT_EQ(player.recordingParamDest(), ClipPlayer::kNoRecordingParamDest);

    // The requests: a restart empties the copy and keeps its region; a stop also resets the
    // region; ending a recording by choosing none says so with the clip it recorded.
    const struct
    {
        int32_t value;
        std::vector<RecordEvent> expected;
        int32_t recordingAfter;
        double regionEnd;
    } requests[] = {
        {ClipPlayer::kRecordRestart, {RecordEvent(RecordEvent::kRestarted, 3)}, 3, 8.0},
        {ClipPlayer::kRecordStop, {RecordEvent(RecordEvent::kStopped, 3)}, -1, 4.0},
        {5, {}, 5, 4.0},
        {5, {}, 5, 4.0},
        {-1, {RecordEvent(RecordEvent::kEnded, 5)}, -1, 4.0},
        {-1, {}, -1, 4.0},
    };
    for (const auto& r : requests) {
        request(r.value);
        EXPECT_EQ(events(recorded()), r.expected) << r.value;
        EXPECT_EQ(player.recordingClipIndex(), r.recordingAfter) << r.value;
        EXPECT_EQ(player.recordingClip().noteCount(), 0u) << r.value;
        EXPECT_EQ(player.recordingClip().regionEndBeats, r.regionEnd) << r.value;
    }

    // Not recording, played notes are not recorded.
    addEvent(hostNote(true, 60, 1));
    runBlock();
    EXPECT_TRUE(recorded().empty());
}

}  // namespace

namespace {

// A recorded slot playing through the whole processor from song position 0 at 120 BPM.
class ClipRecordingPass : public ClipRecording
{
protected:
    static constexpr double kSamplesPerBeat = 24000.0;

    // Slot 3 (a 2-beat region, no notes) recorded into a copy holding `copyNotes`, launched by the
    // clip button, "MIDI Out" on.
    void startRecording(double recordMode, const nlohmann::json& copyNotes)
    {
        dsp->setParamNormalized(NorvaDSP::kParamMidiOut, 1.0, 0);
        ClipPlayer& player = dsp->clipPlayer();
        player.clip(3).clip->fromJson({{"regionStartBeats", 0.0}, {"regionEndBeats", 2.0}});
        player.setParamNormalized(ClipPlayer::kParamEnabled, 1.0, 0);
        player.setParamNormalized(ClipPlayer::kParamRecordMode, recordMode, 0);
        loadRecordingCopy({{"regionEndBeats", 2.0}, {"notes", copyNotes}});
        dsp->notify(TestMessage("ClipPlayer").integer("RecordingClipID", 3).get());
        ClipEvent event;
        event.slot = 3;
        event.velocity = 1.0f;
        dsp->notify(TestMessage("ClipEvent").record("ClipEvent", event).get());
    }
    // Plays `samples` more samples in blocks of 64 with the transport running or stopped; keeps the
    // left output and the note-ons that reached the host.
    void play(int64_t samples, bool playing = true)
    {
        for (int64_t done = 0; done < samples; done += 64) {
            const auto n = static_cast<int32>(std::min<int64_t>(64, samples - done));
            out.beginBlock(n);
            ProcessContext& c = out.context();
            c.state = ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid |
                      (playing ? uint32(ProcessContext::kPlaying) : 0u);
            c.tempo = 120.0;
            c.projectTimeMusic = static_cast<double>(sample) / kSamplesPerBeat;
            out.data().processContext = &c;
            ASSERT_EQ(dsp->process(out.data()), kResultOk);
            left.insert(left.end(), out.output(0, 0), out.output(0, 0) + n);
            EventList& events = out.outputEvents();
            for (int32 i = 0; i < events.getEventCount(); ++i) {
                Event e;
                events.getEvent(i, e);
                if (e.type == Event::kNoteOnEvent)
                    noteOns.emplace_back(sample + e.sampleOffset, e.noteOn.pitch);
            }
            if (playing)
                sample += n;
        }
    }

    HostProcessData out{std::vector<int32>{}, std::vector<int32>{2}, 64};
    int64_t sample = 0;
    std::vector<float> left;
    std::vector<std::pair<int64_t, int>> noteOns;
};

}  // namespace

// Overdub over a 2-beat region: the click starts on the sample of each beat of the pass (beat 0
// again after the wrap) and is silent between clicks; the wrap and a transport stop are reported.
TEST_F(ClipRecordingPass, OverdubClicksOnThePassBeatsAndReportsTheWrapAndTheStop)
{
    startRecording(0.0, nlohmann::json::array());
    play(static_cast<int64_t>(2.3 * kSamplesPerBeat));
    // A click starts after silence (inside it the wave touches 0 now and then).
    std::vector<int64_t> onsets;
    for (size_t i = 0; i < left.size(); ++i)
        if (left[i] != 0.0f &&
            std::all_of(left.begin() + static_cast<ptrdiff_t>(std::max<size_t>(i, 16) - 16),
                        left.begin() + static_cast<ptrdiff_t>(i), [](float x) { return x == 0.0f; }))
            onsets.push_back(static_cast<int64_t>(i));
    EXPECT_EQ(onsets, (std::vector<int64_t>{0, 24000, 48000}));
    // Each click lasts 34 ms and starts near its peak, 9 × 0.5⁵.
    const float peak = *std::max_element(left.begin(), left.begin() + 1632);
    EXPECT_NEAR(peak, 0.28f, 0.02f);
    EXPECT_EQ(left[1700], 0.0f);

    std::vector<RecordEvent> sent = events(recorded());
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const RecordEvent& e) { return e.kind() == RecordEvent::kPassWrapped; }),
              1);
    play(64, false);
    sent = events(recorded());
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), RecordEvent(RecordEvent::kTransportStopped, 3));
}

// Extend: the copy's note reaches the host untransposed on its sample, nothing wraps, and the poll
// reports the grown region to the recording and to the recorded slot.
TEST_F(ClipRecordingPass, ExtendGrowsTheRegionAndTheCopySounds)
{
    startRecording(1.0, {{{"noteNum", 72}, {"timeStamp", 0.5}, {"length", 0.25}}});
    play(static_cast<int64_t>(2.3 * kSamplesPerBeat));
    EXPECT_EQ(noteOns, (std::vector<std::pair<int64_t, int>>{{12000, 72}}));
    const auto sent = recorded();
    std::vector<std::pair<int64_t, RecordEvent>> grown;
    for (const auto& [clipId, event] : sent) {
        EXPECT_NE(event.kind(), RecordEvent::kPassWrapped);
        if (event.kind() == RecordEvent::kRegionExtended)
            grown.emplace_back(clipId, event);
    }
    const RecordEvent expected = RecordEvent::regionExtended(3, 2.3125);
    EXPECT_EQ(grown, (std::vector<std::pair<int64_t, RecordEvent>>{{ClipPlayer::kRecordingClipSlot, expected},
                                                                   {3, expected}}));
    EXPECT_EQ(dsp->clipPlayer().clip(3).clip->regionEndBeats, 2.3125);
}
