// The controller clip's edit selection: which notes, expression points, automation points and
// span of time the editor has selected, kept in step with the selection flags of the notes and
// points, and the copies of a selection for the clipboard.
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClipBase.h"

#include <algorithm>

namespace {

constexpr int32_t kTuningExpressionList = static_cast<int32_t>(NoteExpression::Tuning);

// The point an expression point reference names, or null when it left its list.
AutomationEvent* pointOf(const ExpressionPointRef& ref, int32_t list)
{
    // The list number is checked before it is cast to size_t, and the index before it is compared
    // with the list size. A reference stores a position, not the point itself, so after points are
    // inserted or erased it names whatever now stands at that position, or nothing.
    if (!ref.note || list < 0 || list >= kNumNoteExpressions)
        return nullptr;
    AutomationPoints* points = ref.note->expressionEvents.madeList(size_t(list));
    return points && ref.index >= 0 && size_t(ref.index) < points->size() ? &(*points)[size_t(ref.index)]
                                                                          : nullptr;
}

}  // namespace

void ControllerClipBase::clearAllSelections()
{
    // Passing false lowers timeSelectionFollowsNotes, so a later getSelectedNotesRange does not
    // write a note range into the time selection that is cleared below.
    clearNoteSelection(false);
    clearExpressionLaneSelection();
    clearPitchExpressionSelection();
    clearAutomationEventSelection();
    clearTimeSelection();
}

// Empties the list and its flags together. The two assignments come before the empty check because
// they must take effect even when no note is selected.
void ControllerClipBase::clearNoteSelection(bool followTime)
{
    timeSelectionFollowsNotes = followTime;
    // A pending prune has nothing left to do once the whole list goes.
    prunePending = false;
    if (selectedNotes.empty())
        return;
    // The flags are lowered through the list, so this has to happen before the list is cleared.
    for (const NoteRef& note : selectedNotes)
        note->selected = false;
    selectedNotes.clear();
    selectedNotesRangeDirty = true;
    changed(kNoteSelectionChanged);
}

// Keeps the list, the note's own flag and the cached range in step. A call that leaves the
// membership as it was returns early, so it neither notifies nor alters timeSelectionFollowsNotes.
void ControllerClipBase::setNoteSelected(const NoteRef& note, bool select, bool followTime)
{
    // Notes that have left the clip are dropped first, so the membership change works on a current
    // list.
    pruneNoteSelection();
    if (!note)
        return;
    if (!setListMembership(selectedNotes, note, select))
        return;
    note->selected = select;
    selectedNotesRangeDirty = true;
    timeSelectionFollowsNotes = followTime;
    changed(kNoteSelectionChanged);
}

// Adds to the current selection and does not replace it. Indices outside the note list are
// skipped, and nothing is selected while macro automation is shown.
void ControllerClipBase::selectNotesByIndex(std::span<const int64_t> indices)
{
    if (isMacroAutomationShown(false))
        return;
    for (const int64_t index : indices)
        if (index >= 0 && size_t(index) < noteList().size())
            setNoteSelected(noteList()[size_t(index)], true, true);
}

// Replaces the selection in one assignment, so listeners get a single note notification where a
// loop over setNoteSelected could send one for each note.
void ControllerClipBase::selectAllNotes()
{
    clearExpressionLaneSelection();
    clearPitchExpressionSelection();
    clearAutomationEventSelection();
    // The old list may still hold notes that have left noteList() while a prune is pending. Their
    // flags must be lowered here, because the assignment below drops the last mention of them in
    // the selection.
    for (const NoteRef& note : selectedNotes)
        note->selected = false;
    selectedNotes = noteList();
    for (const NoteRef& note : selectedNotes)
        note->selected = true;
    prunePending = false;
    selectedNotesRangeDirty = true;
    timeSelectionFollowsNotes = true;
    changed(kNoteSelectionChanged);
    // With no notes the flags below keep their values, so an empty clip does not claim that its
    // time selection includes notes.
    if (selectedNotes.empty())
        return;
    // Each flag is written and announced only when it differs, so repeating the call sends no
    // further time selection change from here.
    for (const auto& [flag, value] :
         {std::pair{&timeSelectionIncludesNotes, true}, std::pair{&timeSelectionIncludesLane, false},
          std::pair{&timeSelectionActive, false}})
        if (*flag != value) {
            *flag = value;
            changed(kTimeSelectionChanged);
        }
}

// The indices come in the order of selectedNotes, which need not be ascending; a caller that needs
// sorted indices sorts them itself. Being const, it does not prune first.
std::vector<int64_t> ControllerClipBase::getSelectedNoteIndices() const
{
    std::vector<int64_t> indices;
    indices.reserve(selectedNotes.size());
    for (const NoteRef& note : selectedNotes)
        indices.push_back(note->noteIndex);
    return indices;
}

// Computes the range lazily, and also carries out a postponed update of the time selection.
// Selecting notes only raises flags, so timeSelection can be out of date until this has been
// called.
TimeRange ControllerClipBase::getSelectedNotesRange()
{
    if (selectedNotesRangeDirty) {
        selectedNotesRange = computeNotesTimeRange(selectedNotes);
        selectedNotesRangeDirty = false;
    }
    if (timeSelectionFollowsNotes) {
        // The request is used up once. Later calls leave timeSelection alone until a selection
        // change asks for it again.
        timeSelectionFollowsNotes = false;
        timeSelection = selectedNotesRange;
        changed(kTimeSelectionChanged);
    }
    return selectedNotesRange;
}

// Drops notes whose index no longer lies in the note list, and does nothing unless prunePending
// was raised. It sends no notification, so a caller that needs listeners told does that itself.
void ControllerClipBase::pruneNoteSelection()
{
    if (!prunePending)
        return;
    prunePending = false;
    const auto count = static_cast<uint64_t>(noteList().size());
    // The unsigned cast lets one comparison cover both ends: with 4 notes, index 4 fails, and
    // index -1 becomes a huge number and fails too.
    std::erase_if(selectedNotes, [count](const NoteRef& note) {
        if (static_cast<uint64_t>(note->noteIndex) < count)
            return false;
        // The note object can outlive its place in the list, so its own flag and those of its
        // expression points are lowered before the reference is dropped.
        note->selected = false;
        for (AutomationPoints& points : note->expressionEvents)
            for (AutomationEvent& point : points)
                point.selected = false;
        return true;
    });
    selectedNotesRangeDirty = true;
}

// The references hold a note and a position but no list number, which is taken from selectedLane.
// The selection therefore has to be cleared while selectedLane still names the lane it was made
// in.
void ControllerClipBase::clearExpressionLaneSelection()
{
    if (selectedLane.kind != LaneKind::Expression || expressionPointSelection.empty())
        return;
    for (const ExpressionPointRef& ref : expressionPointSelection)
        if (AutomationEvent* point = pointOf(ref, selectedLane.index))
            point->selected = false;
    expressionPointSelection.clear();
    changed(kExpressionSelectionChanged);
}

// Tuning points have a selection of their own with a fixed list number, so this works whichever
// lane is selected and can exist beside an expression lane selection.
void ControllerClipBase::clearPitchExpressionSelection()
{
    if (tuningPointSelection.empty())
        return;
    for (const ExpressionPointRef& ref : tuningPointSelection)
        if (AutomationEvent* point = pointOf(ref, kTuningExpressionList))
            point->selected = false;
    tuningPointSelection.clear();
    changed(kPitchExpressionSelectionChanged);
}

namespace {

// Adds or removes a point of `list` in a selection; false when nothing changed.
bool selectExpressionPoint(std::vector<ExpressionPointRef>& selection, const ExpressionPointRef& ref,
                           int32_t list, bool select)
{
    // The point must still exist even for deselecting, since its flag is written along with the
    // list.
    AutomationEvent* point = pointOf(ref, list);
    if (!point)
        return false;
    if (!setListMembership(selection, ref, select))
        return false;
    point->selected = select;
    return true;
}

}  // namespace

// The point is looked up in the expression list that selectedLane names, so the call has no effect
// while an automation lane is selected.
void ControllerClipBase::setExpressionEventSelected(int64_t noteIndex, int64_t pointIndex, bool select)
{
    if (selectedLane.kind != LaneKind::Expression || noteIndex < 0 || size_t(noteIndex) >= noteList().size())
        return;
    if (selectExpressionPoint(expressionPointSelection, {noteList()[size_t(noteIndex)], pointIndex},
                              selectedLane.index, select))
        changed(kExpressionSelectionChanged);
}

void ControllerClipBase::setPitchExpressionEventSelected(int64_t noteIndex, int64_t pointIndex, bool select)
{
    if (noteIndex < 0 || size_t(noteIndex) >= noteList().size())
        return;
    if (selectExpressionPoint(tuningPointSelection, {noteList()[size_t(noteIndex)], pointIndex},
                              kTuningExpressionList, select))
        changed(kPitchExpressionSelectionChanged);
}

// Finds the points by their flags and sends each through the setter, which keeps flag and list
// together and notifies for each point removed.
void ControllerClipBase::deselectNoteExpressionPoints(int64_t noteIndex)
{
    // The lane index is checked here as well because expressionEvents is indexed directly below,
    // without the check that pointOf makes.
    if (expressionPointSelection.empty() || selectedLane.kind != LaneKind::Expression || noteIndex < 0 ||
        size_t(noteIndex) >= noteList().size() || selectedLane.index < 0 ||
        selectedLane.index >= kNumNoteExpressions)
        return;
    const AutomationPoints& points =
        noteList()[size_t(noteIndex)]->expressionEvents[size_t(selectedLane.index)];
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].selected)
            setExpressionEventSelected(noteIndex, int64_t(i), false);
}

void ControllerClipBase::deselectNoteTuningPoints(int64_t noteIndex)
{
    if (tuningPointSelection.empty() || noteIndex < 0 || size_t(noteIndex) >= noteList().size())
        return;
    const AutomationPoints& points = noteList()[size_t(noteIndex)]->expressionEvents[kTuningExpressionList];
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].selected)
            setPitchExpressionEventSelected(noteIndex, int64_t(i), false);
}

// The selected points are stored as bare indices, which mean something only for the lane they came
// from, so a change of lane must drop them.
void ControllerClipBase::selectAutomationLane(int32_t lane)
{
    if (lane == selectedAutomationLane)
        return;
    // This has to come before the assignment, because clearing a non-empty selection also resets
    // selectedAutomationLane.
    clearAutomationEventSelection();
    selectedAutomationLane = lane;
}

void ControllerClipBase::clearAutomationEventSelection()
{
    // Values from kNoAutomationLane upwards mean that no lane is selected, and must not be used to
    // index lanes.
    if (selectedAutomationLane >= kNoAutomationLane || selectedAutomationPoints.empty())
        return;
    if (AutomationPoints* points = lanes[size_t(selectedAutomationLane)].get())
        for (const int64_t index : selectedAutomationPoints)
            if (index >= 0 && size_t(index) < points->size())
                (*points)[size_t(index)].selected = false;
    selectedAutomationPoints.clear();
    // The lane is forgotten together with its points, but stays when no point was selected.
    // Callers that still need the lane afterwards read it beforehand, as performSelectionAction
    // does.
    selectedAutomationLane = kNoAutomationLane;
    changed(kAutomationSelectionChanged);
}

void ControllerClipBase::setAutomationEventSelected(int64_t pointIndex, bool select)
{
    if (selectedAutomationLane < 0 || selectedAutomationLane >= kNoAutomationLane)
        return;
    AutomationPoints* points = lanes[size_t(selectedAutomationLane)].get();
    if (!points || pointIndex < 0 || size_t(pointIndex) >= points->size())
        return;
    if (!setListMembership(selectedAutomationPoints, pointIndex, select))
        return;
    (*points)[size_t(pointIndex)].selected = select;
    changed(kAutomationSelectionChanged);
}

void ControllerClipBase::clearTimeSelection()
{
    // An end of -1 on both sides stands for no range. Comparing first avoids a notification when
    // there is nothing to clear.
    if (timeSelection.start != -1.0 || timeSelection.end != -1.0) {
        timeSelection = TimeRange{};
        timeSelectionFollowsNotes = false;
        changed(kTimeSelectionChanged);
    }
    // Takes the flag by reference so that the same test serves the single flags and the macro lane
    // flags, notifying only for those that were set.
    auto clearFlag = [this](bool& flag) {
        if (flag) {
            flag = false;
            changed(kTimeSelectionChanged);
        }
    };
    clearFlag(timeSelectionIncludesNotes);
    clearFlag(timeSelectionIncludesLane);
    for (bool& flag : macroLaneRangeFlags)
        clearFlag(flag);
    clearFlag(timeSelectionActive);
}

// An exclusive call leaves lane n as the one that may be flagged. With lanes 0 and 1 flagged, (1,
// true, true) finds two flags set, lowers lane 0 and notifies once; the same call again finds one
// flag and returns.
void ControllerClipBase::setLaneRangeFlag(int32_t n, bool value, bool exclusive)
{
    if (n < 0 || n >= kNumMacroLanes)
        return;
    bool& flag = macroLaneRangeFlags[size_t(n)];
    if (flag == value) {
        if (!exclusive || std::count(macroLaneRangeFlags.begin(), macroLaneRangeFlags.end(), true) <= 1)
            return;
    } else {
        flag = value;
        if (!exclusive) {
            changed(kTimeSelectionChanged);
            return;
        }
    }
    for (size_t i = 0; i < macroLaneRangeFlags.size(); ++i)
        if (i != size_t(n))
            macroLaneRangeFlags[i] = false;
    changed(kTimeSelectionChanged);
}

std::string ControllerClipBase::getTimeSelectionText()
{
    if (!timeSelectionActive && selectedNotes.empty())
        return std::string();
    // Called for its side effect: it brings timeSelection up to date with the selected notes,
    // which the text would otherwise miss.
    if (timeSelectionFollowsNotes)
        getSelectedNotesRange();
    return formatBarBeatSixteenth(timeSelection.start) + " - " + formatBarBeatSixteenth(timeSelection.end);
}

// --- copies for the clipboard ------------------------------------------------------------------

std::vector<MidiNote> ControllerClipBase::copySelectedNotes() const
{
    std::vector<MidiNote> copies;
    const double start = timeSelection.start;
    const double end = timeSelection.end;
    // With an active range over the notes, the range alone decides what is copied and the selected
    // notes are ignored. Otherwise whole selected notes are copied.
    if (timeSelectionIncludesNotes && timeSelectionActive && start >= 0.0 && start < end) {
        for (const NoteRef& note : noteList()) {
            // Stopping here relies on the note list being in order of start time.
            if (note->timeStamp >= end)
                break;
            if (note->timeStamp >= start) {
                copies.push_back(normalisedNoteCopy(*note));
                // Cuts the tail at the range end: a note from 2 to 6 in a range of 1 to 4 is
                // copied with length min(4, 4 - 2) = 2.
                copies.back().length = std::min(note->length, end - note->timeStamp);
            } else if (note->endTime() > start) {
                MidiNote copy = normalisedNoteCopy(*note);
                copy.timeStamp = start;
                // For a note from 1 to 5 and a range of 3 to 4, the copy starts at 3 with length
                // min(5 - 3, 4 - 3) = 1. An expression point 2.5 into the note then moves to 2.5 +
                // 1 - 3 = 0.5, which is still clip time 3.5.
                copy.length = std::min(note->endTime() - start, end - start);
                // Expression times are relative to the note's start: they keep their clip times.
                for (AutomationPoints& points : copy.expressionEvents)
                    for (AutomationEvent& point : points)
                        point.timeStamp += note->timeStamp - start;
                copies.push_back(std::move(copy));
            }
        }
        return copies;
    }
    // A copy is sorted because the method is const and selectedNotes keeps its own order.
    std::vector<NoteRef> sorted = selectedNotes;
    std::sort(sorted.begin(), sorted.end(),
              [](const NoteRef& a, const NoteRef& b) { return a->noteIndex < b->noteIndex; });
    for (const NoteRef& note : sorted)
        copies.push_back(normalisedNoteCopy(*note));
    return copies;
}

// In range mode the result spans the whole time selection, with a point at each edge. Otherwise it
// holds the selected points, and edge points only when the time selection includes the lane.
AutomationPoints ControllerClipBase::copyLanePoints(int32_t lane, bool timeRangeMode) const
{
    AutomationPoints copies;
    if (lane < 0 || lane >= kNoAutomationLane)
        return copies;
    const AutomationPoints* points = lanes[size_t(lane)].get();
    const bool bipolar = isBipolarLane(lane);
    const double start = timeSelection.start;
    const double end = timeSelection.end;
    auto valueAt = [&](double time) { return getAutomationValue(lane, time, -1, bipolar); };
    if (timeRangeMode) {
        // Counts the points ahead of the range, so that before - 1 is the last of them. Zero also
        // covers a lane without points, where the pointer may be null.
        size_t before = 0;
        if (points)
            for (const AutomationEvent& point : *points) {
                if (point.timeStamp > end)
                    break;
                if (point.timeStamp >= start)
                    copies.push_back(AutomationEvent{point.timeStamp, point.value, point.curve, false});
                else
                    ++before;
            }
        if (copies.empty() || copies.front().timeStamp != start) {
            // The added edge point takes the curve of the point before it. Points at 1, 3 and 6
            // with a range of 2 to 5 give copies at 2, 3 and 5, the first with the curve of the
            // point at 1.
            const double curve = before == 0 ? 0.5 : (*points)[before - 1].curve;
            copies.insert(copies.begin(), AutomationEvent{start, valueAt(start), curve, false});
        }
        // The step above ensures that there is at least one copy, so back() is valid here. When
        // start equals end, one point serves for both edges.
        if (copies.back().timeStamp != end)
            copies.push_back(AutomationEvent{end, valueAt(end), 0.5, false});
        return copies;
    }
    // The stored indices belong to selectedAutomationLane, so for another lane they would pick
    // unrelated points.
    if (!points || points->empty() || selectedAutomationPoints.empty() || lane != selectedAutomationLane)
        return copies;
    std::vector<int64_t> indices = selectedAutomationPoints;
    std::sort(indices.begin(), indices.end());
    // From here on the indices are used without further checks, so those that no longer name a
    // point are removed first.
    std::erase_if(indices, [points](int64_t i) { return i < 0 || size_t(i) >= points->size(); });
    if (indices.empty())
        return copies;
    // Framing keeps the copy as long as the time selection: selected points at 3 and 5 in a range
    // of 2 to 8 become 2, 3, 5 and 8.
    const bool framed = start >= 0.0 && start <= end && timeSelectionIncludesLane;
    const AutomationEvent& first = (*points)[size_t(indices.front())];
    const AutomationEvent& last = (*points)[size_t(indices.back())];
    if (framed && first.timeStamp != start) {
        const double curve = indices.front() == 0 ? 0.5 : (*points)[size_t(indices.front() - 1)].curve;
        copies.push_back(AutomationEvent{start, valueAt(start), curve, false});
    }
    for (const int64_t i : indices) {
        const AutomationEvent& point = (*points)[size_t(i)];
        copies.push_back(AutomationEvent{point.timeStamp, point.value, point.curve, false});
    }
    if (framed && last.timeStamp != end)
        copies.push_back(AutomationEvent{end, valueAt(end), 0.5, false});
    return copies;
}

void ControllerClipBase::captureSelection(ClipEditClipboard& clipboard)
{
    // Leaves before the clipboard is cleared, so copying with nothing selected keeps its earlier
    // contents.
    if (selectedNotes.empty() && selectedAutomationPoints.empty() && !timeSelectionActive)
        return;
    clipboard.clear();
    clipboard.notes = copySelectedNotes();
    auto addLane = [&clipboard](int32_t lane, AutomationPoints&& points) {
        if (!points.empty())
            clipboard.lanes.push_back({lane, std::move(points)});
    };
    if (isMacroAutomationShown(false)) {
        for (int32_t i = 0; i < kNumMacroLanes; ++i) {
            const int32_t lane = kFirstMacroLane + i;
            // A lane flagged in an active time selection is copied by range, even if some of its
            // points are selected too.
            if (timeSelectionActive && macroLaneRangeFlags[size_t(i)])
                addLane(lane, copyLanePoints(lane, true));
            else if (lane == selectedAutomationLane && !selectedAutomationPoints.empty())
                addLane(lane, copyLanePoints(lane, false));
        }
    } else if (selectedLane.kind == LaneKind::Automation) {
        addLane(selectedLane.index,
                copyLanePoints(selectedLane.index, timeSelectionActive && timeSelectionIncludesLane));
    }
    if (clipboard.notes.empty() && clipboard.lanes.empty())
        return;
    // The range is stored only when it is valid. The flag beside it later decides how a paste
    // proceeds: into a cleared span of time, or as loose notes and points.
    if (timeSelection.start >= 0.0 && timeSelection.start <= timeSelection.end) {
        clipboard.range = timeSelection;
        clipboard.fromTimeSelection = timeSelectionActive;
    }
}

void ControllerClipBase::commitLassoSelection(LassoSelection& lasso)
{
    // False for followTime keeps the time selection from being replaced by the range of these
    // notes.
    for (const NoteRef& note : lasso.notes)
        setNoteSelected(note, true, false);
    for (const int64_t index : lasso.automationPoints)
        setAutomationEventSelected(index, true);
    // The setters take a note index, so each reference is turned back into one. A negative index
    // marks a note that is not in the list and is passed over.
    for (const ExpressionPointRef& ref : lasso.expressionPoints)
        if (ref.note && ref.note->noteIndex >= 0)
            setExpressionEventSelected(ref.note->noteIndex, ref.index, true);
    for (const ExpressionPointRef& ref : lasso.tuningPoints)
        if (ref.note && ref.note->noteIndex >= 0)
            setPitchExpressionEventSelected(ref.note->noteIndex, ref.index, true);
    lasso.clear();
}
