// The controller clip's edits: each changes the controller's copy, keeps its note list in step and
// reaches the processor's copy as the same action, so that after any sequence of edits, undos and
// redos both copies hold the same clip.
#include "ControllerFixture.h"
#include "tests/Controller/ControllerPair.h"

#include "source/Controller/Clips/ControllerClips.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/Modules/Clips/ClipEditAction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace clip_edits_test {

using json = nlohmann::json;
using Clip = ControllerClipBase;

struct CodeLog : vst3::FObject
{
    std::vector<int32_t> codes;
    void update(vst3::FUnknown*, vst3::int32 message) override { codes.push_back(message); }
};

json jsonOf(const MidiClip& clip)
{
    json out;
    clip.toJson(out);
    return out;
}

// The note list holds the timeline's notes in the order of their note-on items, each numbered by
// its place and knowing its two item positions.
::testing::AssertionResult noteListInStep(const Clip& clip)
{
    size_t n = 0;
    for (size_t p = 0; p < clip.timeline.size(); ++p) {
        const MidiNote& note = *clip.timeline[p].note;
        if (clip.timeline[p].kind == MidiClip::kNoteOffItem) {
            if (note.offItemIndex != int64_t(p))
                return ::testing::AssertionFailure() << "off item " << p << " of note " << note.noteIndex;
            continue;
        }
        if (n >= clip.noteList().size() || clip.noteList()[n].get() != &note ||
            note.noteIndex != int64_t(n) || note.onItemIndex != int64_t(p))
            return ::testing::AssertionFailure() << "note " << n << " at item " << p;
        ++n;
    }
    if (n != clip.noteList().size())
        return ::testing::AssertionFailure()
               << n << " notes in the timeline, " << clip.noteList().size() << " listed";
    return ::testing::AssertionSuccess();
}

// The kinds of the clip messages the controller sent: "load" for a whole clip, else the edit's kind.
std::vector<std::string> sentClipMessages(const ControllerFixture& fixture)
{
    std::vector<std::string> kinds;
    for (const auto& message : fixture.recorder->messages()) {
        if (message.id == "ClipLoadData") {
            kinds.push_back("load");
        } else if (message.id == "ClipEditAction") {
            int32_t kind = -1;
            std::memcpy(&kind, message.binaries.at("ClipEditAction").data() + 8, sizeof kind);
            kinds.push_back("edit" + std::to_string(kind));
        }
    }
    return kinds;
}

MidiNote noteOf(int32_t key, double start, double length, int32_t channel = 0)
{
    MidiNote note;
    note.noteNum = key;
    note.timeStamp = start;
    note.length = length;
    note.channel = channel;
    return note;
}

// One random edit made on the clip and recorded as an editor records it: done once, then kept as
// a step whose redo makes it again and whose undo makes the inverse edit.
class RandomEditor
{
public:
    RandomEditor(Clip& clip, UndoManager& undo, uint32_t seed) : clip_(clip), undo_(undo), rng_(seed) {}

    void step()
    {
        const size_t notes = clip_.noteList().size();
        const int choice = notes < 4 ? 0 : pick(0, 13);
        const int64_t i = notes == 0 ? 0 : pick(0, int(notes) - 1);
        switch (choice) {
        case 0:
        case 1: {
            const MidiNote note = noteOf(60 + pick(0, 5), pick(0, 47) / 8.0, pick(1, 16) / 16.0, pick(0, 1));
            const int64_t index = clip_.insertNote(note, true);
            record([=, this] { clip_.insertNote(note, true); }, [=, this] { clip_.removeNote(index, true); });
            break;
        }
        case 2: {
            const MidiNote copy = *clip_.noteList()[size_t(i)];
            clip_.removeNote(i, true);
            record([=, this] { clip_.removeNote(i, true); }, [=, this] { clip_.insertNote(copy, true); });
            break;
        }
        case 3: {
            const auto note = clip_.noteList()[size_t(i)];
            const double start = note->timeStamp;
            const int32_t key = note->noteNum;
            const double newStart = pick(0, 47) / 8.0;
            const int32_t newKey = 60 + pick(0, 5);
            if (clip_.moveNote(i, newStart, newKey)) {
                const int64_t moved = note->noteIndex;
                record([=, this] { clip_.moveNote(i, newStart, newKey); },
                       [=, this] { clip_.moveNote(moved, start, key); });
            }
            break;
        }
        case 4: {
            const double length = clip_.noteList()[size_t(i)]->length;
            const double newLength = pick(1, 32) / 16.0;
            const bool scale = pick(0, 1) == 1;
            if (clip_.setNoteLength(i, newLength, scale, false, true))
                record([=, this] { clip_.setNoteLength(i, newLength, scale, false, true); },
                       [=, this] { clip_.setNoteLength(i, length, scale, false, true); });
            break;
        }
        case 5: {
            const auto note = clip_.noteList()[size_t(i)];
            const double length = note->length;
            const double newLength = std::min(pick(1, 32) / 16.0, length + note->timeStamp);
            if (clip_.setNoteLengthFromStart(i, newLength, false)) {
                const int64_t moved = note->noteIndex;
                record([=, this] { clip_.setNoteLengthFromStart(i, newLength, false); },
                       [=, this] { clip_.setNoteLengthFromStart(moved, length, false); });
            }
            break;
        }
        case 6: {
            const bool muted = clip_.noteList()[size_t(i)]->muted;
            clip_.setNoteMuted(i, !muted);
            record([=, this] { clip_.setNoteMuted(i, !muted); }, [=, this] { clip_.setNoteMuted(i, muted); });
            break;
        }
        case 7: {
            const int32_t attribute = pick(0, kNumNoteAttributes - 1);
            const double value = clip_.noteList()[size_t(i)]->attributes[size_t(attribute)];
            const double newValue = pick(0, 16) / 16.0;
            if (clip_.setNoteAttribute(i, attribute, newValue))
                record([=, this] { clip_.setNoteAttribute(i, attribute, newValue); },
                       [=, this] { clip_.setNoteAttribute(i, attribute, value); });
            break;
        }
        case 8: {
            const int32_t list = pick(0, kNumNoteExpressions - 1);
            const auto& points = clip_.noteList()[size_t(i)]->expressionEvents[size_t(list)];
            const int64_t at = pick(0, int(points.size()));
            const double time = pick(0, 8) / 32.0;
            const double value = pick(0, 16) / 16.0;
            if (clip_.insertExpressionEvent(i, list, at, time, value, 0.5, true) >= 0)
                record([=, this] { clip_.insertExpressionEvent(i, list, at, time, value, 0.5, true); },
                       [=, this] { clip_.removeExpressionEvent(i, list, at); });
            break;
        }
        case 9: {
            const int32_t list = pick(0, kNumNoteExpressions - 1);
            const auto& points = clip_.noteList()[size_t(i)]->expressionEvents[size_t(list)];
            if (points.empty())
                break;
            const int64_t at = pick(0, int(points.size()) - 1);
            const AutomationEvent old = points[size_t(at)];
            if (pick(0, 1) == 0) {
                clip_.removeExpressionEvent(i, list, at);
                record([=, this] { clip_.removeExpressionEvent(i, list, at); },
                       [=, this] {
                           clip_.insertExpressionEvent(i, list, at, old.timeStamp, old.value, old.curve,
                                                       true);
                       });
            } else {
                const double value = pick(0, 16) / 16.0;
                if (clip_.setExpressionEvent(i, list, at, old.timeStamp, value, -1.0))
                    record(
                        [=, this] { clip_.setExpressionEvent(i, list, at, old.timeStamp, value, -1.0); },
                        [=, this] { clip_.setExpressionEvent(i, list, at, old.timeStamp, old.value, -1.0); });
            }
            break;
        }
        case 10:
        case 11:
            automationStep();
            break;
        case 12: {
            const double start = clip_.regionStartBeats, end = clip_.regionEndBeats,
                         offset = clip_.regionOffsetBeats;
            const double newStart = pick(-1, 8) / 2.0, newEnd = pick(0, 16) / 2.0,
                         newOffset = pick(0, 4) / 2.0;
            clip_.setRegion(newStart, newEnd, newOffset, true, false);
            record([=, this] { clip_.setRegion(newStart, newEnd, newOffset, true, false); },
                   [=, this] { clip_.setRegion(start, end, offset, true, false); });
            break;
        }
        default: {
            using Whole = Clip::EntireClipAction;
            const bool grow = pick(0, 1) == 0;
            const Whole there = grow ? Whole::ScaleEntireClip200 : Whole::ScaleEntireClip50;
            const Whole back = grow ? Whole::ScaleEntireClip50 : Whole::ScaleEntireClip200;
            if (clip_.processEntireClipAction(there))
                record([=, this] { clip_.processEntireClipAction(there); },
                       [=, this] { clip_.processEntireClipAction(back); });
            break;
        }
        }
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

    void record(std::function<void()> redo, std::function<void()> undo)
    {
        undo_.addLambdaAction(std::move(redo), std::move(undo));
    }

    void automationStep()
    {
        static constexpr int32_t kLanes[] = {1, kAutoDest_CC64, kAutoDest_PitchBend, kAutoDest_Macro0};
        const int32_t lane = kLanes[pick(0, 3)];
        const AutomationPoints* points = clip_.lanes[size_t(lane)].get();
        const int count = points ? int(points->size()) : 0;
        if (count == 0 || pick(0, 2) == 0) {
            const uint64_t at = uint64_t(pick(0, count));
            const double time = pick(0, 63) / 8.0, value = pick(0, 64) / 64.0;
            if (clip_.insertAutomationEvent(lane, at, time, value) >= 0)
                record([=, this] { clip_.insertAutomationEvent(lane, at, time, value); },
                       [=, this] { clip_.removeAutomationEvent(lane, at); });
            return;
        }
        const uint64_t at = uint64_t(pick(0, count - 1));
        const AutomationEvent old = (*points)[at];
        switch (pick(0, 2)) {
        case 0: {
            clip_.removeAutomationEvent(lane, at);
            record([=, this] { clip_.removeAutomationEvent(lane, at); },
                   [=, this] {
                       clip_.insertAutomationEvent(lane, at, old.timeStamp, old.value);
                       clip_.setAutomationEventCurve(lane, at, old.curve);
                   });
            break;
        }
        case 1: {
            const double value = pick(0, 64) / 64.0;
            if (clip_.setAutomationEvent(lane, at, old.timeStamp, value))
                record([=, this] { clip_.setAutomationEvent(lane, at, old.timeStamp, value); },
                       [=, this] { clip_.setAutomationEvent(lane, at, old.timeStamp, old.value); });
            break;
        }
        default: {
            const double curve = pick(0, 8) / 8.0;
            if (clip_.setAutomationEventCurve(lane, at, curve))
                record([=, this] { clip_.setAutomationEventCurve(lane, at, curve); },
                       [=, this] { clip_.setAutomationEventCurve(lane, at, old.curve); });
            break;
        }
        }
    }

    Clip& clip_;
    UndoManager& undo_;
    std::mt19937 rng_;
};

// The slot's object in the processor's state, found wherever the state keeps it.
const json* findMember(const json& node, const std::string& key)
{
    if (!node.is_object())
        return nullptr;
    if (const auto found = node.find(key); found != node.end())
        return &*found;
    for (const auto& [name, child] : node.items())
        if (const json* inner = findMember(child, key))
            return inner;
    return nullptr;
}

}  // namespace clip_edits_test

using namespace clip_edits_test;

// Seeded sequences of note, expression, automation, region and scaling edits (one slot each),
// undone and redone three times over: after every step the processor's copy equals the
// controller's and the note list is in step; undoing everything gives back the first clip, redoing
// it the last, and the processor's state holds the same clip. The insert that grows the timeline's
// room (slot 0) sends the whole clip: the processor's copy, which never grows on the audio thread,
// takes every note and has at least the controller's room.
TEST(ControllerClipEdits, RandomEditsUndoAndRedoKeepBothCopiesEqual)
{
    Pair p;
    for (const int32_t slot : {3, 4}) {
        SCOPED_TRACE(slot);
        ControllerMidiClip& clip = *p.controller->midiClipBank().clip(slot);
        const std::shared_ptr<MidiClip>& processorClip = p.dsp->clipPlayer().clip(slot).clip;
        UndoManager undo;
        RandomEditor editor(clip, undo, uint32_t(slot));
        const json first = jsonOf(clip);
        auto check = [&](int step) {
            ASSERT_TRUE(noteListInStep(clip)) << "step " << step;
            ASSERT_EQ(jsonOf(*processorClip), jsonOf(clip)) << "step " << step;
        };
        for (int step = 0; step < 70; ++step) {
            editor.step();
            check(step);
        }
        const json last = jsonOf(clip);
        ASSERT_GT(clip.noteList().size(), 3u);
        // The first round compares the copies after every step, the later ones at their ends.
        for (int round = 0; round < 3; ++round) {
            for (int step = 0; undo.canUndo(); ++step) {
                undo.undo();
                if (round == 0)
                    check(-step);
            }
            check(-1000);
            ASSERT_EQ(jsonOf(clip), first) << "round " << round;
            for (int step = 0; undo.canRedo(); ++step) {
                undo.redo();
                if (round == 0)
                    check(step);
            }
            check(1000);
            ASSERT_EQ(jsonOf(clip), last) << "round " << round;
        }
        const json state = payloadOf(p.processorState());
        const json* member = findMember(state, p.dsp->clipPlayer().clip(slot).jsonKey(false));
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->at("clip"), last);
    }

    ControllerMidiClip& clip = *p.controller->midiClipBank().clip(0);
    const std::shared_ptr<MidiClip>& processorClip = p.dsp->clipPlayer().clip(0).clip;
    const size_t room = clip.timeline.capacity();
    for (size_t n = 0; n < room / 2 + 1; ++n)
        clip.insertNote(noteOf(60, double(n) / 16.0, 0.0625), true);
    ASSERT_GT(clip.timeline.capacity(), room);
    EXPECT_EQ(jsonOf(*processorClip), jsonOf(clip));
    EXPECT_GE(processorClip->timeline.capacity(), clip.timeline.capacity());
}

// An edit whose note or list the receiver left unclaimed (it dropped the edit) is followed by the
// whole clip; an edit that carries nothing by address travels alone.
TEST(ControllerClipEdits, UnclaimedEditIsFollowedByTheWholeClip)
{
    ControllerFixture fixture;
    fixture.connectRecorder();
    ControllerMidiClip& clip = *fixture.controller->midiClipBank().clip(0);
    fixture.recorder->takeMessages();
    clip.insertNote(noteOf(60, 1.0, 0.5), true);
    clip.setNoteMuted(0, true);
    clip.insertAutomationEvent(kAutoDest_PitchBend, 0, 1.0, 0.25);
    EXPECT_EQ(sentClipMessages(fixture),
              (std::vector<std::string>{"edit1", "load", "edit3", "edit12", "load"}));
}
