// Edits of a stretch of clip time as a whole: notes cut at a range's edges, removed from inside
// it or inserted into it, and automation erased or pasted over it. Each change is made at once
// through the single edits and comes back as an undo pair that captures copies and list indices.
#include "source/Controller/Clips/ControllerClipBase.h"

#include <algorithm>

namespace {

using NoteRef = ControllerClipBase::NoteRef;

// A piece of a note over [start, start + length), its expression points kept at their clip times.
MidiNote pieceOfNote(const MidiNote& note, double start, double length)
{
    MidiNote piece = normalisedNoteCopy(note);
    piece.timeStamp = start;
    piece.length = length;
    // Expression points are stored relative to their note's start, so the shift cancels the moved
    // start: for a note at 2 with a point at 1.5 (clip time 3.5), a piece starting at 3 holds that
    // point at 0.5.
    for (AutomationPoints& points : piece.expressionEvents)
        for (AutomationEvent& point : points)
            point.timeStamp += note.timeStamp - start;
    return piece;
}

// Ascending order is what removeNotesByIndex needs, because it walks the list from the back.
std::vector<int64_t> sortedIndicesOf(const std::vector<NoteRef>& notes)
{
    std::vector<int64_t> indices = ControllerClipBase::noteIndicesOf(notes);
    std::sort(indices.begin(), indices.end());
    return indices;
}

// The points of [start, end] of a lane: the number before them and the index after them.
struct LaneSpan
{
    // Doubles as the index of the first inside point, so [first, after) is the stretch to replace;
    // when nothing is inside, both are the same insertion position.
    size_t first = 0;
    size_t after = 0;
    AutomationPoints inside;
};

// Both ends are inclusive, and the points must be in time order. With points at 0, 1, 2 and 3, the
// span [1, 2] gives first 1, after 3 and two points inside; [1.2, 1.8] gives first 2, after 2 and
// none inside. A null lane gives 0, 0 and no points.
LaneSpan laneSpanOf(const AutomationPoints* points, double start, double end)
{
    LaneSpan span;
    if (!points)
        return span;
    // Stands when no point lies past the end, so the span then reaches to the end of the lane.
    span.after = points->size();
    for (size_t i = 0; i < points->size(); ++i) {
        const AutomationEvent& point = (*points)[i];
        if (point.timeStamp > end) {
            span.after = i;
            break;
        }
        if (point.timeStamp >= start)
            span.inside.push_back(AutomationEvent{point.timeStamp, point.value, point.curve, false});
        else
            ++span.first;
    }
    return span;
}

// Removes the notes at the ascending indices (when they still fit the clip); codes 11 and 6.
void removeNotesAnnounced(ControllerClipBase& clip, const std::vector<int64_t>& indices)
{
    // All or nothing: if one index no longer fits the list, no note is removed and neither code is
    // sent.
    if (!clip.holdsNoteIndices(indices))
        return;
    clip.removeNotesByIndex(indices);
    clip.changed(ControllerClipBase::kLanesChanged);
    clip.changed(ControllerClipBase::kNoteSetChanged);
}

// Inserts the copies; codes 11 and 6.
void insertNotesAnnounced(ControllerClipBase& clip, const std::vector<MidiNote>& copies)
{
    for (const MidiNote& copy : copies)
        clip.insertNote(copy, true);
    clip.changed(ControllerClipBase::kLanesChanged);
    clip.changed(ControllerClipBase::kNoteSetChanged);
}

}  // namespace

// The result follows the order of the given notes and holds only until the next edit that shifts
// the list, so callers take it at the exact state in which the indices will be used again.
std::vector<int64_t> ControllerClipBase::noteIndicesOf(const std::vector<NoteRef>& notes)
{
    std::vector<int64_t> indices;
    indices.reserve(notes.size());
    for (const NoteRef& note : notes)
        indices.push_back(note->noteIndex);
    return indices;
}

// Checks the bounds only, not whether the same notes still sit at those places. An empty list
// passes.
bool ControllerClipBase::holdsNoteIndices(std::span<const int64_t> indices) const
{
    return std::all_of(indices.begin(), indices.end(),
                       [this](int64_t i) { return i >= 0 && size_t(i) < noteList_.size(); });
}

void ControllerClipBase::removeNotesByIndex(std::span<const int64_t> sortedIndices)
{
    // Going from the highest index down keeps the remaining ones valid: with 2 and 5, removing 2
    // first would move the other note to 4.
    for (auto it = sortedIndices.rbegin(); it != sortedIndices.rend(); ++it)
        removeNote(*it, true);
}

void ControllerClipBase::reselectAutomationPoints(int32_t lane, std::span<const int64_t> indices)
{
    selectAutomationLane(lane);
    AutomationPoints* points = lane >= 0 && lane < kNoAutomationLane ? lanes[size_t(lane)].get() : nullptr;
    if (!points)
        return;
    // Indices outside the lane and points already selected are skipped. The index list and each
    // point's own selected flag are updated together, so they must not be changed separately.
    for (const int64_t index : indices)
        if (index >= 0 && size_t(index) < points->size() &&
            std::find(selectedAutomationPoints.begin(), selectedAutomationPoints.end(), index) ==
                selectedAutomationPoints.end()) {
            selectedAutomationPoints.push_back(index);
            (*points)[size_t(index)].selected = true;
            changed(kAutomationSelectionChanged);
        }
}

// Pairs notes[j] with lengths[j] and stops at the shorter list. The lengths go back before the
// removed copies are inserted. Only the lanes code is sent here; insertNotesAtTime adds the note
// set code itself.
void ControllerClipBase::restoreNotes(const std::vector<MidiNote>& copies, const std::vector<NoteRef>& notes,
                                      const std::vector<double>& lengths)
{
    for (size_t j = 0; j < notes.size() && j < lengths.size(); ++j)
        setNoteLength(notes[j]->noteIndex, lengths[j], false, false, true);
    for (const MidiNote& copy : copies)
        insertNote(copy, true);
    changed(kLanesChanged);
}

// Cuts the notes at both edges, so that no note crosses them and eraseNotesWithinTimeRange can
// then take whole notes. Returns nothing when no note crosses an edge. It calls changed() neither
// here nor in the undo pair.
std::optional<ControllerClipBase::UndoFuncs> ControllerClipBase::splitNotesAtTimeRange(TimeRange range)
{
    const double start = range.start;
    const double end = range.end;
    std::vector<NoteRef> crossing;
    std::vector<double> lengthsBefore;
    for (const NoteRef& note : noteList_) {
        // Stopping here relies on noteList_ being ordered by start time.
        if (note->timeStamp >= end)
            break;
        // For a range of 4 to 8, a note from 2 to 10 and one from 5 to 9 are taken; one from 3 to
        // 4 is not, as touching an edge is not crossing it.
        if ((note->timeStamp < start && note->endTime() > start) ||
            (note->timeStamp >= start && note->endTime() > end)) {
            crossing.push_back(note);
            lengthsBefore.push_back(note->length);
        }
    }
    if (crossing.empty())
        return std::nullopt;
    std::vector<MidiNote> pieces;
    // The pieces must be built before the cut, while endTime() still gives the old end. With a
    // range of 4 to 8, a note from 2 to 10 yields pieces 4 to 8 and 8 to 10 and keeps 2 to 4
    // itself; a note from 5 to 9 yields only 8 to 9.
    for (const NoteRef& note : crossing) {
        if (note->timeStamp < start)
            pieces.push_back(pieceOfNote(*note, start, std::min(note->endTime() - start, end - start)));
        if (note->endTime() > end)
            pieces.push_back(pieceOfNote(*note, end, note->endTime() - end));
    }
    // Indices in the untouched list, which is the state redo starts from.
    const std::vector<int64_t> toCut = noteIndicesOf(crossing);
    auto cut = [this, start, end](const std::vector<NoteRef>& notes) {
        for (const NoteRef& note : notes)
            setNoteLength(note->noteIndex,
                          note->timeStamp < start ? start - note->timeStamp : end - note->timeStamp, false,
                          false, true);
    };
    cut(crossing);
    // Read after the cut but before the pieces go in: undo takes the pieces out first, and these
    // indices then fit again.
    const std::vector<int64_t> cutNotes = noteIndicesOf(crossing);
    std::vector<NoteRef> inserted;
    for (const MidiNote& piece : pieces) {
        // A negative index means that no note was inserted. References are collected rather than
        // indices, because a later insertion can shift the earlier ones.
        const int64_t index = insertNote(piece, true);
        if (index >= 0)
            inserted.push_back(noteList_[size_t(index)]);
    }
    const std::vector<int64_t> insertedIndices = sortedIndicesOf(inserted);
    UndoFuncs funcs;
    funcs.undo = [this, insertedIndices, cutNotes, lengthsBefore] {
        if (!holdsNoteIndices(insertedIndices) || !holdsNoteIndices(cutNotes))
            return;
        // The pieces have to go first, since cutNotes describes the list without them. The loop
        // below then needs the notes in the order of lengthsBefore.
        removeNotesByIndex(insertedIndices);
        const std::vector<NoteRef> notes = getNotesByIndex(cutNotes);
        for (size_t j = 0; j < notes.size(); ++j)
            setNoteLength(notes[j]->noteIndex, lengthsBefore[j], false, false, true);
    };
    funcs.redo = [this, toCut, cut, pieces] {
        if (!holdsNoteIndices(toCut))
            return;
        cut(getNotesByIndex(toCut));
        for (const MidiNote& piece : pieces)
            insertNote(piece, true);
    };
    return funcs;
}

// Takes only notes that lie wholly inside, edges included: for 4 to 8, a note from 4 to 8 goes and
// one from 3 to 5 stays whole. The walk through the list gives the indices in the ascending order
// that removal needs.
std::optional<ControllerClipBase::UndoFuncs> ControllerClipBase::eraseNotesWithinTimeRange(TimeRange range)
{
    std::vector<int64_t> inside;
    std::vector<MidiNote> copies;
    for (const NoteRef& note : noteList_) {
        if (note->timeStamp >= range.end)
            break;
        if (note->timeStamp >= range.start && note->endTime() <= range.end) {
            inside.push_back(note->noteIndex);
            copies.push_back(normalisedNoteCopy(*note));
        }
    }
    if (inside.empty())
        return std::nullopt;
    UndoFuncs funcs;
    funcs.redo = [this, inside] { removeNotesAnnounced(*this, inside); };
    funcs.undo = [this, copies] { insertNotesAnnounced(*this, copies); };
    // The first erase runs through redo itself, so both make the same change and send the same
    // codes.
    funcs.redo();
    return funcs;
}

std::optional<ControllerClipBase::UndoFuncs>
ControllerClipBase::insertNoteSelectionAtEmptyTime(const std::vector<MidiNote>& notes, TimeRange range,
                                                   double time)
{
    if (notes.empty())
        return std::nullopt;
    std::vector<MidiNote> copies;
    copies.reserve(notes.size());
    for (const MidiNote& note : notes) {
        copies.push_back(normalisedNoteCopy(note));
        // Moves by the range's start, not the first note's, which keeps the gap before that note:
        // with a range from 4 and a time of 10, a note at 5 lands at 11.
        copies.back().timeStamp += time - range.start;
    }
    std::vector<NoteRef> inserted;
    for (const MidiNote& copy : copies) {
        const int64_t index = insertNote(copy, true);
        if (index >= 0)
            inserted.push_back(noteList_[size_t(index)]);
    }
    // Taken once all copies are in, so the indices describe the finished list. The first insertion
    // sends no codes from here, while undo and redo do.
    const std::vector<int64_t> insertedIndices = sortedIndicesOf(inserted);
    UndoFuncs funcs;
    funcs.undo = [this, insertedIndices] { removeNotesAnnounced(*this, insertedIndices); };
    funcs.redo = [this, copies] { insertNotesAnnounced(*this, copies); };
    return funcs;
}

std::optional<ControllerClipBase::UndoFuncs>
ControllerClipBase::insertNotesAtTime(std::vector<MidiNote> notes)
{
    // The selection is emptied first because the new notes are tracked through it: the overlap
    // search and the indices that undo removes both come from selectedNotes. The notes go in at
    // their own time stamps.
    clearNoteSelection(false);
    // Inserts the notes and selects them; the overlaps they make are resolved.
    auto place = [this](const std::vector<MidiNote>& toInsert, OverlapResult* result) {
        for (const MidiNote& note : toInsert) {
            const int64_t index = insertNote(note, true);
            if (index >= 0 && !isMacroAutomationShown(false))
                setNoteSelected(noteList_[size_t(index)], true, false);
        }
        const TimeRange span = getSelectedNotesRange();
        findOverlappedNotes(selectedNotes, true, span.start, span.end, true, result);
    };
    OverlapResult overlaps;
    place(notes, &overlaps);
    // Both index lists are read after the overlaps are resolved, which is the state undo will
    // find.
    const std::vector<int64_t> shortened = noteIndicesOf(overlaps.shortened);
    const std::vector<int64_t> selected = sortedIndicesOf(selectedNotes);
    UndoFuncs funcs;
    funcs.undo = [this, shortened, selected, removed = std::move(overlaps.removed),
                  lengths = std::move(overlaps.oldLengths)] {
        if (!holdsNoteIndices(shortened) || !holdsNoteIndices(selected))
            return;
        // The shortened notes are fetched before the inserted ones are removed, because the
        // removal shifts the indices but not the references.
        const std::vector<NoteRef> shortenedNotes = getNotesByIndex(shortened);
        removeNotesByIndex(selected);
        restoreNotes(removed, shortenedNotes, lengths);
        changed(kNoteSetChanged);
    };
    funcs.redo = [this, place, notes = std::move(notes)] {
        place(notes, nullptr);
        changed(kNoteSetChanged);
    };
    return funcs;
}

std::optional<ControllerClipBase::UndoFuncs>
ControllerClipBase::eraseAutomationWithinTimeRange(int32_t lane, TimeRange range, bool select)
{
    if (lane < 0 || lane >= kNoAutomationLane)
        return std::nullopt;
    const AutomationPoints* points = lanes[size_t(lane)].get();
    if (!points || points->empty())
        return std::nullopt;
    const double start = range.start;
    const double end = range.end;
    // A lone point outside the range, or an invalid range, leaves nothing to erase.
    if (points->size() == 1 &&
        (!range.isValid() || points->front().timeStamp < start || points->front().timeStamp > end))
        return std::nullopt;
    LaneSpan span = laneSpanOf(points, start, end);
    const bool bipolar = isBipolarLane(lane);
    // When several points share an edge's time, the first one at the start and the last one at the
    // end count. These are the values that meet the curve outside the range.
    const double a = !span.inside.empty() && span.inside.front().timeStamp == start
                         ? span.inside.front().value
                         : getAutomationValue(lane, start, -1, bipolar);
    const double b = !span.inside.empty() && span.inside.back().timeStamp == end
                         ? span.inside.back().value
                         : getAutomationValue(lane, end, -1, bipolar);
    AutomationPoints putIn;
    // Holds the start value across the range and jumps at its end. For 4 to 8 with 0.2 and 0.7,
    // the points are 0.2 at 4, 0.2 at 8 and 0.7 at 8. With equal values nothing is put in.
    if (a != b)
        putIn = {{start, a, 0.5, false}, {end, a, 0.5, false}, {end, b, 0.5, false}};
    if (span.inside.empty() && putIn.empty())
        return std::nullopt;
    UndoFuncs funcs;
    funcs.redo = [this, lane, first = span.first, after = span.after, putIn] {
        replaceAutomationEvents(lane, first, after, putIn);
        changed(kLanesChanged);
    };
    // The put-in points occupy count places from first, so exactly those are swapped for the
    // removed ones. Here select acts on undo, when the erased points return, whereas
    // insertAutomationAtTime applies it on redo.
    funcs.undo = [this, lane, first = span.first, count = putIn.size(), removed = std::move(span.inside),
                  select] {
        replaceAutomationEvents(lane, first, first + count, removed);
        changed(kLanesChanged);
        if (select && isAutomationLaneActive(lane)) {
            std::vector<int64_t> restored(removed.size());
            for (size_t k = 0; k < restored.size(); ++k)
                restored[k] = int64_t(first + k);
            reselectAutomationPoints(lane, restored);
        }
    };
    funcs.redo();
    return funcs;
}

std::optional<ControllerClipBase::UndoFuncs>
ControllerClipBase::insertAutomationAtTime(int32_t lane, const AutomationPoints& points, double time,
                                           bool select)
{
    if (lane < 0 || lane >= kNoAutomationLane || points.empty())
        return std::nullopt;
    AutomationPoints copies;
    copies.reserve(points.size() + 2);
    // Shifts the points so that the first lands on the given time: points at 2 and 3 pasted at 10
    // land at 10 and 11. The order of the points must be by time, since front and back are taken
    // as the edges.
    for (const AutomationEvent& point : points)
        copies.push_back(AutomationEvent{point.timeStamp + time - points.front().timeStamp, point.value,
                                         point.curve, false});
    const double start = copies.front().timeStamp;
    const double end = copies.back().timeStamp;
    LaneSpan span = laneSpanOf(lanes[size_t(lane)].get(), start, end);
    const bool bipolar = isBipolarLane(lane);
    // The edge values must be read before redo replaces anything, as they describe the old curve.
    const double valueAtStart = getAutomationValue(lane, start, -1, bipolar);
    const double valueAtEnd = getAutomationValue(lane, end, -1, bipolar);
    if (span.inside.empty()) {
        // Pasting where the lane already holds these values changes nothing.
        const double second = copies.size() > 1 ? copies[1].value : copies[0].value;
        if (copies[0].value == second && copies[0].value == valueAtStart && second == valueAtEnd)
            return std::nullopt;
    }
    const double before = !span.inside.empty() && span.inside.front().timeStamp == start
                              ? span.inside.front().value
                              : valueAtStart;
    // An extra point with the old value makes a jump at the edge instead of bending the curve
    // before it: over 0.3, a paste starting with 0.8 at 10 gives 0.3 and then 0.8, both at 10.
    if (before != copies.front().value)
        copies.insert(copies.begin(), AutomationEvent{start, before, 0.5, false});
    const double after =
        !span.inside.empty() && span.inside.back().timeStamp == end ? span.inside.back().value : valueAtEnd;
    // The closing point returns to the old value and takes over the curve of the last replaced
    // point, if there was one.
    if (after != copies.back().value)
        copies.push_back(
            AutomationEvent{end, after, span.inside.empty() ? 0.5 : span.inside.back().curve, false});
    // Has to be read before redo runs, because pasting can create the lane.
    const bool hadLane = lanes[size_t(lane)] != nullptr;
    UndoFuncs funcs;
    funcs.redo = [this, lane, first = span.first, after = span.after, copies, select] {
        replaceAutomationEvents(lane, first, after, copies);
        changed(kLanesChanged);
        if (select && isAutomationLaneActive(lane)) {
            std::vector<int64_t> inserted(copies.size());
            for (size_t k = 0; k < inserted.size(); ++k)
                inserted[k] = int64_t(first + k);
            reselectAutomationPoints(lane, inserted);
        }
    };
    funcs.undo = [this, lane, first = span.first, count = copies.size(), replaced = std::move(span.inside),
                  hadLane] {
        const AutomationPoints* own = lanes[size_t(lane)].get();
        // A lane that did not exist before the paste is removed again, but only if it holds just
        // the pasted number of points; otherwise only the pasted stretch is replaced.
        if (!hadLane && replaced.empty() && own && own->size() == count)
            removeAutomationLane(lane);
        else
            replaceAutomationEvents(lane, first, first + count, replaced);
        changed(kLanesChanged);
    };
    funcs.redo();
    return funcs;
}
