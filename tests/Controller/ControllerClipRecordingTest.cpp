// Recording into the controller's clips: the processor's record events, delivered as the
// processor sends them ("ClipPlayer" messages about clip 12), become notes, expression points and
// lane points of the recording clip, and its edits reach the processor's recording clip.
#include "tests/Controller/ControllerPair.h"

#include "sdk/vst3/hostprocessdata.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/MidiProcessors/RecordEvent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace clip_recording_test {

using json = nlohmann::json;
constexpr int32_t kRecordingClip = ControllerMidiClip::kRecordingSlot;
constexpr vst3::ParamID kGridDivisionID = 408000005;

json recordedJson(const MidiClip& clip)
{
    json out;
    clip.toJson(out);
    return out;
}

struct RecordRig
{
    // The processor records into slot 0, so that it applies the edits of its recording clip.
    RecordRig()
    {
        setGridDivision(4.0);
        pair.dsp->clipPlayer().setRecordState(0);
    }

    ControllerMidiClip& clip() { return pair.controller->recordingClip(); }
    bool copiesEqual()
    {
        return recordedJson(pair.dsp->clipPlayer().recordingClip()) == recordedJson(clip());
    }

    void setGridDivision(double division)
    {
        vst3::Parameter* grid = pair.controller->getParameterObject(kGridDivisionID);
        ASSERT_NE(grid, nullptr);
        grid->setNormalized(grid->toNormalized(division));
    }
    // A record as the processor sends it, about clip `clipId`.
    void deliver(const RecordEvent& record, int32_t clipId = kRecordingClip, size_t size = RecordEvent::kSize)
    {
        auto message = makeMessage();
        message->getAttributes()->setInt("ClipID", clipId);
        message->getAttributes()->setBinary("ClipRecordEvent", record.bytes().data(), uint32_t(size));
        pair.controller->notify(message.get());
    }
    void deliverParamDest(int32_t lane)
    {
        auto message = makeMessage();
        message->getAttributes()->setInt("ClipID", kRecordingClip);
        message->getAttributes()->setInt("RecordingParamDest", lane);
        pair.controller->notify(message.get());
    }
    void key(double time, int32_t pitch, bool up, bool overdub = false, int32_t noteId = 1)
    {
        RecordEvent record = RecordEvent::note(kRecordingClip, overdub, up, 0, pitch, 0.5f, noteId);
        record.setTime(time);
        deliver(record);
    }
    void value(int32_t kind, int32_t first, int32_t second, double time, double v)
    {
        RecordEvent record = RecordEvent::expression(kind, kRecordingClip, first, second, v);
        record.setTime(time);
        deliver(record);
    }
    void lane(int32_t lane, double time, double v) { deliver(RecordEvent::automation(0, lane, time, v)); }

    std::vector<std::pair<double, double>> points(int32_t lane)
    {
        std::vector<std::pair<double, double>> out;
        if (clip().lanes[size_t(lane)])
            for (const AutomationEvent& point : *clip().lanes[size_t(lane)])
                out.emplace_back(point.timeStamp, point.value);
        return out;
    }

    vst3::IPtr<vst3::IMessage> makeMessage()
    {
        void* raw = nullptr;
        vst3::TUID iid;
        vst3::IMessage::iid.copyTo(iid);
        pair.host->createInstance(iid, iid, &raw);
        auto message = vst3::IPtr<vst3::IMessage>::adopt(static_cast<vst3::IMessage*>(raw));
        message->setMessageID("ClipPlayer");
        return message;
    }

    Pair pair;
};

// A held key's note: its start as played (or on the quarter grid when the grid division reads 0),
// its end on the grid with snap, as played without.
TEST(ControllerClipRecording, KeysSnapToTheGrid)
{
    struct Case
    {
        double division;
        bool snap;
        double start;
        double length;
    };
    for (const Case& c :
         {Case{4.0, true, 1.1, 0.25}, Case{4.0, false, 1.1, 0.2}, Case{0.0, true, 1.0, 0.25}}) {
        SCOPED_TRACE(c.division + (c.snap ? 10 : 0));
        RecordRig rig;
        rig.setGridDivision(c.division);
        rig.clip().setSnapEnabled(c.snap);
        rig.key(1.1, 60, false);
        ASSERT_EQ(rig.clip().noteList().size(), 1u);
        EXPECT_EQ(rig.clip().noteList()[0]->recordState, 1);
        rig.key(1.3, 60, true);
        const MidiNote& note = *rig.clip().noteList()[0];
        EXPECT_NEAR(note.timeStamp, c.start, 1e-12);
        EXPECT_NEAR(note.length, c.length, 1e-12);
        EXPECT_EQ(note.recordState, 0);
        EXPECT_EQ(note.attributes[kAttrRelVelo], 0.5);
        EXPECT_TRUE(rig.copiesEqual());
    }
}

// Overdubbing: a key after the region end starts at the region start (state 2); at the wrap a
// held key is cut at the region end (state 3) and its key up only ends its recording; expressions
// and pressure of held keys become their expression points.
TEST(ControllerClipRecording, OverdubWrapsAndExpressions)
{
    RecordRig rig;
    ControllerMidiClip& clip = rig.clip();
    rig.key(3.0, 62, false, true, 5);
    rig.key(4.2, 64, false, true, 6);
    ASSERT_EQ(clip.noteList().size(), 2u);
    EXPECT_EQ(std::make_tuple(clip.noteList()[0]->noteNum, clip.noteList()[0]->timeStamp,
                              clip.noteList()[0]->recordState),
              std::make_tuple(64, 0.0, 2));
    rig.value(RecordEvent::kNoteExpression, 5, 0, 3.1, 0.3);
    rig.value(RecordEvent::kNoteExpression, 5, 0, 3.2, 0.9);
    rig.value(RecordEvent::kPolyPressure, 0, 62, 3.15, 0.7);
    EXPECT_EQ(clip.noteList()[1]->expressionEvents[0].size(), 2u);
    EXPECT_EQ(clip.noteList()[1]->expressionEvents[size_t(NoteExpression::Pressure)].size(), 1u);

    rig.deliver(RecordEvent(RecordEvent::kPassWrapped, kRecordingClip));
    const auto held = clip.noteList()[1];
    EXPECT_EQ(std::make_tuple(held->timeStamp, held->length, held->recordState),
              std::make_tuple(3.0, 1.0, 3));
    EXPECT_EQ(clip.noteList()[0]->recordState, 1);
    rig.key(0.7, 62, true, true);
    EXPECT_EQ(std::make_tuple(held->length, held->recordState), std::make_tuple(1.0, 0));
    rig.key(0.5, 64, true, true);
    EXPECT_EQ(clip.noteList()[0]->length, 0.5);
    EXPECT_TRUE(rig.copiesEqual());

    // A key up without its key down, and a second key down of a held key, change nothing.
    const json before = recordedJson(clip);
    rig.key(2.0, 70, true);
    rig.key(2.0, 71, false);
    rig.key(2.1, 71, false);
    EXPECT_EQ(clip.noteList().size(), 3u);
    rig.key(2.5, 71, true);
    rig.deliver(RecordEvent(RecordEvent::kEnded, kRecordingClip));
    EXPECT_TRUE(clip.noteList().empty());
    EXPECT_NE(before, recordedJson(clip));
}

// Controller values hold the lane's old value up to the new one; a transpose value equal to the
// last writes nothing; a macro value at least an eighth of a beat after the last first holds the
// old value; the end of a lane recorded from a parameter keeps its shape's points, all selected,
// in the processor's copy too.
TEST(ControllerClipRecording, LanesAndTheirEnd)
{
    RecordRig rig;
    ControllerMidiClip& clip = rig.clip();
    RecordEvent cc = RecordEvent::controller(kRecordingClip, 0, 1, 0.5);
    cc.setTime(0.0);
    rig.deliver(cc);
    cc = RecordEvent::controller(kRecordingClip, 0, 1, 1.0);
    cc.setTime(1.0);
    rig.deliver(cc);
    EXPECT_EQ(rig.points(1), (std::vector<std::pair<double, double>>{{0.0, 0.5}, {1.0, 0.5}, {1.0, 1.0}}));

    rig.lane(138, 0.0, 0.5);
    rig.lane(138, 1.0, 0.5);
    EXPECT_EQ(rig.points(138).size(), 1u);

    rig.deliverParamDest(130);
    rig.lane(130, 0.0, 0.2);
    rig.lane(130, 0.05, 0.25);
    rig.lane(130, 0.5, 0.6);
    EXPECT_EQ(rig.points(130),
              (std::vector<std::pair<double, double>>{{0.0, 0.2}, {0.05, 0.25}, {0.5, 0.25}, {0.5, 0.6}}));
    rig.deliverParamDest(141);
    EXPECT_EQ(clip.laneRecordCursor[130], -1);
    for (const AutomationEvent& point : *clip.lanes[130])
        EXPECT_TRUE(point.selected);
    EXPECT_TRUE(rig.copiesEqual());

    // Records that do not fit change nothing.
    const json before = recordedJson(clip);
    rig.deliver(cc, kRecordingClip, 40);
    rig.deliver(RecordEvent(99, kRecordingClip));
    rig.lane(200, 1.0, 0.5);
    rig.lane(20, NAN, 0.5);
    cc = RecordEvent::controller(kRecordingClip, 0, 300, 1.0);
    cc.setTime(2.0);
    rig.deliver(cc);
    EXPECT_EQ(recordedJson(clip), before);
}

// A region grown while recording reaches the recorded slot's clip; the recording clip keeps its.
TEST(ControllerClipRecording, RegionEndReachesTheRecordedSlot)
{
    RecordRig rig;
    const RecordEvent extended = RecordEvent::regionExtended(3, 8.0);
    rig.deliver(extended);
    rig.deliver(extended, 3);
    EXPECT_EQ(rig.clip().regionEndBeats, 4.0);
    EXPECT_EQ(rig.pair.controller->midiClipBank().clip(3)->regionEndBeats, 8.0);
}

// A processor that processes in 64-sample blocks at 48 kHz and 120 BPM from song position 0,
// joined to its controller: what the host plays goes in, and the controller polls as its timer
// does.
struct ProcessingRecordPair
{
    static constexpr double kSamplesPerBeat = 24000.0;

    ProcessingRecordPair()
    {
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 64, 48000.0};
        EXPECT_EQ(pair.dsp->setupProcessing(setup), vst3::kResultOk);
        pair.dsp->setActive(true);
        pair.dsp->setProcessing(true);
    }
    ~ProcessingRecordPair()
    {
        pair.dsp->setProcessing(false);
        pair.dsp->setActive(false);
    }

    // Host events and parameter changes at their samples.
    struct Input
    {
        int64_t at = 0;
        vst3::Event event{};
        vst3::ParamID param = 0;
        double value = 0.0;
    };
    static Input note(int64_t at, bool on, int16_t pitch, float velocity, int32_t noteId)
    {
        Input in;
        in.at = at;
        if (on) {
            in.event.type = vst3::Event::kNoteOnEvent;
            in.event.noteOn = {0, pitch, 0.0f, velocity, 0, noteId};
        } else {
            in.event.type = vst3::Event::kNoteOffEvent;
            in.event.noteOff = {0, pitch, velocity, noteId, 0.0f};
        }
        return in;
    }
    static Input pressure(int64_t at, int16_t pitch, float value, int32_t noteId)
    {
        Input in;
        in.at = at;
        in.event.type = vst3::Event::kPolyPressureEvent;
        in.event.polyPressure = {0, pitch, value, noteId};
        return in;
    }
    // A MIDI controller of channel 1 as the host delivers it: a parameter change.
    static Input controller(int64_t at, int32_t number, double value)
    {
        Input in;
        in.at = at;
        in.param = static_cast<vst3::ParamID>(500000000 + number);
        in.value = value;
        return in;
    }

    // Plays `samples` more samples with the transport running.
    void play(int64_t samples, const std::vector<Input>& inputs)
    {
        for (int64_t done = 0; done < samples; done += 64) {
            const auto n = static_cast<vst3::int32>(std::min<int64_t>(64, samples - done));
            block.beginBlock(n);
            block.inputEvents().clear();
            block.inputChanges().clearQueue();
            for (const Input& in : inputs) {
                if (in.at < sample || in.at >= sample + n)
                    continue;
                const auto offset = static_cast<vst3::int32>(in.at - sample);
                if (in.param != 0) {
                    vst3::int32 index = 0;
                    vst3::IParamValueQueue* queue = block.inputChanges().addParameterData(in.param, index);
                    queue->addPoint(offset, in.value, index);
                } else {
                    vst3::Event e = in.event;
                    e.sampleOffset = offset;
                    block.inputEvents().addEvent(e);
                }
            }
            vst3::ProcessContext& c = block.context();
            c.state = vst3::ProcessContext::kTempoValid | vst3::ProcessContext::kProjectTimeMusicValid |
                      vst3::ProcessContext::kPlaying;
            c.tempo = 120.0;
            c.projectTimeMusic = static_cast<double>(sample) / kSamplesPerBeat;
            block.data().processContext = &c;
            ASSERT_EQ(pair.dsp->process(block.data()), vst3::kResultOk);
            sample += n;
        }
    }
    // The controller's timer: the poll, whose answers the controller handles at once.
    void poll() { pair.idle->fire(); }

    Pair pair;
    vst3::HostProcessData block{std::vector<vst3::int32>{}, std::vector<vst3::int32>{2}, 64};
    int64_t sample = 0;
};

// Recording through the whole processor, set up as the clip page does it: slot 3 (a 2-beat region)
// records in Extend mode; the host plays a controller, a key and its pressure. At the next poll the
// processor's record events become the recording clip's lane, note and pressure point, whose edits
// give the processor's recording clip the same content, and the region grown past beat 2 reaches
// slot 3's clip.
TEST(ControllerClipRecording, PlayedInputRecordsThroughTheProcessor)
{
    ProcessingRecordPair rig;
    NorvaController& controller = *rig.pair.controller;
    ControllerMidiClip& slot = *controller.midiClipBank().clip(3);
    ControllerMidiClip& take = controller.recordingClip();
    vst3::Parameter* grid = controller.getParameterObject(kGridDivisionID);
    ASSERT_NE(grid, nullptr);
    grid->setNormalized(grid->toNormalized(4.0));
    ASSERT_TRUE(slot.setRegionEnd(2.0, false, false, true));
    ASSERT_TRUE(take.setRegionEnd(2.0, false, false, true));
    constexpr vst3::ParamID kRecordModeID = 110000008;
    const double extend = controller.getParameterObject(kRecordModeID)->toNormalized(1.0);
    controller.beginEdit(kRecordModeID);
    controller.setParamNormalized(kRecordModeID, extend);
    controller.performEdit(kRecordModeID, extend);
    controller.endEdit(kRecordModeID);
    ClipEvent start;
    start.slot = 3;
    start.velocity = 0.5f;
    controller.messageSender().sendClipEvent(std::as_bytes(std::span<const ClipEvent, 1>(&start, 1)));
    controller.messageSender().sendClipPlayerRecordingClip(3);

    using R = ProcessingRecordPair;
    constexpr vst3::ParamID kClipPlayerEnable = 10000000;
    R::Input enable;
    enable.param = kClipPlayerEnable;
    enable.value = 1.0;
    rig.play(static_cast<int64_t>(2.3 * R::kSamplesPerBeat),
             {enable, R::controller(12000, 1, 0.5), R::note(26400, true, 60, 0.8f, 7),
              R::pressure(28800, 60, 0.7f, 7), R::note(31200, false, 60, 0.5f, 7)});
    rig.poll();

    ASSERT_EQ(take.noteList().size(), 1u);
    const MidiNote& note = *take.noteList()[0];
    EXPECT_EQ(note.noteNum, 60);
    EXPECT_NEAR(note.timeStamp, 1.1, 1e-6);
    EXPECT_NEAR(note.length, 0.25, 1e-6) << "the key-up at 1.3 snaps to the quarter grid";
    EXPECT_EQ(note.recordState, 0);
    EXPECT_NEAR(note.attributes[kAttrVelocity], 0.8, 1e-6);
    EXPECT_NEAR(note.attributes[kAttrRelVelo], 0.5, 1e-6);
    const AutomationPoints& pressure = note.expressionEvents[size_t(NoteExpression::Pressure)];
    ASSERT_EQ(pressure.size(), 1u);
    EXPECT_NEAR(pressure[0].timeStamp, 0.1, 1e-6);
    EXPECT_NEAR(pressure[0].value, 0.7, 1e-6);
    ASSERT_TRUE(take.lanes[1]);
    ASSERT_FALSE(take.lanes[1]->empty());
    EXPECT_NEAR(take.lanes[1]->front().timeStamp, 0.5, 1e-6);
    EXPECT_NEAR(take.lanes[1]->front().value, 0.5, 1e-6);

    // The region grew with the recording, in slot 3's clip on both sides; the recording clip keeps
    // its own.
    EXPECT_NEAR(slot.regionEndBeats, 2.3125, 1e-9);
    EXPECT_EQ(take.regionEndBeats, 2.0);

    // The recording clip's edits reach the processor with the next block. Its region there grew
    // with the slot's (the recording play runs on into the grown region); the controller's
    // recording clip keeps its own.
    rig.play(64, {});
    json processorCopy = recordedJson(rig.pair.dsp->clipPlayer().recordingClip());
    EXPECT_EQ(processorCopy["regionEndBeats"], slot.regionEndBeats);
    processorCopy["regionEndBeats"] = take.regionEndBeats;
    EXPECT_EQ(processorCopy, recordedJson(take));
    EXPECT_EQ(rig.pair.dsp->clipPlayer().clip(3).clip->regionEndBeats, slot.regionEndBeats);
}

}  // namespace clip_recording_test
