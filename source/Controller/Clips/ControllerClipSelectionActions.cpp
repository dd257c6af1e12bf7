// The clip editor's clipboard and arrangement actions: copy, duplicate, delete, paste, reverse,
// scaling in time and splitting at the time selection. An action runs the time-range operations,
// the automation edits and the note part below, collects their undo pairs and records them as
// one step.
#include "source/Controller/Clips/ControllerClipBase.h"

#include "source/Controller/ControllerContext.h"
#include "source/Core/UndoManager.h"

#include <algorithm>

namespace {

using Clip = ControllerClipBase;
using SelectionAction = Clip::SelectionAction;
using Step = std::function<void()>;

// Also guards the subtraction of kFirstMacroLane, whose result is used as an index into the macro
// lane flags.
bool isMacroLane(int32_t lane)
{
    return lane >= ClipEditSelection::kFirstMacroLane &&
           lane < ClipEditSelection::kFirstMacroLane + ClipEditSelection::kNumMacroLanes;
}

bool isTimeTransform(SelectionAction action)
{
    return action == SelectionAction::Reverse || action == SelectionAction::ScaleTime200 ||
           action == SelectionAction::ScaleTime50;
}

// The undo and redo lists of one action.
struct StepLists
{
    // Redo entries run from front to back and undo entries from back to front. An undo entry
    // pushed last therefore runs first, and one inserted at the front runs last.
    std::vector<Step> undo;
    std::vector<Step> redo;

    // Only stores the pair and calls neither function. The edit has to be in place already, as
    // with eraseSelectedAutomationEvents, which applies it before returning.
    void run(std::optional<Clip::UndoFuncs> funcs)
    {
        if (!funcs)
            return;
        undo.push_back(std::move(funcs->undo));
        redo.push_back(std::move(funcs->redo));
    }
    // Appends a redo entry and runs it now.
    void runRedo(Step step)
    {
        redo.push_back(std::move(step));
        redo.back()();
    }
    bool empty() const { return undo.empty(); }
    // Clears every selection after undoing and before redoing; fits the region around both.
    void frame(const Step& clearAll, const Step& fit)
    {
        // Both directions come out the same: the clear runs first, then the edits, then the fit.
        // None of these entries runs now, so they take effect only when the step is undone or
        // redone.
        undo.push_back(clearAll);
        undo.insert(undo.begin(), fit);
        redo.insert(redo.begin(), clearAll);
        redo.push_back(fit);
    }
    void record(UndoManager* manager)
    {
        // Without a manager the edits stay applied and no step is kept.
        if (!manager || empty())
            return;
        manager->addAction(std::make_unique<UndoManager::LambdaAction>(
            [redoSteps = std::move(redo)] {
                for (const Step& step : redoSteps)
                    step();
            },
            [undoSteps = std::move(undo)] {
                // Later edits were made on the state left by earlier ones, so they have to be
                // taken back in the opposite order.
                for (auto it = undoSteps.rbegin(); it != undoSteps.rend(); ++it)
                    (*it)();
            }));
    }
};

}  // namespace

// Maps times within the range and leaves values and curves as they are. The result must stay
// ascending, which the insertion and copying of lane points depend on.
void ControllerClipBase::transformAutomationEvents(AutomationPoints& points, TimeRange range,
                                                   SelectionAction action)
{
    switch (action) {
    case SelectionAction::Reverse:
        // For a range of 4 to 8, a point at 5 moves to 8 - (5 - 4) = 7. The mirrored times run
        // downwards, so the list is turned round afterwards.
        for (AutomationEvent& point : points)
            point.timeStamp = range.end - (point.timeStamp - range.start);
        std::reverse(points.begin(), points.end());
        break;
    case SelectionAction::ScaleTime200:
        // The start stays fixed and the distance from it doubles: with a range starting at 4, a
        // point at 7 moves to 10, which may lie beyond the range end.
        for (AutomationEvent& point : points)
            point.timeStamp = range.start + (point.timeStamp - range.start) * 2.0;
        break;
    case SelectionAction::ScaleTime50:
        if (points.empty())
            break;
        for (AutomationEvent& point : points)
            point.timeStamp = range.start + (point.timeStamp - range.start) * 0.5;
        // Repeats the last point at the old range end, so its value holds over the half that was
        // vacated. For a range of 4 to 8, points at 5 and 7 become 4.5 and 5.5, with the extra one
        // at 8.
        points.push_back(points.back());
        points.back().timeStamp = range.end;
        break;
    default:
        break;
    }
}

// Erases the points and returns the pair that repeats or reverts it, or nothing when there is no
// selected point to erase. Saved copies have their flags lowered, since reselecting is left to the
// undo function.
std::optional<ControllerClipBase::UndoFuncs> ControllerClipBase::eraseSelectedAutomationEvents()
{
    const int32_t lane = selectedAutomationLane;
    if (lane < 0 || lane >= kNoAutomationLane || selectedAutomationPoints.empty() || !laneHasPoints(lane))
        return std::nullopt;
    // Shows the restored lane and selects its restored points.
    auto showRestored = [this, lane](const std::vector<int64_t>& indices) {
        if (isMacroAutomationShown(false) && isMacroLane(lane))
            selectAutomationLane(lane);
        else
            setSelectedLane({LaneKind::Automation, lane});
        // The indices are used only if the switch of lane took effect; otherwise they would be
        // applied to a different lane.
        if (lane == selectedAutomationLane)
            reselectAutomationPoints(lane, indices);
    };
    const AutomationPoints& points = *lanes[size_t(lane)];
    UndoFuncs funcs;
    // When all points are selected the lane itself is removed, so no empty list is left behind,
    // and undo puts the whole saved list back.
    if (selectedAutomationPoints.size() == points.size()) {
        AutomationPoints saved = points;
        for (AutomationEvent& point : saved)
            point.selected = false;
        std::vector<int64_t> all(saved.size());
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = int64_t(i);
        clearAutomationEventSelection();
        funcs.redo = [this, lane] {
            removeAutomationLane(lane);
            changed(kLanesChanged);
        };
        funcs.undo = [this, lane, saved, all, showRestored] {
            setAutomationLane(lane, saved);
            showRestored(all);
        };
    } else {
        std::vector<int64_t> indices = selectedAutomationPoints;
        // Both functions below depend on ascending order: redo erases from the back and undo
        // inserts from the front.
        std::sort(indices.begin(), indices.end());
        AutomationPoints saved;
        for (const int64_t i : indices) {
            saved.push_back(points[size_t(i)]);
            saved.back().selected = false;
        }
        funcs.redo = [this, lane, indices] {
            if (!lanes[size_t(lane)])
                return;
            AutomationPoints copy = *lanes[size_t(lane)];
            // Erasing the highest index first keeps the remaining indices valid.
            for (auto it = indices.rbegin(); it != indices.rend(); ++it)
                if (size_t(*it) < copy.size())
                    copy.erase(copy.begin() + std::ptrdiff_t(*it));
            setAutomationLane(lane, std::move(copy));
        };
        funcs.undo = [this, lane, indices, saved, showRestored] {
            AutomationPoints copy = lanes[size_t(lane)] ? *lanes[size_t(lane)] : AutomationPoints();
            // Ascending insertion puts each point at its final position. With B and D erased from
            // A B C D, the indices are 1 and 3: A C becomes A B C, then A B C D. The limit keeps
            // the position within a list that is shorter than expected.
            for (size_t k = 0; k < indices.size(); ++k)
                copy.insert(copy.begin() + std::min<std::ptrdiff_t>(indices[k], std::ptrdiff_t(copy.size())),
                            saved[k]);
            setAutomationLane(lane, std::move(copy));
            showRestored(indices);
        };
    }
    // The first run uses the same function as a later redo, so both give the same result. It may
    // replace the lane's list, so the reference taken above must not be used after it.
    funcs.redo();
    return funcs;
}

// The lane is stored only when the range includes it, so a state without that flag carries
// kNoAutomationLane whatever lane is selected.
ControllerClipBase::TimeSelectionState ControllerClipBase::timeSelectionState() const
{
    return TimeSelectionState{timeSelection,
                              timeSelectionIncludesNotes,
                              timeSelectionIncludesLane,
                              timeSelectionIncludesLane ? selectedLane.index : kNoAutomationLane,
                              macroLaneRangeFlags,
                              timeSelectionActive};
}

// Applies a saved state to whichever view is shown now, which may differ from the one it was saved
// in.
void ControllerClipBase::restoreTimeSelection(const TimeSelectionState& state)
{
    // Clearing comes first, so the early returns below leave no time selection at all.
    clearTimeSelection();
    const bool macroLanesShown = isMacroAutomationShown(false);
    const bool anyFlag =
        std::find(state.macroFlags.begin(), state.macroFlags.end(), true) != state.macroFlags.end();
    // While macro lanes are shown, a state that concerns none of them has nothing it could mark.
    if (macroLanesShown && !anyFlag && !isMacroLane(state.lane))
        return;
    const bool edited = isEditedClip();
    if (edited && !macroLanesShown && !state.includesNotes && !state.includesLane)
        return;
    if (timeSelection.start != state.range.start || timeSelection.end != state.range.end) {
        timeSelection = state.range;
        // Stops a pending note range from overwriting the restored one at the next
        // getSelectedNotesRange.
        timeSelectionFollowsNotes = false;
        changed(kTimeSelectionChanged);
    }
    auto assign = [this](bool& flag, bool value) {
        if (flag != value) {
            flag = value;
            changed(kTimeSelectionChanged);
        }
    };
    // The lane test must come first, because the subtraction gives a valid index only for a macro
    // lane.
    const bool laneFlagged =
        isMacroLane(state.lane) && state.macroFlags[size_t(state.lane - kFirstMacroLane)];
    assign(timeSelectionIncludesNotes, state.includesNotes && !macroLanesShown);
    // Translates between the views: a flagged macro lane counts as the included lane when single
    // lanes are shown, and the loop below turns an included macro lane into its flag.
    assign(timeSelectionIncludesLane, !macroLanesShown && (state.includesLane || laneFlagged));
    for (int32_t i = 0; i < kNumMacroLanes; ++i)
        assign(macroLaneRangeFlags[size_t(i)],
               !(edited && !macroLanesShown) && (state.macroFlags[size_t(i)] ||
                                                 (state.includesLane && state.lane == kFirstMacroLane + i)));
    assign(timeSelectionActive, state.active);
}

// Runs fn on the selected notes, settles overlaps with other notes, and builds the undo pair. When
// fn reports no change there is no pair, so the action records nothing for the notes.
std::optional<ControllerClipBase::UndoFuncs>
ControllerClipBase::processSelectedNotes(const std::function<bool(const std::vector<NoteRef>&)>& fn,
                                         bool saveLengths, bool scaleExpressions)
{
    // Moving notes can change their indices, so two sets are kept: redo looks the notes up by the
    // indices from before the edit, undo by those from after it.
    const std::vector<int64_t> before = getSelectedNoteIndices();
    std::vector<double> starts;
    std::vector<double> lengths;
    for (const NoteRef& note : selectedNotes) {
        starts.push_back(note->timeStamp);
        if (saveLengths)
            lengths.push_back(note->length);
    }
    // fn gets a list of its own, so changes to selectedNotes during the edit do not disturb its
    // loop.
    if (!fn(std::vector<NoteRef>(selectedNotes)))
        return std::nullopt;
    selectedNotesRangeDirty = true;
    changed(kSelectedNotesEdited);
    const TimeRange span = getSelectedNotesRange();
    OverlapResult overlaps;
    // This first pass fills in what was removed and shortened, which undo needs. The redo passes
    // null because the recorded result serves again.
    findOverlappedNotes(selectedNotes, true, span.start, span.end, true, &overlaps);
    const std::vector<int64_t> shortened = noteIndicesOf(overlaps.shortened);
    // Read after the overlaps are settled, so the indices name the notes as undo will find them.
    const std::vector<int64_t> after = getSelectedNoteIndices();
    UndoFuncs funcs;
    funcs.redo = [this, before, fn] {
        // If the expected notes are not there, the step does nothing, so no other note is edited
        // in their place.
        if (!holdsNoteIndices(before))
            return;
        const std::vector<NoteRef> notes = getNotesByIndex(before);
        fn(notes);
        // The overlap pass below works on selectedNotes, so the notes are selected again before
        // it.
        if (!isMacroAutomationShown(false))
            for (const NoteRef& note : notes)
                setNoteSelected(note, true, true);
        const TimeRange notesSpan = getSelectedNotesRange();
        findOverlappedNotes(selectedNotes, false, notesSpan.start, notesSpan.end, true, nullptr);
    };
    funcs.undo = [this, shortened, after, starts, lengths, scaleExpressions,
                  removed = std::move(overlaps.removed), oldLengths = std::move(overlaps.oldLengths)] {
        if (!holdsNoteIndices(shortened) || !holdsNoteIndices(after))
            return;
        // All indices are turned into references before the first move, because each move may
        // renumber the list. For the same reason noteIndex is read afresh for every call below.
        const std::vector<NoteRef> shortenedNotes = getNotesByIndex(shortened);
        const std::vector<NoteRef> notes = getNotesByIndex(after);
        for (size_t j = 0; j < notes.size() && j < starts.size(); ++j)
            moveNote(notes[j]->noteIndex, starts[j], notes[j]->noteNum);
        // The list of lengths is empty unless saveLengths was set, so after a reverse this loop
        // does not run.
        for (size_t j = 0; j < notes.size() && j < lengths.size(); ++j)
            setNoteLength(notes[j]->noteIndex, lengths[j], scaleExpressions, false, true);
        if (!isMacroAutomationShown(false))
            for (const NoteRef& note : notes)
                setNoteSelected(note, true, true);
        // Comes last, when the edited notes are back at their old places and no longer occupy the
        // time of the notes restored here.
        restoreNotes(removed, shortenedNotes, oldLengths);
    };
    return funcs;
}

// The note part of an action that is not driven by an active range. It works on whole selected
// notes, or on the clipboard for a paste, and returns nothing when there is too little to work on.
std::optional<ControllerClipBase::UndoFuncs>
ControllerClipBase::performSelectionActionForNotes(SelectionAction action, ControllerContext& context)
{
    const double start = timeSelection.start;
    const double end = timeSelection.end;
    const bool spanLongEnough = end - start >= kMinNoteLength;
    switch (action) {
    case SelectionAction::Duplicate: {
        if (selectedNotes.empty() || !spanLongEnough)
            return std::nullopt;
        std::vector<MidiNote> copies;
        for (const NoteRef& note : selectedNotes) {
            copies.push_back(normalisedNoteCopy(*note));
            // The shift is the length of the time selection, not of the notes: with a selection of
            // 4 to 8, a note at 5 is copied to 9.
            copies.back().timeStamp += end - start;
        }
        return insertNotesAtTime(std::move(copies));
    }
    case SelectionAction::Delete: {
        if (selectedNotes.empty())
            return std::nullopt;
        // The copies have to be made before redo runs below, since undo rebuilds the notes from
        // them.
        std::vector<MidiNote> copies;
        for (const NoteRef& note : selectedNotes)
            copies.push_back(normalisedNoteCopy(*note));
        std::vector<int64_t> indices = getSelectedNoteIndices();
        std::sort(indices.begin(), indices.end());
        UndoFuncs funcs;
        funcs.redo = [this, indices] {
            if (!holdsNoteIndices(indices))
                return;
            removeNotesByIndex(indices);
            // Takes the removed notes out of the selection before listeners are told that the
            // notes changed.
            pruneNoteSelection();
            changed(kLanesChanged);
            changed(kNoteSetChanged);
        };
        funcs.undo = [this, copies] {
            for (const MidiNote& copy : copies) {
                const int64_t index = insertNote(copy, true);
                // A negative index means there is no inserted note to select.
                if (index >= 0 && !isMacroAutomationShown(false))
                    setNoteSelected(noteList()[size_t(index)], true, false);
            }
            changed(kLanesChanged);
            changed(kNoteSetChanged);
        };
        funcs.redo();
        return funcs;
    }
    case SelectionAction::Paste: {
        const ClipEditClipboard& clipboard = context.clipEditClipboard;
        if (clipboard.notes.empty())
            return std::nullopt;
        const TimeRange copied = computeNoteCopiesTimeRange(clipboard.notes);
        std::vector<MidiNote> notes = kindName() == "ArpClip" && !clipboard.fromArpClip
                                          ? notesToPatternRows(clipboard.notes)
                                          : clipboard.notes;
        // Without a time selection the start is -1, and the paste then goes to time 0.
        const double at = std::max(start, 0.0);
        // Shifts all notes by one amount, which keeps their spacing: if the copied range starts at
        // 5, notes at 5 and 7 pasted at 12 land on 12 and 14.
        for (MidiNote& note : notes)
            note.timeStamp += at - copied.start;
        return insertNotesAtTime(std::move(notes));
    }
    case SelectionAction::Reverse:
        if (selectedNotes.size() < 2 || !spanLongEnough)
            return std::nullopt;
        return processSelectedNotes(
            [this, start, end](const std::vector<NoteRef>& notes) {
                bool moved = false;
                // Subtracting the length mirrors the whole note and not just its start: in a range
                // of 4 to 8, a note from 5 to 6 moves to 8 - (5 - 4) - 1 = 6. The operator |= does
                // not short-circuit, so every note is moved even after one has reported a change.
                for (const NoteRef& note : notes)
                    moved |= moveNote(note->noteIndex, end - (note->timeStamp - start) - note->length,
                                      note->noteNum);
                return moved;
            },
            false, false);
    case SelectionAction::ScaleTime200:
    case SelectionAction::ScaleTime50: {
        if (selectedNotes.empty() || !spanLongEnough)
            return std::nullopt;
        const double factor = action == SelectionAction::ScaleTime200 ? 2.0 : 0.5;
        return processSelectedNotes(
            [this, start, factor](const std::vector<NoteRef>& notes) {
                bool scaled = false;
                for (const NoteRef& note : notes) {
                    // Read before the move, so the new length is derived from the original one.
                    // With a start of 4 and factor 2, a note at 6 of length 1 goes to 8 with
                    // length 2; halving stops at kMinNoteLength.
                    const double length = note->length;
                    scaled |=
                        moveNote(note->noteIndex, start + (note->timeStamp - start) * factor, note->noteNum);
                    scaled |= setNoteLength(note->noteIndex, std::max(length * factor, kMinNoteLength), true,
                                            false, true);
                }
                return scaled;
            },
            true, true);
    }
    default:
        return std::nullopt;
    }
}

// Each branch applies its edits at once and gathers the matching steps. Those that reach the end
// record them as a single undo step, and an action that changed nothing records none.
void ControllerClipBase::performSelectionAction(SelectionAction action, UndoManager* undo,
                                                ControllerContext& context)
{
    ClipEditClipboard& clipboard = context.clipEditClipboard;
    if (action == SelectionAction::Copy) {
        captureSelection(clipboard);
        return;
    }
    // The recorded steps capture the clip and the context by address, so both must outlive the
    // undo history that holds them.
    const Step clearAll = [this, &context] {
        clearAllSelections();
        if (isEditedClip() && context.lassoSelection)
            context.lassoSelection->clear();
    };
    const Step fit = [this] { validateRegion(false); };
    auto restore = [this](TimeSelectionState state) -> Step {
        return [this, state] { restoreTimeSelection(state); };
    };
    StepLists steps;
    // The range and the full state are read before any edit, because clearing and restoring
    // selections changes the members they come from.
    const double s = timeSelection.start;
    const double e = timeSelection.end;
    const bool timeRangeMode = timeSelectionActive;
    const TimeSelectionState saved = timeSelectionState();

    if (action == SelectionAction::Duplicate || isTimeTransform(action)) {
        if (selectedNotes.empty() && selectedAutomationPoints.empty() && !timeSelectionActive)
            return;
        clearExpressionLaneSelection();
        clearPitchExpressionSelection();
        // The span that receives the result and, in range mode, is emptied first. For a selection
        // of 4 to 8, duplicating gives 8 to 12, doubling 4 to 12, and reversing or halving 4 to 8.
        TimeRange target{s, e};
        if (action == SelectionAction::Duplicate)
            target = {e, e + (e - s)};
        else if (action == SelectionAction::ScaleTime200)
            target = {s, e + (e - s)};
        // The time selection to show afterwards. Only halving differs from the target: 4 to 8 ends
        // up as 4 to 6, while the whole old span is still cleared.
        const TimeRange landed =
            action == SelectionAction::ScaleTime50 ? TimeRange{s, s + (e - s) * 0.5} : target;
        // Kept in a local because clearing the point selection inside the lambda also resets the
        // member.
        const int32_t lane = selectedAutomationLane;
        auto moveSelectedPoints = [&](int32_t into, bool withinOwnSpan) {
            // Pushed before the insertion, so on undo it runs after the insertion was taken back,
            // when the saved indices fit the lane again.
            if (action != SelectionAction::Duplicate)
                steps.undo.push_back([this, lane, indices = selectedAutomationPoints] {
                    reselectAutomationPoints(lane, indices);
                });
            // The points have to be copied while they are still selected; the clear two steps on
            // would leave nothing to copy.
            AutomationPoints points = copyLanePoints(lane, false);
            transformAutomationEvents(
                points, withinOwnSpan ? computeAutomationTimeRange(points) : TimeRange{s, e}, action);
            clearAutomationEventSelection();
            steps.run(insertAutomationAtTime(into, points, target.start, true));
        };
        if (!timeRangeMode) {
            if (selectedNotes.empty()) {
                // With points alone, the transformation uses the span of the points themselves in
                // place of the time selection.
                if (!selectedAutomationPoints.empty())
                    moveSelectedPoints(lane, true);
            } else {
                steps.run(performSelectionActionForNotes(action, context));
                if (!selectedAutomationPoints.empty())
                    moveSelectedPoints(selectedLane.index, false);
                if (!steps.empty()) {
                    if (action != SelectionAction::Duplicate) {
                        TimeSelectionState inactive = saved;
                        inactive.active = false;
                        // Placed at the front of the undo list, so it runs after the edits are
                        // reverted. A duplicate gets no such entry and is undone without a time
                        // selection.
                        steps.undo.insert(steps.undo.begin(), restore(inactive));
                    }
                    TimeSelectionState moved = saved;
                    moved.range = landed;
                    moved.active = false;
                    steps.runRedo(restore(moved));
                    if (action == SelectionAction::ScaleTime50 && selectedLane.kind == LaneKind::Automation) {
                        const int32_t trimmed = selectedLane.index;
                        // Halving adds a point at the old range end, which may come back selected.
                        // With 4 to 8 halved to 4 to 6, the one at 8 lies outside the new time
                        // selection and is deselected.
                        steps.runRedo([this, trimmed] {
                            if (trimmed != selectedAutomationLane || !laneHasPoints(trimmed))
                                return;
                            const AutomationPoints& points = *lanes[size_t(trimmed)];
                            // Runs backwards because deselecting removes entries from the list
                            // being walked.
                            for (size_t k = selectedAutomationPoints.size(); k-- > 0;) {
                                const int64_t index = selectedAutomationPoints[k];
                                if (index < 0 || size_t(index) >= points.size())
                                    continue;
                                const double time = points[size_t(index)].timeStamp;
                                if (time < timeSelection.start || time > timeSelection.end)
                                    setAutomationEventSelected(index, false);
                            }
                        });
                    }
                }
            }
        } else {
            // A local clipboard takes the contents of the range, so the user's own clipboard keeps
            // what it holds. It must be filled before the target is erased, since that can include
            // the source.
            ClipEditClipboard copy;
            captureSelection(copy);
            if (action == SelectionAction::Reverse) {
                copy.reverse();
            } else if (action == SelectionAction::ScaleTime200 || action == SelectionAction::ScaleTime50) {
                const double factor = action == SelectionAction::ScaleTime200 ? 2.0 : 0.5;
                for (ClipEditClipboard::Lane& entry : copy.lanes)
                    transformAutomationEvents(entry.points, target, action);
                for (MidiNote& note : copy.notes) {
                    const double length = std::max(note.length * factor, kMinNoteLength);
                    // Derived from the length after the lower limit, so expression points still
                    // fit a note that could not shrink by the full factor. A note of length 2
                    // halved to 1 gives 0.5, and its point at 1.5 moves to 0.75.
                    const double stretch = length / note.length;
                    note.timeStamp = s + (note.timeStamp - s) * factor;
                    note.length = length;
                    for (AutomationPoints& points : note.expressionEvents)
                        for (AutomationEvent& point : points)
                            point.timeStamp *= stretch;
                }
                copy.range = {s, s + (e - s) * factor};
            }
            if (saved.includesNotes) {
                // The order matters: notes crossing the edges are split first so that erasing
                // leaves their outer parts, and the copies are inserted once the span is empty.
                steps.run(splitNotesAtTimeRange(target));
                steps.run(eraseNotesWithinTimeRange(target));
                steps.run(insertNoteSelectionAtEmptyTime(copy.notes, copy.range, target.start));
            }
            const bool anyMacroFlag =
                std::find(saved.macroFlags.begin(), saved.macroFlags.end(), true) != saved.macroFlags.end();
            if (saved.includesLane || anyMacroFlag)
                for (const ClipEditClipboard::Lane& entry : copy.lanes)
                    steps.run(insertAutomationAtTime(entry.lane, entry.points, target.start, false));
            if (!steps.empty()) {
                TimeSelectionState moved = saved;
                moved.range = landed;
                moved.active = true;
                // Runs after the edits and again at the end of each redo, so the result is left
                // selected as an active range.
                steps.runRedo(restore(moved));
            }
        }
        if (!steps.empty())
            steps.frame(clearAll, fit);
    } else if (action == SelectionAction::Delete) {
        if (!timeRangeMode) {
            if (selectedNotes.empty()) {
                if (selectedAutomationPoints.empty())
                    return;
                steps.run(eraseSelectedAutomationEvents());
                // Runs only after the erase, which needs the selected points to know what to
                // remove.
                clearAllSelections();
            } else {
                steps.run(performSelectionActionForNotes(action, context));
                // Uses the time selection, so it has to come before everything is cleared below.
                if (timeSelectionIncludesLane && timeSelection.isValid())
                    steps.run(eraseAutomationWithinTimeRange(selectedLane.index, timeSelection, true));
                clearAllSelections();
            }
        } else {
            // A copy, so the calls below all get the same range even if the time selection changes
            // meanwhile.
            const TimeRange range = timeSelection;
            if (saved.includesNotes) {
                steps.run(splitNotesAtTimeRange(range));
                steps.run(eraseNotesWithinTimeRange(range));
            }
            if (saved.includesLane)
                steps.run(eraseAutomationWithinTimeRange(selectedLane.index, range, false));
            for (int32_t i = 0; i < kNumMacroLanes; ++i)
                if (saved.macroFlags[size_t(i)])
                    steps.run(eraseAutomationWithinTimeRange(kFirstMacroLane + i, range, false));
        }
        if (!steps.empty()) {
            // On undo the clear runs first, then the edits are reverted, then the saved time
            // selection returns and the region is fitted last. On redo the range is restored only
            // in range mode, where the emptied span stays selected.
            steps.undo.push_back(clearAll);
            steps.undo.insert(steps.undo.begin(), restore(saved));
            steps.undo.insert(steps.undo.begin(), fit);
            steps.redo.insert(steps.redo.begin(), clearAll);
            if (timeRangeMode)
                steps.redo.push_back(restore(saved));
            steps.redo.push_back(fit);
        }
    } else if (action == SelectionAction::Paste) {
        const bool hasNotes = !clipboard.notes.empty();
        const bool hasLanes = !clipboard.lanes.empty();
        if (!hasNotes && !hasLanes && !clipboard.range.isValid())
            return;
        // Notes copied from an arp clip are not pasted into a MIDI clip; the opposite direction is
        // allowed and converts the notes with notesToPatternRows.
        if (hasNotes && kindName() == "MidiClip" && clipboard.fromArpClip)
            return;
        const bool macroLanesShown = isMacroAutomationShown(false);
        // Automation alone needs a lane to go into, so without a selected automation lane the
        // paste ends before any selection is cleared.
        if (!hasNotes && hasLanes && !macroLanesShown && selectedLane.kind != LaneKind::Automation)
            return;
        // Read before the clears below, which reset the selected lane if it had selected points.
        // The time selection is left alone for now because it gives the paste position.
        const int32_t currentLane = selectedAutomationLane;
        clearNoteSelection(false);
        clearExpressionLaneSelection();
        clearPitchExpressionSelection();
        clearAutomationEventSelection();
        const double at = std::max(timeSelection.start, 0.0);
        const double copiedLength = clipboard.range.end - clipboard.range.start;
        TimeSelectionState pasted;
        pasted.includesNotes = hasNotes;
        pasted.active = true;
        auto notePasted = [&pasted](int32_t lane) {
            pasted.includesLane = true;
            pasted.lane = lane;
        };
        if (!clipboard.fromTimeSelection) {
            if (!hasNotes && hasLanes) {
                clearAllSelections();
                // Automation without notes goes into the lane being edited, whichever lane it was
                // copied from.
                if (currentLane < kNoAutomationLane)
                    steps.run(insertAutomationAtTime(currentLane, clipboard.lanes.front().points, at, true));
            } else if (hasNotes) {
                const TimeRange copied = computeNoteCopiesTimeRange(clipboard.notes);
                // Places the copied range so that the first note lands on the paste position. With
                // a copied range of 4 to 8, a first note at 5 and a paste at 12, the range starts
                // at 12 - (5 - 4) = 11, and automation inserted from there keeps its offset to the
                // notes.
                const double targetStart = at - (copied.start - clipboard.range.start);
                pasted.range = {targetStart, targetStart + copiedLength};
                steps.run(performSelectionActionForNotes(action, context));
                if (hasLanes && isAutomationLaneActive(clipboard.lanes.front().lane)) {
                    const int32_t lane = clipboard.lanes.front().lane;
                    steps.run(
                        insertAutomationAtTime(lane, clipboard.lanes.front().points, targetStart, false));
                    notePasted(lane);
                    if (isMacroLane(lane))
                        pasted.macroFlags[size_t(lane - kFirstMacroLane)] = true;
                }
                if (!steps.empty())
                    steps.runRedo(restore(pasted));
            }
        } else {
            pasted.range = {at, at + copiedLength};
            if (hasNotes) {
                // As with a duplicated range, the span is split and emptied before the notes go
                // in, so the paste replaces what was there.
                steps.run(splitNotesAtTimeRange(pasted.range));
                steps.run(eraseNotesWithinTimeRange(pasted.range));
                steps.run(insertNoteSelectionAtEmptyTime(kindName() == "ArpClip" && !clipboard.fromArpClip
                                                             ? notesToPatternRows(clipboard.notes)
                                                             : clipboard.notes,
                                                         clipboard.range, at));
            }
            const size_t laneCount = clipboard.lanes.size();
            if (hasLanes && ((!macroLanesShown && selectedLane.kind == LaneKind::Automation) ||
                             (macroLanesShown && laneCount == 1))) {
                // Together with notes, automation returns to the lane it was copied from, provided
                // that lane is active. Alone, it goes to the current lane.
                const int32_t lane = hasNotes ? clipboard.lanes.front().lane : currentLane;
                if (lane < kNoAutomationLane && (!hasNotes || isAutomationLaneActive(lane))) {
                    steps.run(insertAutomationAtTime(lane, clipboard.lanes.front().points, at, false));
                    notePasted(lane);
                }
            } else if (macroLanesShown && laneCount >= 2) {
                for (const ClipEditClipboard::Lane& entry : clipboard.lanes) {
                    // Shifts all lanes by the same distance, so the first copied lane lands on the
                    // current one and the others keep their spacing. If lanes 2 and 3 were copied
                    // and lane 4 is current, they go to 4 and 5; those falling outside the macro
                    // lanes are dropped.
                    const int32_t lane = entry.lane + (currentLane - clipboard.lanes.front().lane);
                    if (!isMacroLane(lane))
                        continue;
                    steps.run(insertAutomationAtTime(lane, entry.points, at, false));
                    pasted.macroFlags[size_t(lane - kFirstMacroLane)] = true;
                }
                notePasted(currentLane);
            }
            // The new time selection is set only if some edit was made, and after all of them, so
            // it covers the notes and the lanes together.
            if (!steps.empty())
                steps.runRedo(restore(pasted));
        }
        if (!steps.empty())
            steps.frame(clearAll, fit);
    } else if (action == SelectionAction::SplitNotes) {
        const TimeRange range = timeSelection;
        steps.run(splitNotesAtTimeRange(range));
        // The restore is only stored, not run, since the time selection is still in place after
        // the first split. On redo it brings the range back after the clear, marked as covering
        // the notes.
        if (!steps.empty()) {
            steps.undo.push_back(clearAll);
            steps.redo.insert(steps.redo.begin(), clearAll);
            TimeSelectionState split;
            split.range = range;
            split.includesNotes = true;
            split.active = true;
            steps.redo.push_back(restore(split));
        }
    }
    steps.record(undo);
}
