// The controller clip's edits: each changes the controller's copy, keeps its note list in step and
// reaches the processor's copy as the same action, so that after any sequence of edits, undos and
// redos both copies hold the same clip.
#include "ControllerFixture.h"
#include "tests/Controller/ClipNotes.h"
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
#include <tuple>
#include <utility>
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
    return clipNote(key, start, length, channel);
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

namespace clip_edits_test {

// A controller whose processor is a recording point, with the first MIDI clip's dependents heard.
struct ClipRig
{
    ClipRig()
    {
        fixture.connectRecorder();
        clip.addDependent(&log);
        fixture.recorder->takeMessages();
    }
    ~ClipRig() { clip.removeDependent(&log); }

    std::vector<std::string> sent() { return sentClipMessages(fixture); }
    std::vector<int32_t> takeCodes() { return std::exchange(log.codes, {}); }
    void addNotes(std::initializer_list<MidiNote> notes)
    {
        for (const MidiNote& note : notes)
            clip.insertNote(note, false);
        takeCodes();
        fixture.recorder->takeMessages();
    }

    ControllerFixture fixture;
    ControllerMidiClip& clip = *fixture.controller->midiClipBank().clip(0);
    CodeLog log;
};

std::vector<std::tuple<int32_t, double, double, int32_t>> notesIn(const Clip& clip)
{
    std::vector<std::tuple<int32_t, double, double, int32_t>> notes;
    for (const auto& note : clip.noteList())
        notes.emplace_back(note->noteNum, note->timeStamp, note->length, note->channel);
    return notes;
}

}  // namespace clip_edits_test

// The first content edit after a load announces 32, 33 and its code, later ones 33 and their
// code; a view change marks a clip with a file view-edited and nothing else, one without a file
// not at all.
TEST(ControllerClipEdits, ContentAndViewCodes)
{
    ClipRig rig;
    rig.clip.tookFile("/tmp/clips/Bass.vellclip");
    rig.takeCodes();
    rig.clip.insertNote(noteOf(60, 1.0, 1.0), true);
    EXPECT_EQ(rig.takeCodes(), (std::vector<int32_t>{32, 33, 5}));
    rig.clip.setNoteAttribute(0, kAttrVelocity, 0.5);
    EXPECT_EQ(rig.takeCodes(), (std::vector<int32_t>{33, 7}));

    rig.clip.tookFile("/tmp/clips/Bass.vellclip");
    rig.takeCodes();
    rig.clip.setGridWidth(2.0, false);
    EXPECT_EQ(rig.takeCodes(), (std::vector<int32_t>{17}));
    EXPECT_TRUE(rig.clip.isViewEdited());
    EXPECT_FALSE(rig.clip.isModified());

    ControllerMidiClip& other = *rig.fixture.controller->midiClipBank().clip(1);
    other.setGridWidth(2.0, false);
    EXPECT_FALSE(other.isViewEdited());
    EXPECT_FALSE(other.isModified());
}

// Moves within an edit batch are each applied and sent at once, but the batch announces each code
// once and refits the display once, at its end (nested batches at the outermost end).
TEST(ControllerClipEdits, AnEditBatchAnnouncesAndRefitsOnceAtItsEnd)
{
    ClipRig rig;
    rig.clip.setDisplayLength(8.0);
    rig.addNotes({noteOf(60, 1.0, 1.0), noteOf(62, 2.0, 1.0), noteOf(64, 3.0, 1.0)});
    const double lengthBefore = rig.clip.displayLength;
    {
        ControllerClipBase::EditBatch outer(rig.clip);
        {
            ControllerClipBase::EditBatch inner(rig.clip);
            EXPECT_TRUE(rig.clip.moveNote(2, 40.0, 64));
            EXPECT_TRUE(rig.clip.moveNote(0, 1.5, 61));
        }
        EXPECT_TRUE(rig.clip.moveNote(1, 2.5, 62));
        EXPECT_EQ(rig.sent(), (std::vector<std::string>{"edit5", "edit5", "edit5"}));
        EXPECT_EQ(rig.takeCodes(), std::vector<int32_t>{});
        EXPECT_EQ(rig.clip.displayLength, lengthBefore);
    }
    EXPECT_EQ(rig.takeCodes(), (std::vector<int32_t>{33, 5, 20}));
    EXPECT_DOUBLE_EQ(rig.clip.displayLength, 41.0);
    EXPECT_EQ(notesIn(rig.clip), (std::vector<std::tuple<int32_t, double, double, int32_t>>{
                                     {61, 1.5, 1.0, 0}, {62, 2.5, 1.0, 0}, {64, 40.0, 1.0, 0}}));
    // Without a batch each move announces and refits by itself.
    EXPECT_TRUE(rig.clip.moveNote(2, 3.0, 64));
    EXPECT_EQ(rig.takeCodes(), (std::vector<int32_t>{33, 5, 20}));
}

// Region validation holds each value to its limits and sends the region once when anything
// changed (or when forced); a region set to what it is sends and announces nothing.
TEST(ControllerClipEdits, ValidateRegionHoldsTheLimits)
{
    struct Case
    {
        double start, end, offset;
        double wantStart, wantEnd, wantOffset;
    };
    for (const Case& c : {Case{-1, 5000, 10, 0, 3996, 10}, Case{5, 5, 0, 5, 5.03125, 0},
                          Case{4000, 4001, -1, 3995.96875, 3996, 0}, Case{1, 3, 5, 1, 3, 2}}) {
        SCOPED_TRACE(c.start);
        ClipRig rig;
        rig.clip.regionStartBeats = c.start;
        rig.clip.regionEndBeats = c.end;
        rig.clip.regionOffsetBeats = c.offset;
        EXPECT_TRUE(rig.clip.validateRegion(false));
        EXPECT_EQ(rig.clip.regionStartBeats, c.wantStart);
        EXPECT_EQ(rig.clip.regionEndBeats, c.wantEnd);
        EXPECT_EQ(rig.clip.regionOffsetBeats, c.wantOffset);
        EXPECT_EQ(rig.sent(), (std::vector<std::string>{"edit0"}));
        EXPECT_GE(rig.clip.displayLength, rig.clip.gridXOffset + rig.clip.gridWidth);
    }
    ClipRig rig;
    rig.clip.setRegion(0.0, 4.0, 0.0, true, true);
    EXPECT_TRUE(rig.sent().empty());
    EXPECT_TRUE(rig.takeCodes().empty());
    EXPECT_FALSE(rig.clip.validateRegion(false));
    EXPECT_TRUE(rig.clip.validateRegion(true));
    EXPECT_EQ(rig.sent(), (std::vector<std::string>{"edit0"}));
}

// The view setters clamp to the view's limits and keep the window inside the rows.
TEST(ControllerClipEdits, ViewSettersClamp)
{
    ClipRig rig;
    Clip& clip = rig.clip;
    clip.setGridXOffset(4000.0, false);
    EXPECT_EQ(clip.gridXOffset, 3995.96875);
    EXPECT_EQ(clip.gridWidth, 1.0 / 32.0);
    clip.setGridXOffset(0.0, false);
    clip.setGridWidth(0.0, false);
    EXPECT_EQ(clip.gridWidth, 1.0 / 32.0);

    clip.setGridYOffset(100.0);
    EXPECT_EQ(clip.gridYOffset, 100.0);
    EXPECT_EQ(clip.gridHeight, 28.0);
    Clip& arp = *rig.fixture.controller->arpClipBank().clip(0);
    arp.setGridYOffset(100.0);
    EXPECT_EQ(arp.gridYOffset, 42.0);
    EXPECT_EQ(arp.gridHeight, 8.0);

    clip.setDisplayLength(16.0);
    clip.setGridWidth(4.0, false);
    clip.setGridXOffset(6.0, false);
    EXPECT_EQ(clip.getScrollFraction(), 0.5);

    rig.takeCodes();
    clip.setSelectedLane({Clip::LaneKind::Automation, kAutoDest_CC64});
    EXPECT_EQ(rig.takeCodes(), (std::vector<int32_t>{12, 11}));
    EXPECT_TRUE(clip.isAutomationLaneActive(kAutoDest_CC64));
    EXPECT_FALSE(clip.isAutomationLaneActive(kAutoDest_CC0));
}

// With the automatic grid anchored at width 4 and division 4, the division follows the zoom
// between the odd part of the division and 32.
TEST(ControllerClipEdits, AutomaticGridFollowsTheZoom)
{
    ClipRig rig;
    Clip& clip = rig.clip;
    clip.setAutoAdjustGrid(true);
    for (const auto& [width, division] : std::vector<std::pair<double, int32_t>>{
             {2, 8}, {1, 16}, {0.5, 32}, {0.125, 32}, {4, 4}, {8, 2}, {16, 1}, {64, 1}}) {
        clip.setGridWidth(width, false);
        EXPECT_EQ(clip.gridDivision, division) << width;
    }
}

// Notes keep their order in the list: an insert before all others renumbers them, an equal note
// goes before its twin; unchanged values are refused.
TEST(ControllerClipEdits, NoteEdits)
{
    ClipRig rig;
    Clip& clip = rig.clip;
    rig.addNotes({noteOf(60, 1.0, 1.0), noteOf(62, 2.0, 1.0)});
    EXPECT_EQ(clip.insertNote(noteOf(64, 0.5, 0.5), true), 0);
    const MidiNote* twin = clip.noteList()[1].get();
    EXPECT_EQ(clip.insertNote(noteOf(60, 1.0, 1.0), true), 1);
    EXPECT_NE(clip.noteList()[1].get(), twin);
    EXPECT_EQ(clip.noteList()[2].get(), twin);
    EXPECT_TRUE(noteListInStep(clip));

    EXPECT_FALSE(clip.moveNote(0, 0.5, 64));
    EXPECT_TRUE(clip.moveNote(0, 0.5, 65));
    EXPECT_FALSE(clip.setNoteMuted(0, false));
    EXPECT_FALSE(clip.setNoteLength(0, 0.5, false, false, true));
    EXPECT_FALSE(clip.moveNote(9, 0.0, 60));

    // The note at 2 with length 1 grows at its start: its end stays at 3.
    EXPECT_TRUE(clip.setNoteLengthFromStart(3, 1.5, false));
    const auto& grown = *clip.noteList()[3];
    EXPECT_EQ(grown.timeStamp, 1.5);
    EXPECT_EQ(grown.endTime(), 3.0);
    EXPECT_TRUE(noteListInStep(clip));

    EXPECT_EQ(clip.insertExpressionEvent(0, 0, 0, 0.25, 0.5, 0.5, true), 0);
    EXPECT_EQ(clip.insertExpressionEvent(0, 0, 1, 0.25, 0.5, 0.5, true), -1);
    EXPECT_EQ(clip.insertExpressionEvent(0, 0, 1, 0.25, 0.75, 0.3, true), 1);
    EXPECT_EQ(clip.insertExpressionEvent(0, 0, 5, 0.5, 0.75, 0.3, true), -1);
    EXPECT_TRUE(clip.setExpressionEvent(0, 0, 1, 0.375, 0.75, -1.0));
    EXPECT_EQ(clip.noteList()[0]->expressionEvents[0][1].curve, 0.3);
    EXPECT_FALSE(clip.setExpressionEvent(0, 0, 1, 0.375, 0.75, 0.9));
    EXPECT_TRUE(clip.setExpressionEventCurve(0, 0, 1, 0.9));
    EXPECT_FALSE(clip.removeExpressionEvent(0, 0, 2));
    rig.takeCodes();
    EXPECT_TRUE(clip.removeExpressionEvent(0, static_cast<int32_t>(NoteExpression::Tuning), 0) == false);
    EXPECT_TRUE(rig.takeCodes().empty());
}

// A listed note shortens an earlier note of its key and channel to end where it starts and
// removes one that starts inside it; trimming ends a note where the next of its key starts, and
// of notes with the same key and start only the longest stays.
TEST(ControllerClipEdits, OverlapsTrimsAndDuplicates)
{
    using Notes = std::vector<std::tuple<int32_t, double, double, int32_t>>;
    {
        ClipRig rig;
        rig.addNotes({noteOf(60, 1.0, 2.0), noteOf(60, 2.5, 0.5), noteOf(60, 1.0, 2.0, 1),
                      noteOf(60, 2.0, 2.0), noteOf(61, 2.5, 0.5)});
        const auto listed = rig.clip.getNotesByIndex(std::vector<int64_t>{2});
        ASSERT_EQ(listed.size(), 1u);
        ASSERT_EQ(listed[0]->timeStamp, 2.0);
        Clip::OverlapResult result;
        rig.clip.findOverlappedNotes(listed, false, 0.0, 8.0, true, &result);
        EXPECT_EQ(notesIn(rig.clip), (Notes{{60, 1, 1, 0}, {60, 1, 2, 1}, {60, 2, 2, 0}, {61, 2.5, 0.5, 0}}));
        ASSERT_EQ(result.removed.size(), 1u);
        EXPECT_EQ(result.removed[0].timeStamp, 2.5);
        EXPECT_EQ(result.oldLengths, std::vector<double>{2.0});
        EXPECT_TRUE(noteListInStep(rig.clip));
    }
    {
        // Listed notes of one key leave each other alone; an earlier note ends at the first of
        // them, and one starting inside the second goes.
        ClipRig rig;
        rig.addNotes(
            {noteOf(60, 0.0, 4.0), noteOf(60, 1.0, 2.0), noteOf(60, 2.0, 2.0), noteOf(60, 3.5, 1.0)});
        const auto listed = rig.clip.getNotesByIndex(std::vector<int64_t>{2, 1});
        ASSERT_EQ(listed.size(), 2u);
        Clip::OverlapResult result;
        rig.clip.findOverlappedNotes(listed, false, 0.0, 8.0, true, &result);
        EXPECT_EQ(notesIn(rig.clip), (Notes{{60, 0, 1, 0}, {60, 1, 2, 0}, {60, 2, 2, 0}}));
        ASSERT_EQ(result.removed.size(), 1u);
        EXPECT_EQ(result.removed[0].timeStamp, 3.5);
        EXPECT_EQ(result.oldLengths, std::vector<double>{4.0});
    }
    {
        ClipRig rig;
        rig.addNotes(
            {noteOf(60, 0.0, 2.0), noteOf(60, 1.0, 1.0), noteOf(62, 0.0, 4.0), noteOf(62, 0.0, 1.0)});
        rig.clip.trimOverlappingNotes(60, true);
        rig.clip.removeDuplicateNotes();
        EXPECT_EQ(notesIn(rig.clip), (Notes{{60, 0, 1, 0}, {62, 0, 4, 0}, {60, 1, 1, 0}}));
        EXPECT_TRUE(noteListInStep(rig.clip));
    }
}

// Wrapping moves the region's content earlier, what leaves at its start coming back at its end:
// notes by their starts, a lane so that every time reads the value from `amount` later.
TEST(ControllerClipEdits, WrapInRegion)
{
    ClipRig rig;
    Clip& clip = rig.clip;
    rig.addNotes({noteOf(60, 0.5, 0.25), noteOf(62, 2.0, 0.25), noteOf(64, 5.0, 0.25)});
    clip.insertAutomationEvent(kAutoDest_CC0, 0, 0.0, 0.0);
    clip.insertAutomationEvent(kAutoDest_CC0, 1, 4.0, 1.0);
    const MidiClip before = clip;
    clip.wrapNotesInRegion(4.0);
    EXPECT_EQ(jsonOf(clip), jsonOf(before));

    rig.fixture.recorder->takeMessages();
    clip.wrapNotesInRegion(1.0);
    EXPECT_EQ(notesIn(clip), (std::vector<std::tuple<int32_t, double, double, int32_t>>{
                                 {62, 1, 0.25, 0}, {60, 3.5, 0.25, 0}, {64, 5, 0.25, 0}}));
    EXPECT_TRUE(noteListInStep(clip));
    for (const double t : {0.5, 1.5, 2.75, 3.25, 3.5}) {
        const double from = t + 1.0 < 4.0 ? t + 1.0 : t - 3.0;
        // Within the resolution of the shared curve table.
        EXPECT_NEAR(clip.getAutomationValue(kAutoDest_CC0, t, -1, false),
                    before.getAutomationValue(kAutoDest_CC0, from, -1, false), 1e-3)
            << t;
    }
    EXPECT_EQ(rig.sent(), (std::vector<std::string>{"load"}));
}

// Doubling appends the content after the display length and doubles the region; doubling or
// scaling that would end past the last beat a clip holds changes nothing.
TEST(ControllerClipEdits, DoubleAndScaleTheWholeClip)
{
    using Whole = Clip::EntireClipAction;
    ClipRig rig;
    Clip& clip = rig.clip;
    rig.addNotes({noteOf(60, 0.5, 0.25), noteOf(62, 2.0, 0.5)});
    clip.insertAutomationEvent(kAutoDest_CC0, 0, 1.0, 0.25);
    clip.insertAutomationEvent(kAutoDest_CC0, 1, 3.0, 0.75);
    ASSERT_TRUE(clip.processEntireClipAction(Whole::DoubleEntireClip));
    EXPECT_EQ(notesIn(clip), (std::vector<std::tuple<int32_t, double, double, int32_t>>{
                                 {60, 0.5, 0.25, 0}, {62, 2, 0.5, 0}, {60, 4.5, 0.25, 0}, {62, 6, 0.5, 0}}));
    EXPECT_EQ(clip.regionEndBeats, 8.0);
    for (const double t : {0.0, 1.5, 2.5, 3.5})
        EXPECT_DOUBLE_EQ(clip.getAutomationValue(kAutoDest_CC0, t + 4.0, -1, false),
                         clip.getAutomationValue(kAutoDest_CC0, t, -1, false))
            << t;

    ASSERT_TRUE(clip.processEntireClipAction(Whole::ScaleEntireClip50));
    EXPECT_EQ(clip.regionEndBeats, 4.0);
    EXPECT_EQ(clip.noteList()[3]->timeStamp, 3.0);
    EXPECT_EQ(clip.noteList()[3]->length, 0.25);

    clip.insertNote(noteOf(70, 2000.0, 1.0), false);
    const json before = jsonOf(clip);
    rig.fixture.recorder->takeMessages();
    EXPECT_FALSE(clip.processEntireClipAction(Whole::ScaleEntireClip200));
    clip.setDisplayLength(2500.0);
    EXPECT_FALSE(clip.processEntireClipAction(Whole::DoubleEntireClip));
    EXPECT_EQ(jsonOf(clip), before);
    EXPECT_TRUE(rig.sent().empty());
}

// Removing a lane's only point removes the lane; the next point makes it again and goes whole.
// An equal point is refused anywhere in the lane; selected flags stay apart from the edits.
TEST(ControllerClipEdits, AutomationPointsAndLanes)
{
    ClipRig rig;
    Clip& clip = rig.clip;
    constexpr int32_t kLane = kAutoDest_PitchBend;
    EXPECT_EQ(clip.insertAutomationEvent(kLane, 1, 1.0, 0.5), -1);
    EXPECT_EQ(clip.insertAutomationEvent(kLane, 0, 1.0, 0.5), 0);
    EXPECT_TRUE(clip.removeAutomationEvent(kLane, 0));
    EXPECT_EQ(clip.lanes[kLane], nullptr);
    EXPECT_EQ(clip.insertAutomationEvent(kLane, 0, 2.0, 0.5), 0);
    EXPECT_EQ(clip.insertAutomationEvent(kLane, 1, 3.0, 0.25), 1);
    EXPECT_EQ(clip.insertAutomationEvent(kLane, 0, 3.0, 0.25), -1);
    EXPECT_FALSE(clip.setAutomationEvent(kLane, 1, 3.0, 0.25));
    EXPECT_TRUE(clip.setAutomationEvent(kLane, 1, 3.5, 0.25));
    EXPECT_FALSE(clip.setAutomationEventCurve(kLane, 1, 0.5));
    EXPECT_FALSE(clip.removeAutomationEvent(kLane, 2));
    // A point whose lane had room travels as a point edit; a lane made, grown or removed travels
    // whole (the recording point claims no list, so a whole clip follows each list).
    EXPECT_EQ(rig.sent(), (std::vector<std::string>{"edit12", "load", "edit12", "edit12", "load", "edit12",
                                                    "load", "edit11"}));
    EXPECT_EQ(clip.displayLength, 4.0);
    clip.insertAutomationEvent(kLane, 2, 6.0, 1.0);
    EXPECT_EQ(clip.displayLength, 6.0);

    AutomationPoints points{{0.0, 0.1, 0.5, true}, {1.0, 0.2, 0.5, true}};
    clip.setAutomationLane(kAutoDest_CC64, points);
    EXPECT_TRUE((*clip.lanes[kAutoDest_CC64])[0].selected);
    clip.setAutomationLane(kAutoDest_CC64, std::move(points));
    EXPECT_FALSE((*clip.lanes[kAutoDest_CC64])[0].selected);
    EXPECT_TRUE(points.empty());
    EXPECT_TRUE(clip.replaceAutomationEvents(kAutoDest_CC64, 0, 1,
                                             {{0.5, 0.3, 0.5, false}, {0.75, 0.4, 0.5, false}}));
    EXPECT_EQ(clip.lanes[kAutoDest_CC64]->size(), 3u);
    EXPECT_FALSE(clip.replaceAutomationEvents(kAutoDest_CC0, 0, 1, {{0.5, 0.3, 0.5, false}}));
    clip.removeAutomationLane(kAutoDest_CC64);
    EXPECT_EQ(clip.lanes[kAutoDest_CC64], nullptr);
}
