// The controller clip's edit selection, the slot and lasso selections, and the note grid's actions
// on the selected notes: each action reaches the processor's copy edit by edit, and its undo step
// gives back the clip exactly, its redo the edited clip, round after round.
#include "ControllerFixture.h"
#include "tests/Controller/ClipNotes.h"
#include "tests/Controller/ControllerPair.h"

#include "source/Controller/Clips/ControllerClips.h"
#include "source/Core/Files/TextFunctions.h"
#include "source/Core/UndoManager.h"
#include "source/DSP/MidiProcessors/ScaleTable.h"
#include "source/DSP/MidiProcessors/Arp.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace clip_selection_test {

using json = nlohmann::json;
using Clip = ControllerClipBase;
using NoteAction = Clip::SelectedNotesAction;
using Notes = std::vector<std::tuple<int32_t, double, double>>;

struct SelectionCodeLog : vst3::FObject
{
    std::vector<int32_t> codes;
    void update(vst3::FUnknown*, vst3::int32 message) override { codes.push_back(message); }
    std::vector<int32_t> take() { return std::exchange(codes, {}); }
};

json clipJson(const MidiClip& clip)
{
    json out;
    clip.toJson(out);
    return out;
}

MidiNote makeNote(int32_t key, double start, double length, int32_t channel = 0)
{
    return clipNote(key, start, length, channel);
}

Notes notesOfClip(const Clip& clip)
{
    Notes notes;
    for (const auto& note : clip.noteList())
        notes.emplace_back(note->noteNum, note->timeStamp, note->length);
    return notes;
}

// A processor and controller joined, with one slot's clip, both copies of it and the undo history
// an editor keeps.
struct ActionRig
{
    explicit ActionRig(int32_t slot = 0)
        : clip(*pair.controller->midiClipBank().clip(slot)),
          processorClip(pair.dsp->clipPlayer().clip(slot).clip)
    {}

    void addNotes(const std::vector<MidiNote>& notes)
    {
        for (const MidiNote& note : notes)
            clip.insertNote(note, true);
    }
    void select(const std::vector<int64_t>& indices)
    {
        for (const int64_t i : indices)
            clip.setNoteSelected(clip.noteList()[size_t(i)], true, true);
    }
    void perform(NoteAction action)
    {
        clip.performSelectedNotesAction(action, &undo, pair.controller->getControllerContext());
    }
    bool copiesEqual() const { return clipJson(*processorClip) == clipJson(clip); }

    // Undo gives back `before`, redo `after`, three times over, with the processor's copy in step.
    void checkUndoRounds(const json& before, const json& after)
    {
        for (int round = 0; round < 3; ++round) {
            undo.undo();
            EXPECT_EQ(clipJson(clip), before) << "undo, round " << round;
            EXPECT_TRUE(copiesEqual()) << "undo, round " << round;
            undo.redo();
            EXPECT_EQ(clipJson(clip), after) << "redo, round " << round;
            EXPECT_TRUE(copiesEqual()) << "redo, round " << round;
        }
    }

    Pair pair;
    ControllerMidiClip& clip;
    const std::shared_ptr<MidiClip>& processorClip;
    UndoManager undo;
};

// The slot selection keeps a group that holds the clicked slot, shifts it to a drop target and
// says whether it fits there; the lasso announces notes entering and every clear.
TEST(ControllerClipSelections, SlotAndLassoSelections)
{
    auto selection = vst3::IPtr<ClipSelection>::adopt(new ClipSelection);
    SelectionCodeLog codeLog;
    selection->addDependent(&codeLog);
    selection->selectSingle(3);
    selection->selectedSlots.push_back(5);
    codeLog.take();
    selection->selectKeepingGroup(5);
    EXPECT_EQ(selection->selectedSlots, (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(selection->anchorSlot, 5);
    EXPECT_TRUE(codeLog.take().empty());
    selection->getShiftedIndices(6);
    EXPECT_EQ(selection->shiftedSlots, (std::vector<int32_t>{6, 8}));
    EXPECT_EQ(codeLog.take(), (std::vector<int32_t>{1}));
    EXPECT_FALSE(selection->fitsAt(10));
    EXPECT_TRUE(selection->fitsAt(9));
    selection->getShiftedIndices(-1);
    EXPECT_TRUE(selection->shiftedSlots.empty());
    EXPECT_EQ(codeLog.take(), (std::vector<int32_t>{1}));
    selection->selectKeepingGroup(7);
    EXPECT_EQ(selection->selectedSlots, (std::vector<int32_t>{7}));
    EXPECT_EQ(codeLog.take(), (std::vector<int32_t>{1}));
    selection->selectedSlots.clear();
    EXPECT_TRUE(selection->fitsAt(22));
    EXPECT_FALSE(selection->fitsAt(23));
    selection->removeDependent(&codeLog);

    ActionRig rig;
    rig.addNotes({makeNote(60, 1.0, 1.0), makeNote(62, 3.0, 0.5)});
    LassoSelection& lasso = *rig.pair.controller->getControllerContext().lassoSelection;
    lasso.addDependent(&codeLog);
    lasso.setNoteSelected(0, true, rig.clip);
    lasso.setNoteSelected(0, true, rig.clip);
    lasso.setNoteSelected(1, true, rig.clip);
    EXPECT_EQ(codeLog.take(), (std::vector<int32_t>{5, 5}));
    const TimeRange span = lasso.getNotesRange();
    EXPECT_EQ(std::make_pair(span.start, span.end), std::make_pair(1.0, 3.5));
    lasso.setExpressionPointSelected(1, static_cast<int32_t>(NoteExpression::Tuning), 0, true, rig.clip);
    EXPECT_EQ(lasso.tuningPoints.size(), 1u);
    EXPECT_TRUE(codeLog.take().empty());
    rig.clip.commitLassoSelection(lasso);
    EXPECT_EQ(rig.clip.getSelectedNoteIndices(), (std::vector<int64_t>{0, 1}));
    EXPECT_TRUE(lasso.notes.empty() && lasso.tuningPoints.empty());
    lasso.clear();
    EXPECT_EQ(codeLog.take(), (std::vector<int32_t>{4, 4}));
    lasso.removeDependent(&codeLog);
}

// Note selection codes, a removed note leaving the selection, the time selection following the
// notes, the macro lane flags and the time selection's text.
TEST(ControllerClipSelections, EditSelectionState)
{
    ActionRig rig;
    Clip& clip = rig.clip;
    SelectionCodeLog codeLog;
    clip.addDependent(&codeLog);
    clip.selectAllNotes();
    EXPECT_EQ(codeLog.take(), (std::vector<int32_t>{26}));
    EXPECT_FALSE(clip.timeSelectionIncludesNotes);

    rig.addNotes({makeNote(60, 1.0, 1.0), makeNote(62, 2.0, 2.5), makeNote(64, 0.5, 0.25)});
    codeLog.take();
    const auto second = clip.noteList()[2];
    clip.setNoteSelected(second, true, true);
    EXPECT_EQ(codeLog.take(), (std::vector<int32_t>{26}));
    clip.setNoteSelected(second, true, true);
    clip.setNoteSelected(clip.noteList()[0], false, true);
    EXPECT_TRUE(codeLog.take().empty());
    const TimeRange span = clip.getSelectedNotesRange();
    EXPECT_EQ(std::make_pair(span.start, span.end), std::make_pair(2.0, 4.5));
    EXPECT_EQ(clip.timeSelection.start, 2.0);
    EXPECT_EQ(codeLog.take(), (std::vector<int32_t>{31}));
    EXPECT_EQ(clip.getTimeSelectionText(), midiNoteName(62, true) + " 1.3.1 - 2.1.3");

    clip.removeNote(second->noteIndex, true);
    EXPECT_TRUE(clip.prunePending);
    clip.setNoteSelected(clip.noteList()[0], true, false);
    EXPECT_EQ(clip.selectedNotes, std::vector<Clip::NoteRef>{clip.noteList()[0]});
    EXPECT_FALSE(second->selected);
    clip.clearNoteSelection(true);
    codeLog.take();
    const TimeRange none = clip.getSelectedNotesRange();
    EXPECT_EQ(std::make_pair(none.start, none.end), std::make_pair(-1.0, -1.0));
    EXPECT_EQ(clip.timeSelection.start, -1.0);

    clip.selectAllNotes();
    EXPECT_TRUE(clip.timeSelectionIncludesNotes);
    codeLog.take();
    clip.setLaneRangeFlag(0, true, false);
    clip.setLaneRangeFlag(3, true, false);
    EXPECT_EQ(codeLog.take(), (std::vector<int32_t>{31, 31}));
    clip.setLaneRangeFlag(3, true, true);
    EXPECT_EQ(codeLog.take(), (std::vector<int32_t>{31}));
    EXPECT_FALSE(clip.macroLaneRangeFlags[0]);
    clip.setLaneRangeFlag(3, true, true);
    EXPECT_TRUE(codeLog.take().empty());

    clip.clearAllSelections();
    EXPECT_TRUE(clip.selectedNotes.empty());
    EXPECT_FALSE(clip.macroLaneRangeFlags[3]);
    clip.timeSelection = {0.0, 4.5};
    clip.timeSelectionActive = true;
    EXPECT_EQ(clip.getTimeSelectionText(), "1.1.1 - 2.1.3");
    EXPECT_EQ(formatBarBeatSixteenth(5.75), "2.2.4");
    clip.removeDependent(&codeLog);
}

// Copies for the clipboard: a time range cuts the notes at its edges (a note's tail keeps its
// expression points at their clip times), a lane's stretch without points gives its two edge
// values, and MIDI keys become pattern rows.
TEST(ControllerClipSelections, CopiesForTheClipboard)
{
    ActionRig rig;
    Clip& clip = rig.clip;
    MidiNote held = makeNote(60, 1.0, 3.0);
    held.expressionEvents.edit(0) = {{0.5, 0.2, 0.5, false}, {2.5, 0.8, 0.5, false}};
    rig.addNotes({held, makeNote(62, 2.5, 2.0), makeNote(64, 5.0, 1.0)});
    clip.insertAutomationEvent(kAutoDest_PitchBend, 0, 0.0, 0.0);
    clip.insertAutomationEvent(kAutoDest_PitchBend, 1, 4.0, 1.0);
    clip.setSelectedLane({Clip::LaneKind::Automation, kAutoDest_PitchBend});
    clip.timeSelection = {2.0, 3.0};
    clip.timeSelectionActive = true;
    clip.timeSelectionIncludesNotes = true;
    clip.timeSelectionIncludesLane = true;

    ClipEditClipboard clipboard;
    clip.captureSelection(clipboard);
    ASSERT_EQ(clipboard.notes.size(), 2u);
    EXPECT_EQ(std::make_tuple(clipboard.notes[0].timeStamp, clipboard.notes[0].length),
              std::make_tuple(2.0, 1.0));
    EXPECT_EQ(clipboard.notes[0].expressionEvents[0][0].timeStamp, -0.5);
    EXPECT_EQ(clipboard.notes[0].expressionEvents[0][1].timeStamp, 1.5);
    EXPECT_EQ(std::make_tuple(clipboard.notes[1].timeStamp, clipboard.notes[1].length),
              std::make_tuple(2.5, 0.5));
    EXPECT_EQ(clipboard.notes[1].noteIndex, -1);
    ASSERT_EQ(clipboard.lanes.size(), 1u);
    const AutomationPoints& points = clipboard.lanes[0].points;
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(std::make_tuple(points[0].timeStamp, points[0].value), std::make_tuple(2.0, 0.5));
    EXPECT_EQ(std::make_tuple(points[1].timeStamp, points[1].value),
              std::make_tuple(3.0, clip.getAutomationValue(kAutoDest_PitchBend, 3.0, -1, true)));
    EXPECT_TRUE(clipboard.fromTimeSelection);
    EXPECT_EQ(clipboard.range.end, 3.0);

    std::vector<MidiNote> keys;
    for (const int32_t key : {60, 64, 60, 67})
        keys.push_back(makeNote(key, 0.0, 1.0));
    std::vector<int32_t> rows;
    for (const MidiNote& note : notesToPatternRows(keys))
        rows.push_back(note.noteNum);
    EXPECT_EQ(rows, (std::vector<int32_t>{0, 1, 0, 2}));
}

// Each action on a selection, as a table: the notes afterwards, the processor's copy equal to the
// controller's, and three rounds of undo and redo giving back either clip exactly.
TEST(ControllerClipSelections, SelectedNotesActions)
{
    struct Case
    {
        const char* name;
        NoteAction action;
        std::vector<MidiNote> notes;
        std::vector<int64_t> selected;
        Notes expected;
    };
    const std::vector<Case> cases = {
        {"quantize",
         NoteAction::Quantize,
         {makeNote(60, 0.3, 0.3), makeNote(62, 0.37, 0.05)},
         {0, 1},
         {{60, 0.25, 0.25}, {62, 0.25, 0.25}}},
        {"quantize merges one key",
         NoteAction::Quantize,
         {makeNote(60, 0.2, 0.25), makeNote(60, 0.3, 0.6)},
         {0, 1},
         {{60, 0.25, 0.5}}},
        {"chop",
         NoteAction::Chop,
         {makeNote(60, 0.0, 0.3), makeNote(62, 1.0, 1.0), makeNote(64, 2.0, 0.25)},
         {0, 1, 2},
         {{60, 0.0, 0.25},
          {60, 0.25, 0.25},
          {62, 1.0, 0.25},
          {62, 1.25, 0.25},
          {62, 1.5, 0.25},
          {62, 1.75, 0.25},
          {64, 2.0, 0.25}}},
        {"legato",
         NoteAction::Legato,
         {makeNote(60, 0.0, 0.25), makeNote(64, 0.0, 0.25), makeNote(62, 1.0, 0.5), makeNote(65, 2.0, 3.0),
          makeNote(67, 2.5, 0.25)},
         {0, 1, 2, 3},
         {{60, 0.0, 1.0}, {64, 0.0, 1.0}, {62, 1.0, 1.0}, {65, 2.0, 3.0}, {67, 2.5, 0.25}}},
        {"quantize resolves overlaps",
         NoteAction::Quantize,
         {makeNote(60, 0.0, 1.2), makeNote(60, 1.1, 0.5)},
         {1},
         {{60, 0.0, 1.0}, {60, 1.0, 0.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionRig rig;
        rig.addNotes(c.notes);
        rig.select(c.selected);
        const json before = clipJson(rig.clip);
        rig.perform(c.action);
        EXPECT_EQ(notesOfClip(rig.clip), c.expected);
        EXPECT_TRUE(rig.copiesEqual());
        EXPECT_EQ(rig.undo.size(), 1u);
        rig.checkUndoRounds(before, clipJson(rig.clip));
    }
}

// Mute mutes a mixed selection, unmutes one that is all muted, and its undo unmutes every note;
// an action with nothing selected, and conforming with the key off, record nothing; with the
// macro lanes shown no note stays selected.
TEST(ControllerClipSelections, MuteAndActionsThatRecordNothing)
{
    ActionRig rig;
    Clip& clip = rig.clip;
    rig.addNotes({makeNote(60, 0.0, 1.0), makeNote(62, 1.0, 1.0)});
    clip.setNoteMuted(0, true);
    rig.select({0, 1});
    rig.perform(NoteAction::Mute);
    EXPECT_TRUE(clip.noteList()[0]->muted && clip.noteList()[1]->muted);
    EXPECT_TRUE(rig.copiesEqual());
    EXPECT_EQ(clip.selectedNotes.size(), 2u);
    EXPECT_TRUE(clip.timeSelectionIncludesNotes);
    rig.undo.undo();
    EXPECT_FALSE(clip.noteList()[0]->muted || clip.noteList()[1]->muted);
    EXPECT_TRUE(rig.copiesEqual());
    rig.undo.redo();
    rig.perform(NoteAction::Mute);
    EXPECT_FALSE(clip.noteList()[0]->muted || clip.noteList()[1]->muted);
    EXPECT_EQ(rig.undo.size(), 2u);

    clip.clearAllSelections();
    rig.perform(NoteAction::Quantize);
    rig.select({0});
    rig.perform(NoteAction::ConformToScale);
    rig.perform(NoteAction::Quantize);  // already on the grid
    EXPECT_EQ(rig.undo.size(), 2u);

    rig.pair.controller->setParamNormalized(408000028, 1.0);
    ASSERT_TRUE(clip.isMacroAutomationShown(false));
    rig.perform(NoteAction::Mute);
    EXPECT_TRUE(clip.selectedNotes.empty());
    rig.undo.undo();
    EXPECT_TRUE(clip.selectedNotes.empty());
}

// Conform to Scale moves the notes outside the pitch quantizer's scale down to the nearest tone
// of it, as one undo step.
TEST(ControllerClipSelections, ConformToScale)
{
    ActionRig rig;
    const int32_t major = ScaleTable::instance().findMajorOrMinorScale(false);
    if (!ScaleTable::instance().loaded() || major < 0)
        GTEST_SKIP() << "no scale table";
    auto setPlain = [&](vst3::ParamID id, double plain) {
        vst3::Parameter* parameter = rig.pair.controller->getParameterObject(id);
        ASSERT_NE(parameter, nullptr);
        rig.pair.controller->setParamNormalized(id, parameter->toNormalized(plain));
    };
    setPlain(14000000, 1.0);  // the root C
    setPlain(14000001, double(major));
    rig.addNotes({makeNote(61, 0.0, 1.0), makeNote(64, 1.0, 1.0), makeNote(66, 2.0, 1.0)});
    rig.select({0, 1, 2});
    const json before = clipJson(rig.clip);
    rig.perform(NoteAction::ConformToScale);
    EXPECT_EQ(notesOfClip(rig.clip), (Notes{{60, 0.0, 1.0}, {64, 1.0, 1.0}, {65, 2.0, 1.0}}));
    ASSERT_EQ(rig.undo.size(), 1u);
    rig.checkUndoRounds(before, clipJson(rig.clip));
}

// A random sequence of selections and actions, each undone and redone, keeps both copies equal.
TEST(ControllerClipSelections, RandomActionsKeepBothCopiesEqual)
{
    ActionRig rig(2);
    std::mt19937 rng(7);
    auto pick = [&rng](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    // Distinct starts: notes of one key, channel and start would be twins whose order the clip
    // does not keep when one of them changes length.
    for (int n = 0; n < 24; ++n)
        rig.clip.insertNote(makeNote(60 + pick(0, 3), (n * 5 % 64) / 7.0, pick(1, 20) / 9.0, pick(0, 1)),
                            true);
    const json first = clipJson(rig.clip);
    rig.clip.setGridDivision(4);
    for (int step = 0; step < 30; ++step) {
        rig.clip.clearAllSelections();
        for (int k = pick(1, 6); k > 0; --k)
            rig.select({int64_t(pick(0, int(rig.clip.noteList().size()) - 1))});
        rig.perform(static_cast<NoteAction>(pick(1, 5)));
        ASSERT_TRUE(rig.copiesEqual()) << step;
    }
    const json last = clipJson(rig.clip);
    for (int round = 0; round < 3; ++round) {
        while (rig.undo.canUndo())
            rig.undo.undo();
        ASSERT_EQ(clipJson(rig.clip), first) << round;
        ASSERT_TRUE(rig.copiesEqual()) << round;
        while (rig.undo.canRedo())
            rig.undo.redo();
        ASSERT_EQ(clipJson(rig.clip), last) << round;
        ASSERT_TRUE(rig.copiesEqual()) << round;
    }
}

// Runs an operation's pair three times over: undo gives back `before`, redo `after`, and the
// processor's copy follows.
void checkPair(ActionRig& rig, const std::optional<Clip::UndoFuncs>& funcs, const json& before)
{
    ASSERT_TRUE(funcs.has_value());
    const json after = clipJson(rig.clip);
    EXPECT_TRUE(rig.copiesEqual());
    for (int round = 0; round < 3; ++round) {
        funcs->undo();
        EXPECT_EQ(clipJson(rig.clip), before) << round;
        EXPECT_TRUE(rig.copiesEqual()) << round;
        funcs->redo();
        EXPECT_EQ(clipJson(rig.clip), after) << round;
        EXPECT_TRUE(rig.copiesEqual()) << round;
    }
}

std::vector<std::pair<double, double>> pointsOf(const MidiClip& clip, int32_t lane)
{
    std::vector<std::pair<double, double>> points;
    if (clip.lanes[size_t(lane)])
        for (const AutomationEvent& point : *clip.lanes[size_t(lane)])
            points.emplace_back(point.timeStamp, point.value);
    return points;
}

// Splitting, erasing and inserting over a span of time, each with its undo pair.
TEST(ControllerClipSelections, TimeRangeNoteOperations)
{
    {
        ActionRig rig;
        rig.addNotes({makeNote(60, 0.5, 2.5), makeNote(62, 0.0, 1.0), makeNote(64, 2.0, 1.0)});
        const json before = clipJson(rig.clip);
        const auto funcs = rig.clip.splitNotesAtTimeRange({1.0, 2.0});
        EXPECT_EQ(notesOfClip(rig.clip),
                  (Notes{{62, 0.0, 1.0}, {60, 0.5, 0.5}, {60, 1.0, 1.0}, {60, 2.0, 1.0}, {64, 2.0, 1.0}}));
        checkPair(rig, funcs, before);
        EXPECT_FALSE(rig.clip.splitNotesAtTimeRange({3.0, 4.0}).has_value());
    }
    {
        ActionRig rig;
        rig.addNotes({makeNote(60, 1.0, 1.0), makeNote(62, 1.5, 1.0)});
        const json before = clipJson(rig.clip);
        const auto funcs = rig.clip.eraseNotesWithinTimeRange({1.0, 2.0});
        EXPECT_EQ(notesOfClip(rig.clip), (Notes{{62, 1.5, 1.0}}));
        checkPair(rig, funcs, before);
    }
    {
        ActionRig rig;
        const json before = clipJson(rig.clip);
        const auto funcs = rig.clip.insertNoteSelectionAtEmptyTime(
            {makeNote(60, 4.5, 1.0), makeNote(62, 5.0, 0.5)}, {4.0, 6.0}, 8.0);
        EXPECT_EQ(notesOfClip(rig.clip), (Notes{{60, 8.5, 1.0}, {62, 9.0, 0.5}}));
        checkPair(rig, funcs, before);
    }
    for (const auto& [existing, expected] : std::vector<std::pair<MidiNote, Notes>>{
             {makeNote(60, 1.0, 3.0), {{60, 1.0, 1.0}, {60, 2.0, 1.0}}},
             {makeNote(60, 1.9999, 2.0), {{60, 2.0, 1.0}}},
             {makeNote(60, 1.0, 3.0, 1), {{60, 1.0, 3.0}, {60, 2.0, 1.0}}},
         }) {
        ActionRig rig;
        rig.addNotes({existing});
        const json before = clipJson(rig.clip);
        const auto funcs = rig.clip.insertNotesAtTime({makeNote(60, 2.0, 1.0)});
        EXPECT_EQ(notesOfClip(rig.clip), expected);
        EXPECT_EQ(rig.clip.selectedNotes.size(), 1u);
        checkPair(rig, funcs, before);
    }
}

// Erasing a stretch of a lane holds its value there and steps back at the end; pasting points
// where the lane already holds their values changes nothing; an erase undone with selection
// leaves the restored points selected.
TEST(ControllerClipSelections, TimeRangeAutomationOperations)
{
    ActionRig rig;
    Clip& clip = rig.clip;
    const int32_t lane = 20;
    clip.insertAutomationEvent(lane, 0, 0.0, 0.0);
    clip.insertAutomationEvent(lane, 1, 2.0, 0.5);
    clip.insertAutomationEvent(lane, 2, 4.0, 1.0);
    const json before = clipJson(clip);
    const double at1 = clip.getAutomationValue(lane, 1.0, -1, false);
    const double at3 = clip.getAutomationValue(lane, 3.0, -1, false);
    const double at1_5 = clip.getAutomationValue(lane, 1.5, -1, false);
    const auto erase = clip.eraseAutomationWithinTimeRange(lane, {1.0, 3.0}, true);
    EXPECT_EQ(pointsOf(clip, lane), (std::vector<std::pair<double, double>>{
                                        {0.0, 0.0}, {1.0, at1}, {3.0, at1}, {3.0, at3}, {4.0, 1.0}}));
    checkPair(rig, erase, before);

    clip.setSelectedLane({Clip::LaneKind::Automation, lane});
    erase->undo();
    EXPECT_EQ(clip.selectedAutomationLane, lane);
    EXPECT_EQ(clip.selectedAutomationPoints, (std::vector<int64_t>{1}));
    EXPECT_TRUE((*clip.lanes[lane])[1].selected);

    EXPECT_FALSE(
        clip.insertAutomationAtTime(lane, {{0.0, 1.0, 0.5, false}, {1.0, 1.0, 0.5, false}}, 5.0, false)
            .has_value());
    const json flat = clipJson(clip);
    const auto paste =
        clip.insertAutomationAtTime(lane, {{0.0, 0.9, 0.5, false}, {0.5, 0.1, 0.5, false}}, 1.0, false);
    EXPECT_EQ(pointsOf(clip, lane),
              (std::vector<std::pair<double, double>>{
                  {0.0, 0.0}, {1.0, at1}, {1.0, 0.9}, {1.5, 0.1}, {1.5, at1_5}, {2.0, 0.5}, {4.0, 1.0}}));
    checkPair(rig, paste, flat);
}

// The clipboard and arrangement actions, each one undo step that gives the clip back exactly.
TEST(ControllerClipSelections, SelectionActions)
{
    using Action = Clip::SelectionAction;
    {
        // Cut: copy, then delete; one undo restores the notes and selects them again.
        ActionRig rig;
        ControllerContext& context = rig.pair.controller->getControllerContext();
        rig.addNotes({makeNote(60, 1.0, 1.0), makeNote(62, 2.0, 1.0), makeNote(64, 3.0, 1.0)});
        rig.select({0, 2});
        const json before = clipJson(rig.clip);
        rig.clip.performSelectionAction(Action::Copy, &rig.undo, context);
        rig.clip.performSelectionAction(Action::Delete, &rig.undo, context);
        EXPECT_EQ(notesOfClip(rig.clip), (Notes{{62, 2.0, 1.0}}));
        EXPECT_EQ(context.clipEditClipboard.notes.size(), 2u);
        ASSERT_EQ(rig.undo.size(), 1u);
        rig.checkUndoRounds(before, clipJson(rig.clip));
        rig.undo.undo();
        EXPECT_EQ(rig.clip.getSelectedNoteIndices().size(), 2u);

        // Paste by selection: the earliest note lands at the start of the time selection.
        rig.clip.clearAllSelections();
        rig.clip.timeSelection = {8.0, 9.0};
        const json beforePaste = clipJson(rig.clip);
        rig.clip.performSelectionAction(Action::Paste, &rig.undo, context);
        EXPECT_EQ(notesOfClip(rig.clip),
                  (Notes{{60, 1.0, 1.0}, {62, 2.0, 1.0}, {64, 3.0, 1.0}, {60, 8.0, 1.0}, {64, 10.0, 1.0}}));
        rig.checkUndoRounds(beforePaste, clipJson(rig.clip));
    }
    {
        // Duplicate in selection mode moves the time selection one span on.
        ActionRig rig;
        ControllerContext& context = rig.pair.controller->getControllerContext();
        rig.addNotes({makeNote(60, 1.0, 0.5), makeNote(62, 1.5, 0.5)});
        rig.select({0, 1});
        rig.clip.getSelectedNotesRange();
        rig.clip.timeSelectionIncludesNotes = true;
        const json before = clipJson(rig.clip);
        rig.clip.performSelectionAction(Action::Duplicate, &rig.undo, context);
        EXPECT_EQ(notesOfClip(rig.clip),
                  (Notes{{60, 1.0, 0.5}, {62, 1.5, 0.5}, {60, 2.0, 0.5}, {62, 2.5, 0.5}}));
        EXPECT_EQ(std::make_pair(rig.clip.timeSelection.start, rig.clip.timeSelection.end),
                  std::make_pair(2.0, 3.0));
        rig.checkUndoRounds(before, clipJson(rig.clip));

        // A span shorter than the finest step duplicates nothing; one note does not reverse.
        rig.clip.clearAllSelections();
        rig.select({0});
        rig.clip.timeSelection = {1.0, 1.0001};
        rig.clip.timeSelectionFollowsNotes = false;
        const size_t steps = rig.undo.size();
        rig.clip.performSelectionAction(Action::Duplicate, &rig.undo, context);
        rig.clip.performSelectionAction(Action::Reverse, &rig.undo, context);
        EXPECT_EQ(rig.undo.size(), steps);
    }
    {
        // Scale Time 50% over a time range: the lane keeps its end value to the range's end.
        ActionRig rig;
        ControllerContext& context = rig.pair.controller->getControllerContext();
        const int32_t lane = 21;
        rig.clip.insertAutomationEvent(lane, 0, 0.0, 0.2);
        rig.clip.insertAutomationEvent(lane, 1, 4.0, 0.8);
        rig.addNotes({makeNote(60, 0.0, 2.0), makeNote(62, 2.0, 2.0)});
        rig.clip.setSelectedLane({Clip::LaneKind::Automation, lane});
        rig.clip.timeSelection = {0.0, 4.0};
        rig.clip.timeSelectionActive = true;
        rig.clip.timeSelectionIncludesNotes = true;
        rig.clip.timeSelectionIncludesLane = true;
        const json before = clipJson(rig.clip);
        rig.clip.performSelectionAction(Action::ScaleTime50, &rig.undo, context);
        EXPECT_EQ(pointsOf(rig.clip, lane),
                  (std::vector<std::pair<double, double>>{{0.0, 0.2}, {2.0, 0.8}, {4.0, 0.8}}));
        EXPECT_EQ(notesOfClip(rig.clip), (Notes{{60, 0.0, 1.0}, {62, 1.0, 1.0}}));
        EXPECT_EQ(std::make_pair(rig.clip.timeSelection.start, rig.clip.timeSelection.end),
                  std::make_pair(0.0, 2.0));
        rig.checkUndoRounds(before, clipJson(rig.clip));
    }
    {
        // A time-range Delete with only macro lane 131 flagged leaves the other macro lanes.
        ActionRig rig;
        ControllerContext& context = rig.pair.controller->getControllerContext();
        for (const int32_t lane : {130, 131}) {
            rig.clip.insertAutomationEvent(lane, 0, 0.0, 0.0);
            rig.clip.insertAutomationEvent(lane, 1, 4.0, 1.0);
        }
        rig.clip.timeSelection = {1.0, 3.0};
        rig.clip.timeSelectionActive = true;
        rig.clip.macroLaneRangeFlags[1] = true;
        const json before = clipJson(rig.clip);
        rig.clip.performSelectionAction(Action::Delete, &rig.undo, context);
        EXPECT_EQ(pointsOf(rig.clip, 130), (std::vector<std::pair<double, double>>{{0.0, 0.0}, {4.0, 1.0}}));
        EXPECT_EQ(pointsOf(rig.clip, 131).size(), 5u);
        rig.checkUndoRounds(before, clipJson(rig.clip));
    }
    {
        // Split Notes at the time selection's edges.
        ActionRig rig;
        ControllerContext& context = rig.pair.controller->getControllerContext();
        rig.addNotes({makeNote(60, 1.0, 4.0)});
        rig.clip.timeSelection = {2.0, 3.0};
        const json before = clipJson(rig.clip);
        rig.clip.performSelectionAction(Action::SplitNotes, &rig.undo, context);
        EXPECT_EQ(notesOfClip(rig.clip), (Notes{{60, 1.0, 1.0}, {60, 2.0, 1.0}, {60, 3.0, 2.0}}));
        rig.checkUndoRounds(before, clipJson(rig.clip));
    }
}

// Arp steps are not pasted into a MIDI clip; MIDI notes pasted into an arp pattern take the rows
// of their keys.
TEST(ControllerClipSelections, PasteBetweenClipKinds)
{
    using Action = Clip::SelectionAction;
    Pair pair;
    ControllerContext& context = pair.controller->getControllerContext();
    UndoManager undo;
    ControllerMidiClip& midi = *pair.controller->midiClipBank().clip(0);
    ControllerArpClip& arp = *pair.controller->arpClipBank().clip(0);
    for (const int32_t key : {60, 64, 67})
        midi.insertNote(makeNote(key, 0.0, 0.25), true);
    midi.selectAllNotes();
    midi.performSelectionAction(Action::Copy, &undo, context);
    arp.timeSelection = {1.0, 2.0};
    arp.performSelectionAction(Action::Paste, &undo, context);
    std::vector<int32_t> rows;
    for (const auto& note : arp.noteList())
        rows.push_back(note->noteNum);
    EXPECT_EQ(rows, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(clipJson(*pair.dsp->arp().clip(0).clip), clipJson(arp));

    arp.selectAllNotes();
    arp.performSelectionAction(Action::Copy, &undo, context);
    EXPECT_TRUE(context.clipEditClipboard.fromArpClip);
    midi.timeSelection = {2.0, 3.0};
    midi.performSelectionAction(Action::Paste, &undo, context);
    EXPECT_EQ(midi.noteList().size(), 3u);
    EXPECT_EQ(undo.size(), 1u);
}

}  // namespace clip_selection_test
