// The note grid controller's gesture recording: a snapshot at the gesture's begin, a comparison
// at its end, and one undo step holding the states after and before the gesture.
#include "source/GUI/PianoRoll/NoteGridController.h"

#include "source/Controller/Clips/ClipSelections.h"
#include "source/Core/UndoManager.h"
#include "source/GUI/PianoRoll/ClipTimeSelection.h"
#include "source/GUI/PianoRoll/NoteGrid.h"

#include <algorithm>

namespace {

using Op = NoteGrid::EditMode;
using GestureNoteRef = std::shared_ptr<MidiNote>;

bool opIn(int32_t op, std::initializer_list<int32_t> ops)
{
    return std::find(ops.begin(), ops.end(), op) != ops.end();
}

// Key steps are one gesture per key press, yet their overlap records outlive endGesture, so the
// next press can still put back what the previous one covered or trimmed.
bool isKeyStep(int32_t op)
{
    return opIn(op, {Op::kKeyResize, Op::kKeyResizeAlt, Op::kKeyMove});
}

// Written as a list of exceptions, so a mode added to the grid counts as a note edit unless it is
// named here.
bool changesNotes(int32_t op)
{
    return !opIn(op,
                 {Op::kNone, Op::kLasso, Op::kZoomBox, Op::kPitchInsert, Op::kPitchDrag, Op::kPitchCurve});
}

// Notes with a negative noteIndex are skipped, because the cast to uint64_t would turn them into a
// huge index.
std::vector<uint64_t> currentIndices(const std::vector<GestureNoteRef>& notes)
{
    std::vector<uint64_t> indices;
    for (const GestureNoteRef& note : notes)
        if (note->noteIndex >= 0)
            indices.push_back(uint64_t(note->noteIndex));
    return indices;
}

// Gives one value per note in the order of `notes`, so the result can be compared as a whole
// vector with the values beginGesture recorded for the same notes.
template <class T, class Read>
std::vector<T> currentValues(const std::vector<GestureNoteRef>& notes, Read read)
{
    std::vector<T> values;
    for (const GestureNoteRef& note : notes)
        values.push_back(read(*note));
    return values;
}

// Indices taken one removal after the other (each counted in the list the earlier removals
// left) as indices of the list before any of them, where a state resolves them all at once.
std::vector<uint64_t> indicesBeforeRemovals(const std::vector<uint64_t>& sequential)
{
    // `removed` has to stay sorted ascending: each earlier removal at or below the index pushes it
    // up by one, and that may bring it level with the next. Removals 2, 2, 0 give 2, 3, 0: the
    // second 2 meets the removed 2 and becomes 3, while the 0 lies below both and stays.
    std::vector<uint64_t> removed;
    std::vector<uint64_t> original;
    for (uint64_t index : sequential) {
        for (const uint64_t earlier : removed)
            if (earlier <= index)
                ++index;
        original.push_back(index);
        removed.insert(std::upper_bound(removed.begin(), removed.end(), index), index);
    }
    return original;
}

}  // namespace

// Fills the vectors of records_ that endGesture compares against. They line up by position with
// the selection, or with the inserted points, and values are appended without clearing first, so
// each begin relies on the previous end having emptied them.
void NoteGridController::beginGesture(int32_t op, int32_t pitchNote, int32_t pitchPoint)
{
    auto* clip = getCurrentClip();
    if (!clip)
        return;
    NoteGestureRecords& r = records_;
    if (op == Op::kNone || op == Op::kLasso || op == Op::kZoomBox)
        return;
    // The points of an insert gesture must already be in insertedPitchPoints when it begins, as
    // they are read here and not from the clip's selection.
    if (op == Op::kPitchInsert) {
        for (const auto& [note, point] : r.insertedPitchPoints)
            if (point < note->expressionEvents[2].size()) {
                r.pitchTimesAtStart.push_back(note->expressionEvents[2][size_t(point)].timeStamp);
                r.pitchValuesAtStart.push_back(note->expressionEvents[2][size_t(point)].value);
            }
        return;
    }
    if (op == Op::kPitchDrag) {
        for (const auto& [note, point] : clip->tuningPointSelection)
            if (point >= 0 && size_t(point) < note->expressionEvents[2].size()) {
                r.pitchTimesAtStart.push_back(note->expressionEvents[2][size_t(point)].timeStamp);
                r.pitchValuesAtStart.push_back(note->expressionEvents[2][size_t(point)].value);
            }
        return;
    }
    // A curve drag bends one point, so a single curve value goes into pitchValuesAtStart. Indices
    // out of range leave the vector empty, which endGesture takes as having no start value.
    if (op == Op::kPitchCurve) {
        if (pitchNote >= 0 && size_t(pitchNote) < clip->noteList().size()) {
            const auto& points = clip->noteList()[size_t(pitchNote)]->expressionEvents[2];
            if (pitchPoint >= 0 && size_t(pitchPoint) < points.size())
                r.pitchValuesAtStart.push_back(points[size_t(pitchPoint)].curve);
        }
        return;
    }
    // Pruning comes before anything is recorded, because the vectors below are matched to the
    // selection by position and a later change of its length would shift them.
    clip->pruneNoteSelection();
    const auto& selected = clip->selectedNotes;
    // The range tests here and for `sizes` depend on the order of the EditMode values, so a mode
    // inserted between these bounds is recorded as well.
    if (op >= Op::kResizeStart && op <= Op::kKeyMove) {
        r.indicesAtStart = currentIndices(selected);
        r.notesAtStart = selected;
    }
    // In a duplicate the dragged notes themselves count as the added ones, and copies of them in
    // their present state go to coveredNotes. Undo then removes the dragged notes and restores the
    // copies in the old place.
    if (op == Op::kDuplicate) {
        r.notesAtStart = selected;
        r.selectedIndicesAtStart = currentIndices(selected);
        for (const GestureNoteRef& note : selected) {
            r.coveredNotes.push_back(normalisedNoteCopy(*note));
            r.addedNotes.push_back(note);
        }
    }
    if (op == Op::kPaint)
        clip_time_selection::clearAll(*clip);
    const bool moves = opIn(op, {Op::kMove, Op::kKeyMove, Op::kDuplicate, Op::kNewNoteMove});
    const bool sizes = (op >= Op::kResizeStart && op <= Op::kKeyResizeAlt) || op == Op::kNewNoteResize;
    for (const GestureNoteRef& note : selected) {
        if (moves) {
            r.startsAtStart.push_back(note->timeStamp);
            // The row is kept next to the note number for use during the gesture; only the number
            // is compared at the end and stored in the undo step.
            r.rowsAtStart.push_back(rowPositionOf(note->noteNum));
            r.noteNumbersAtStart.push_back(note->noteNum);
        }
        if (sizes)
            r.lengthsAtStart.push_back(note->length);
        // A duplicate is left out here and in the `strums` test of endGesture; the two lists of
        // modes must agree, or the end would compare vectors of different lengths.
        if (opIn(op, {Op::kMove, Op::kKeyMove, Op::kNewNoteMove}))
            r.strumTypesAtStart.push_back(note->strumType);
    }
    // These modes continue from overlaps that are already recorded. What was covered or trimmed
    // before this gesture is set aside as pending, so that redo can first restore it and then
    // apply the new state. Other modes start with empty overlap records, except that a duplicate
    // keeps the copies it has just put into coveredNotes.
    if (isKeyStep(op) || op == Op::kNewNoteMove || op == Op::kNewNoteResize) {
        r.pendingCovered = r.coveredNotes;
        r.pendingTrimmedIndices = currentIndices(r.trimmedNotes);
        r.pendingTrimmedLengths = r.trimmedLengths;
    } else {
        if (op != Op::kDuplicate)
            r.coveredNotes.clear();
        r.trimmedNotes.clear();
        r.trimmedLengths.clear();
    }
}

// Compares the clip with the snapshot and adds at most one undo step. The three pitch modes build
// their own step and return early; the note modes share the path below them, which describes the
// step as two NoteStates. The steps capture clip and lasso as plain pointers, so both have to live
// as long as the undo history that holds them.
void NoteGridController::endGesture(int32_t op, int32_t pitchNote, int32_t pitchPoint)
{
    auto* clip = getCurrentClip();
    if (!clip || op == Op::kNone || op == Op::kLasso || op == Op::kZoomBox)
        return;
    NoteGestureRecords& r = records_;
    LassoSelection* lasso = getLassoSelection();
    const bool macroLanes = clip->isMacroAutomationShown(false);

    if (op == Op::kPitchInsert) {
        // Ascending point order within a note lets redo insert each point at its final index. With
        // points 1 and 2, point 1 has to exist before 2 is put behind it.
        std::sort(
            r.insertedPitchPoints.begin(), r.insertedPitchPoints.end(), [](const auto& a, const auto& b) {
                return a.first->noteIndex != b.first->noteIndex ? a.first->noteIndex < b.first->noteIndex
                                                                : a.second < b.second;
            });
        struct Point
        {
            int64_t note;
            int64_t point;
            double time;
            double value;
        };
        std::vector<Point> points;
        // The step stores indices and plain values instead of the note pointers, so it does not
        // depend on these note objects still being in the clip when it runs.
        for (const auto& [note, point] : r.insertedPitchPoints)
            if (note->noteIndex >= 0 && point < note->expressionEvents[2].size())
                points.push_back({note->noteIndex, int64_t(point),
                                  note->expressionEvents[2][size_t(point)].timeStamp,
                                  note->expressionEvents[2][size_t(point)].value});
        r.insertedPitchPoints.clear();
        r.pitchTimesAtStart.clear();
        r.pitchValuesAtStart.clear();
        if (points.empty())
            return;
        auto perform = [clip, lasso, points] {
            clip_time_selection::clearAll(*clip);
            // The lasso is left alone when the step runs on a clip other than the edited one.
            if (clip->isEditedClip() && lasso)
                lasso->clear();
            for (const Point& p : points)
                clip->insertExpressionEvent(p.note, 2, p.point, p.time, p.value, 0.5, true);
            for (const Point& p : points)
                clip->setPitchExpressionEventSelected(p.note, p.point, true);
        };
        auto undoFn = [clip, lasso, points] {
            // The selection refers to points by position, so it is cleared before removals shift
            // those positions.
            clip->clearPitchExpressionSelection();
            if (clip->isEditedClip() && lasso)
                lasso->clear();
            // Removal runs backwards, highest point first, so the stored indices of the points
            // still to be removed stay valid.
            for (auto p = points.rbegin(); p != points.rend(); ++p)
                clip->removeExpressionEvent(p->note, 2, p->point);
        };
        undo_->addLambdaAction(perform, undoFn);
        return;
    }
    if (op == Op::kPitchDrag) {
        struct Point
        {
            int64_t note;
            int64_t point;
            double time;
            double value;
            double startTime;
            double startValue;
        };
        std::vector<Point> points;
        bool changedAny = clip->tuningPointSelection.size() != r.pitchTimesAtStart.size();
        for (size_t i = 0; i < clip->tuningPointSelection.size() && i < r.pitchTimesAtStart.size(); ++i) {
            const auto& [note, point] = clip->tuningPointSelection[i];
            if (point < 0 || size_t(point) >= note->expressionEvents[2].size())
                continue;
            const AutomationEvent& event = note->expressionEvents[2][size_t(point)];
            points.push_back({note->noteIndex, point, event.timeStamp, event.value, r.pitchTimesAtStart[i],
                              r.pitchValuesAtStart[i]});
            // The comparison is exact: a drag brought back to its starting time and value records
            // no step.
            changedAny = changedAny || event.timeStamp != r.pitchTimesAtStart[i] ||
                         event.value != r.pitchValuesAtStart[i];
        }
        r.pitchTimesAtStart.clear();
        r.pitchValuesAtStart.clear();
        if (!changedAny || points.empty())
            return;
        // One routine writes both ends of the step, so undo and redo leave the same points
        // selected and differ only in the times and values they set.
        auto setAll = [clip, lasso, points](bool after) {
            clip_time_selection::clearAll(*clip);
            if (clip->isEditedClip() && lasso)
                lasso->clear();
            for (const Point& p : points)
                clip->setExpressionEvent(p.note, 2, p.point, after ? p.time : p.startTime,
                                         after ? p.value : p.startValue, -1.0);
            for (const Point& p : points)
                clip->setPitchExpressionEventSelected(p.note, p.point, true);
        };
        undo_->addLambdaAction([setAll] { setAll(true); }, [setAll] { setAll(false); });
        return;
    }
    if (op == Op::kPitchCurve) {
        // -1.0 stands for a missing start value and is rejected by the `start < 0.0` test below.
        const double start = r.pitchValuesAtStart.empty() ? -1.0 : r.pitchValuesAtStart[0];
        r.pitchValuesAtStart.clear();
        if (pitchNote < 0 || size_t(pitchNote) >= clip->noteList().size())
            return;
        const auto& points = clip->noteList()[size_t(pitchNote)]->expressionEvents[2];
        if (pitchPoint < 0 || size_t(pitchPoint) >= points.size() || start < 0.0)
            return;
        const double now = points[size_t(pitchPoint)].curve;
        if (now == start)
            return;
        undo_->addLambdaAction([clip, pitchNote, pitchPoint,
                                now] { clip->setExpressionEventCurve(pitchNote, 2, pitchPoint, now); },
                               [clip, pitchNote, pitchPoint, start] {
                                   clip->setExpressionEventCurve(pitchNote, 2, pitchPoint, start);
                               });
        return;
    }
    if (!changesNotes(op))
        return;

    clip->pruneNoteSelection();
    const bool duplicate = op == Op::kDuplicate;
    // Stays empty for a duplicate, whose undo removes the dragged notes instead of moving them
    // back.
    std::vector<uint64_t> indicesNow;
    if (!duplicate)
        indicesNow = currentIndices(r.notesAtStart);
    const bool moves = opIn(op, {Op::kMove, Op::kKeyMove, Op::kDuplicate, Op::kNewNoteMove});
    const bool sizes = (op >= Op::kResizeStart && op <= Op::kKeyResizeAlt) || op == Op::kNewNoteResize;
    const bool strums = opIn(op, {Op::kMove, Op::kKeyMove, Op::kNewNoteMove});
    std::vector<double> startsNow;
    std::vector<double> lengthsNow;
    std::vector<int32_t> numbersNow;
    std::vector<int32_t> strumsNow;
    // Where a mode does not touch a property, both its start and its current vector are left
    // empty, so the comparison below finds them equal.
    if (moves) {
        startsNow = currentValues<double>(r.notesAtStart, [](const MidiNote& n) { return n.timeStamp; });
        numbersNow = currentValues<int32_t>(r.notesAtStart, [](const MidiNote& n) { return n.noteNum; });
    } else {
        r.startsAtStart.clear();
        r.noteNumbersAtStart.clear();
    }
    if (sizes)
        lengthsNow = currentValues<double>(r.notesAtStart, [](const MidiNote& n) { return n.length; });
    else
        r.lengthsAtStart.clear();
    if (strums)
        strumsNow = currentValues<int32_t>(r.notesAtStart, [](const MidiNote& n) { return n.strumType; });
    else
        r.strumTypesAtStart.clear();

    // A duplicate always has added notes, filled in at its begin, so it counts as a change only
    // when a start or note number differs or notes were erased. A note taken from 4.0 to 4.25
    // compares {4.25} with {4.0} and records a step; a copy dropped where it started does not.
    const bool changedAny = startsNow != r.startsAtStart || lengthsNow != r.lengthsAtStart ||
                            numbersNow != r.noteNumbersAtStart || strumsNow != r.strumTypesAtStart ||
                            (!r.addedNotes.empty() && !duplicate) || !r.erasedNotes.empty();
    if (changedAny) {
        clip->changed(ControllerClipBase::kLanesChanged);
        const std::vector<uint64_t> addedIndices = currentIndices(r.addedNotes);
        std::vector<MidiNote> addedCopies;
        for (const GestureNoteRef& note : r.addedNotes)
            addedCopies.push_back(normalisedNoteCopy(*note));
        const std::vector<uint64_t> trimmedIndices = currentIndices(r.trimmedNotes);
        std::vector<double> trimmedLengths = r.trimmedLengths;
        if (!isKeyStep(op)) {
            r.trimmedNotes.clear();
            r.trimmedLengths.clear();
        }
        for (MidiNote& note : r.pendingCovered)
            note.recordState = 0;

        // The state redo applies. It addresses the notes by their indices from before the gesture,
        // since that is the list redo finds.
        NoteState after;
        after.noteIndices = r.indicesAtStart;
        after.starts = startsNow;
        after.lengths = lengthsNow;
        after.noteNumbers = numbersNow;
        after.strumTypes = strumsNow;
        after.keepEnd = op == Op::kResizeStart || op == Op::kResizeStartAlt;
        after.alternate = opIn(op, {Op::kResizeStartAlt, Op::kResizeEndAlt, Op::kKeyResizeAlt});
        // erasedIndices were noted one removal at a time during the gesture, while the state
        // removes them all from one list.
        after.removeIndices = indicesBeforeRemovals(r.erasedIndices);
        after.isDuplicate = duplicate;
        after.notesToInsert = std::move(addedCopies);
        after.notesToRestore = std::move(r.pendingCovered);
        after.restoreLengthIndices = std::move(r.pendingTrimmedIndices);
        after.restoreLengths = std::move(r.pendingTrimmedLengths);

        // The state undo applies, addressed by the indices after the gesture. It mirrors `after`:
        // added notes are removed, erased ones inserted, and covered or trimmed ones restored.
        NoteState before;
        before.noteIndices = indicesNow;
        before.starts = std::move(r.startsAtStart);
        before.lengths = std::move(r.lengthsAtStart);
        before.noteNumbers = std::move(r.noteNumbersAtStart);
        before.strumTypes = std::move(r.strumTypesAtStart);
        before.keepEnd = after.keepEnd;
        before.alternate = after.alternate;
        before.removeIndices = addedIndices;
        before.notesToInsert = std::move(r.erasedNotes);
        before.restoreLengthIndices = trimmedIndices;
        before.restoreLengths = std::move(trimmedLengths);
        // A key step copies the covered notes instead of moving them out, because the next key
        // step still needs the record.
        if (isKeyStep(op)) {
            before.notesToRestore = r.coveredNotes;
        } else {
            before.notesToRestore = std::move(r.coveredNotes);
            r.coveredNotes.clear();
        }
        // Undoing a duplicate selects the originals again by their old indices, so this has to run
        // after the state has restored them.
        const std::vector<uint64_t> reselect = std::move(r.selectedIndicesAtStart);
        // Evaluated when the step runs, not when it is recorded, as another clip may be shown by
        // then.
        auto shownOf = [this, clip] { return clip == getCurrentClip(); };
        auto perform = [clip, lasso, after, shownOf] { applyNoteState(*clip, lasso, shownOf(), after); };
        auto undoFn = [clip, lasso, before, reselect, shownOf] {
            applyNoteState(*clip, lasso, shownOf(), before);
            if (!clip->isMacroAutomationShown(false)) {
                std::vector<int64_t> indices(reselect.begin(), reselect.end());
                clip->selectNotesByIndex(indices);
            }
        };
        undo_->addLambdaAction(perform, undoFn);
    } else {
        // A duplicate that changed nothing hands the selection back to the notes that were
        // selected at its begin.
        if (duplicate) {
            clip->clearNoteSelection(true);
            if (!macroLanes) {
                std::vector<int64_t> indices(r.selectedIndicesAtStart.begin(),
                                             r.selectedIndicesAtStart.end());
                clip->selectNotesByIndex(indices);
            }
        }
        r.erasedNotes.clear();
        r.erasedIndices.clear();
        r.pendingCovered.clear();
        r.pendingTrimmedIndices.clear();
        r.pendingTrimmedLengths.clear();
        // A key step without effect keeps the overlaps of the steps before it, so a following step
        // can still undo them.
        if (!isKeyStep(op))
            r.clearOverlaps();
    }
    // Everything beginGesture appends to is emptied here, or the next gesture's values would land
    // behind stale ones. The covered and trimmed notes are not in this list, because key steps
    // carry them over.
    r.indicesAtStart.clear();
    r.startsAtStart.clear();
    r.lengthsAtStart.clear();
    r.noteNumbersAtStart.clear();
    r.strumTypesAtStart.clear();
    r.selectedIndicesAtStart.clear();
    r.erasedNotes.clear();
    r.erasedIndices.clear();
    r.pendingCovered.clear();
    r.pendingTrimmedIndices.clear();
    r.pendingTrimmedLengths.clear();
    r.notesAtStart.clear();
    r.rowsAtStart.clear();
    r.addedNotes.clear();
}
