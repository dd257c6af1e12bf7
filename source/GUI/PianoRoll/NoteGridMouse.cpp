// The note grid's pointer gestures: selecting by click and lasso, the time selection, drawing
// notes by double click and painting, moving and resizing with snapping and auto-scroll, the
// tuning points and curves, the zoom box, and the preview of the dragged note.
#include "source/GUI/PianoRoll/NoteGrid.h"

#include "sdk/gui/events/Events.h"
#include "sdk/gui/events/LegacyEvents.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/GUI/PianoRoll/ClipTimeSelection.h"
#include "source/GUI/PianoRoll/INoteGridController.h"
#include "source/GUI/PianoRoll/IPianoRollController.h"
#include "source/GUI/PianoRoll/PressAsMove.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// A press works out what the pointer is on and sets editMode, which steers the rest of the
// gesture: gestureMoved reads it on each move to resize, move, paint or lasso, and endGesture
// finishes the work and resets the shared drag fields. Many presses also pass themselves on as a
// first move, so a gesture can act before the pointer travels. When a drag leaves the note area,
// the move code merely raises scroll state, and autoScrollStep carries the drag on. Note and
// tuning-point deltas are measured from the start of the drag, not from the previous move.
constexpr double kGridPointBox = 5.0;
// Half the side, in pixels, of the square that catches a press on an already selected tuning
// point. It is wider than the 5 used by the lasso, so a selected point is easier to grab again.
constexpr double kGridPointHit = 9.0;
// Counted in calls of autoScrollStep: a note drag held above or below the area steps a row on
// every 8th call, a tuning-point drag on every 4th.
constexpr int32_t kVerticalScrollEvery = 8;
constexpr int32_t kPitchScrollEvery = 4;
// Pixels added to or taken from scrollAccumX per step.
constexpr double kHorizontalScrollStep = 8.0;

bool onlyModifiers(const MouseEvent& event, std::initializer_list<ModifierKey> keys)
{
    return event.modifiers.is(keys);
}

// Halves away from zero.
double roundHalfAway(double v)
{
    return std::round(v);
}

}  // namespace

void NoteGrid::clearEverySelection()
{
    auto* clip = getClip();
    if (!clip)
        return;
    clip->clearNoteSelection(false);
    clip->clearExpressionLaneSelection();
    clip->clearPitchExpressionSelection();
    clip->clearAutomationEventSelection();
    clip->clearTimeSelection();
}

// Marks the time range as stale instead of computing it here. Both flags are set before the
// notification, so listeners already see them.
void NoteGrid::markRangeDirty()
{
    auto* clip = getClip();
    if (!clip)
        return;
    clip->timeSelectionFollowsNotes = true;
    clip->selectedNotesRangeDirty = true;
    clip->changed(ControllerClipBase::kSelectedNotesEdited);
}

// Keeps how far the dragged edge lies past the grid line before it, for moveDelta and resizeDelta.
// With a division of 4, an edge at 1.3 has its line at 1.25 and an offset of 0.05. The division is
// held to at least 1 so that nothing is divided by zero.
void NoteGrid::setDraggedEdgeOffset(double edge)
{
    const int32_t division = std::max(getGridDivision(), 1);
    dragGridOffset = edge - std::floor(edge * division) / division;
}

// Brings the automation points of the selected lane in step with the time range. It does nothing
// unless an automation lane is selected, and clears the points when the range does not cover that
// lane.
void NoteGrid::selectAutomationInTimeSelection()
{
    auto* clip = getClip();
    if (!clip || clip->selectedLane.kind != ControllerClipBase::LaneKind::Automation)
        return;
    const int32_t lane = clip->selectedLane.index;
    bool flag = clip->timeSelectionIncludesLane;
    // While macro automation is shown, each macro lane has a range flag of its own that replaces
    // the general one. The bounds are tested first because the lane number becomes an array index.
    if (lane >= ClipEditSelection::kFirstMacroLane &&
        lane < ClipEditSelection::kFirstMacroLane + ClipEditSelection::kNumMacroLanes &&
        clip->isMacroAutomationShown(false))
        flag = clip->macroLaneRangeFlags[size_t(lane - ClipEditSelection::kFirstMacroLane)];
    if (!flag) {
        clip->clearAutomationEventSelection();
        return;
    }
    // The range has to be up to date before the points are compared with it.
    clip_time_selection::recompute(*clip);
    clip->selectAutomationLane(lane);
    if (lane < 0 || lane >= kNumAutomationDests || !clip->lanes[size_t(lane)])
        return;
    const auto& points = *clip->lanes[size_t(lane)];
    for (size_t i = 0; i < points.size(); ++i) {
        // Both ends count as inside. Points outside are switched off explicitly, so a range that
        // has shrunk drops them.
        const bool inside = clip->timeSelection.start <= points[i].timeStamp &&
                            points[i].timeStamp <= clip->timeSelection.end;
        clip->setAutomationEventSelected(int64_t(i), inside);
    }
}

// --- pointer down ----------------------------------------------------------------------------------

void NoteGrid::onMouseDownEvent(MouseDownEvent& event)
{
    auto* clip = getClip();
    auto* controller = getController();
    const bool left = event.buttonState.isLeft();
    const bool right = event.buttonState.isRight();
    const bool middle = event.buttonState.isMiddle();
    const bool shift = event.modifiers.has(ModifierKey::Shift);
    const bool ctrl = event.modifiers.has(ModifierKey::Control);
    const bool alt = event.modifiers.has(ModifierKey::Alt);
    // These presses belong to the base class. Left with Ctrl+Alt or Shift+Alt sets no editMode
    // here, and onMouseMoveEvent later takes such moves as scrolling or zooming rows.
    if (!clip || !controller || !noteController_ || (!left && !right) || middle ||
        (left && (onlyModifiers(event, {ModifierKey::Control, ModifierKey::Alt}) ||
                  onlyModifiers(event, {ModifierKey::Shift, ModifierKey::Alt})))) {
        if (getFrame())
            getFrame()->setCursor(kCursorDefault);
        cursorShape_ = kCursorDefault;
        TimelineControlBase::onMouseDownEvent(event);
        return;
    }
    event.consumed = true;
    // The second press of a right double click is consumed but changes nothing, so the selection
    // made by the first one stands.
    if (right && event.clickCount > 1)
        return;
    const CPoint where = event.mousePosition;
    beginPointerDrag(where);
    // The row under the press is the zero point for dragRowDelta; a negative value means no drag
    // is running.
    rowAtPress = yToRow(where.y);
    dragMoved = pitchDragMoved = horizScrolling = false;
    // A value of -1 means vertical scrolling is off; from 0 up it counts the steps of
    // autoScrollStep.
    vertScrollTicks = -1;
    scrollAccumX = 0.0;
    dragRowDelta = 0;
    pitchScrollSteps = 0.0;
    if (left)
        clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeLaneArea, false);
    const bool folded = clip->noteFoldMode != ControllerClipBase::NoteFoldMode::Off;
    // Tuning points can't be edited by press while rows are folded, even if the mode is on.
    const bool pitchEditing = pitchExpressionMode && !folded;

    if (left && onlyModifiers(event, {ModifierKey::Alt})) {
        bool bending = false;
        if (pitchEditing) {
            // The hit test must run before the Alt press is judged, since it fills the hover
            // fields that tell whether a curve segment lies under the pointer. A segment is valid
            // when its start is at least 0 and below its end.
            hitTestPitchExpression(where);
            bending = hoverPitchNote >= 0 && 0 <= hoverSegmentStart && hoverSegmentStart < hoverSegmentEnd;
        }
        // An Alt press on a note's edge resizes it with its expressions following; anywhere else
        // it paints.
        CRect noteRect;
        const bool onEdge = !pitchEditing && noteIndexAt(where, &noteRect) >= 0 &&
                            (noteRect.right - where.x < kEdgeZone || where.x - noteRect.left < kEdgeZone);
        if (!bending && !onEdge) {
            editMode = kPaint;
            // The click count keeps the second press of a double click from adding another note at
            // the same place.
            if (event.clickCount < 2) {
                clearEverySelection();
                beginEdit();
                noteController_->addNote(pitchAtY(where.y), getAnchorBeat(), getStepLength(), kPaint, 0);
            }
            if (getFrame())
                getFrame()->setCursor(kCursorDefault);
            return;
        }
    }
    // A false result means the double click found nothing of its own to do, and it goes on as an
    // ordinary press.
    if (left && event.clickCount > 1 && doubleClick(event, shift, alt))
        return;
    if (pitchEditing && pressOnTuning(event, left, shift, alt))
        return;
    CRect rect;
    const int64_t index = noteIndexAt(where, &rect);
    if (index < 0)
        pressOnEmptySpace(where, left, right, shift, ctrl && shift && !alt);
    else
        pressOnNote(index, rect, where, left, shift, ctrl, alt);
    // A right press has nothing to drag, and neither has a Shift press that just deselected a note
    // and left editMode at kNone.
    if (!left || editMode == kNone)
        return;
    // Runs the gesture once at the press point, so that a lasso, for example, sets its time range
    // before the pointer has moved.
    MouseMoveEvent move = moveAtPress(event);
    onMouseMoveEvent(move);
}

// Handles, in this order, erasing a tuning point, straightening a curve, erasing a note and
// creating one. True means the press is dealt with.
bool NoteGrid::doubleClick(MouseDownEvent& event, bool shift, bool alt)
{
    auto* clip = getClip();
    const CPoint where = event.mousePosition;
    const bool pitchEditing =
        pitchExpressionMode && clip->noteFoldMode == ControllerClipBase::NoteFoldMode::Off;
    if (pitchEditing && hoverPitchNote >= 0 && hoverPitchPoint >= 0) {
        clearEverySelection();
        noteController_->erasePitchExpressionEvent(uint64_t(hoverPitchNote), uint64_t(hoverPitchPoint));
        editMode = kNone;
        // The hover fields are indexes into the list that has just lost a point, so they must not
        // be used again.
        resetHover();
        return true;
    }
    if (pitchEditing && alt && hoverPitchNote >= 0 && 0 <= hoverSegmentStart &&
        hoverSegmentStart < hoverSegmentEnd && size_t(hoverPitchNote) < clip->noteList().size()) {
        const auto& points = clip->noteList()[size_t(hoverPitchNote)]->expressionEvents[2];
        // A curve already at 0.5 opens no edit, since there would be nothing to change.
        if (size_t(hoverSegmentStart) < points.size() && points[size_t(hoverSegmentStart)].curve != 0.5) {
            const double curve = points[size_t(hoverSegmentStart)].curve;
            editMode = kPitchCurve;
            beginEdit();
            // The controller takes an offset rather than a value: a curve of 0.7 gets -0.2 to
            // reach 0.5.
            noteController_->setPitchCurveOffset(uint64_t(hoverPitchNote), uint64_t(hoverSegmentStart),
                                                 0.5 - curve);
            endEdit();
        }
        editMode = kNone;
        return true;
    }
    const int64_t onNote = noteIndexAt(where);
    if (onNote >= 0 && !shift) {
        if (!clip->selectedNotes.empty() && clip->selectedNotes.front()->noteIndex >= 0)
            noteController_->eraseNote(uint64_t(clip->selectedNotes.front()->noteIndex), false);
        clearEverySelection();
        setPreviewNote(nullptr);
        return true;
    }
    if (onNote < 0 && shift)
        clip->clearNoteSelection(true);
    clip->pruneNoteSelection();
    // Notes that are still selected after the pruning rule out a new note, and the caller treats
    // the press as a normal one.
    if (!clip->selectedNotes.empty())
        return false;
    clearEverySelection();
    // Without Shift the new note takes newNoteLength, which pressOnNote sets to the length of the
    // note last pressed.
    double length = newNoteLength;
    if (shift) {
        editMode = kNewNoteResize;
        // With Shift the drag sets the end of the note. It starts one step long when snapping,
        // otherwise just long enough for its end to lie kEdgeZone pixels right of the pointer.
        length =
            snaps() ? getStepLength() : beatAt(CPoint(where.x + kEdgeZone, where.y), false) - getAnchorBeat();
        cursorShape_ = kCursorHSize;
        if (getFrame())
            getFrame()->setCursor(kCursorHSize);
    } else {
        editMode = kNewNoteMove;
    }
    const int32_t index = noteController_->addNote(pitchAtY(where.y), getAnchorBeat(), length, editMode, 0);
    // An index outside the list means no note was added, so there is nothing to drag; the double
    // click still counts as handled.
    if (index < 0 || size_t(index) >= clip->noteList().size()) {
        editMode = kNone;
        return true;
    }
    dragNote = clip->noteList()[size_t(index)];
    // The offset belongs to the edge that follows the pointer: the end while resizing, the start
    // while moving.
    setDraggedEdgeOffset(editMode == kNewNoteResize ? dragNote->endTime() : dragNote->timeStamp);
    setPreviewNote(dragNote);
    beginEdit();
    MouseMoveEvent move = moveAtPress(event);
    onMouseMoveEvent(move);
    return true;
}

// Tries the selected points first, then whatever the hit test finds: another point, a segment to
// bend with Alt, or a place for a new point. False hands the press on to the handling of notes and
// empty space.
bool NoteGrid::pressOnTuning(MouseDownEvent& event, bool left, bool shift, bool alt)
{
    auto* clip = getClip();
    const CPoint p = event.mousePosition;
    const bool right = event.buttonState.isRight();
    // Shared by selected and newly selected points. A right press just marks the point as hovered
    // and keeps it selected for the menu; a left press also opens the edit and starts the drag.
    auto startPointDrag = [&](const MidiNote& note, int64_t point) {
        clip->clearAutomationEventSelection();
        clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeAutomationLane, false);
        hoverPitchNote = int32_t(note.noteIndex);
        hoverPitchPoint = int32_t(point);
        hoverSegmentStart = hoverSegmentEnd = -1;
        if (right || !left)
            return;
        editMode = kPitchDrag;
        // Point times count from the start of their note: a point at 0.5 in a note at 4 gives 4.5.
        dragPointTime = note.timeStamp + note.expressionEvents[2][size_t(point)].timeStamp;
        beginEdit();
        MouseMoveEvent move = moveAtPress(event);
        onMouseMoveEvent(move);
    };
    // A copy, because the deselecting below changes the clip's own list while note and point still
    // refer to an entry. It is walked from the back, so the entry added last wins where boxes
    // overlap.
    const auto selection = clip->tuningPointSelection;
    for (auto entry = selection.rbegin(); entry != selection.rend(); ++entry) {
        const auto& [note, point] = *entry;
        // Entries whose note is gone or whose index lies past the list are passed over.
        if (!note || point < 0 || size_t(point) >= note->expressionEvents[2].size())
            continue;
        CRect rect;
        getNoteRect(*note, true, rect);
        const double x = pitchPointX(*note, size_t(point));
        const double y = pitchPointY(*note, size_t(point), rect);
        if (!pitchPointBoxMeetsArea(x, y) || !isPitchPointVisible(*note, size_t(point)) ||
            !(x - kGridPointHit <= p.x && p.x < x + kGridPointHit && y - kGridPointHit <= p.y &&
              p.y < y + kGridPointHit))
            continue;
        clip->clearNoteSelection(false);
        clip->clearExpressionLaneSelection();
        // Shift on a selected point takes it out of the selection and starts no drag.
        if (left && shift) {
            clip->setPitchExpressionEventSelected(note->noteIndex, point, false);
            return true;
        }
        startPointDrag(*note, point);
        return true;
    }
    // Indexes from the last hover may not fit this press, so they are taken anew at its position.
    hitTestPitchExpression(p);
    updateCursor(p, buttonStateFromEvent(event));
    if (hoverPitchNote < 0 || size_t(hoverPitchNote) >= clip->noteList().size())
        return false;
    const auto note = clip->noteList()[size_t(hoverPitchNote)];
    if (hoverPitchPoint >= 0) {
        // Reached for points that are not selected yet: the press replaces all earlier selections,
        // with or without Shift.
        clearEverySelection();
        clip->setPitchExpressionEventSelected(note->noteIndex, hoverPitchPoint, true);
        startPointDrag(*note, hoverPitchPoint);
        return true;
    }
    if (!left)
        return false;
    if (alt) {
        if (0 <= hoverSegmentStart && hoverSegmentStart < hoverSegmentEnd) {
            editMode = kPitchCurve;
            beginEdit();
            MouseMoveEvent move = moveAtPress(event);
            onMouseMoveEvent(move);
            return true;
        }
        return false;
    }
    // The new point goes in front of the segment's end. Between points 1 and 2 it becomes number 2
    // and the old one moves to 3; with no segment end it is appended.
    const size_t position = hoverSegmentEnd >= 0 ? size_t(hoverSegmentEnd) : note->expressionEvents[2].size();
    const double time = beatAt(p, false) - note->timeStamp;
    const size_t before = note->expressionEvents[2].size();
    noteController_->insertPitchExpressionEvent(uint64_t(note->noteIndex), position, time, hoverValue);
    // An unchanged count means no point was inserted. The press ends here, since the index used
    // below would not refer to a new point.
    if (note->expressionEvents[2].size() == before)
        return true;
    hoverPitchPoint = int32_t(position);
    hoverSegmentStart = hoverSegmentEnd = -1;
    dragPointTime = note->timeStamp + note->expressionEvents[2][position].timeStamp;
    // The point is not selected yet. That happens in gestureMoved on the first real movement, so a
    // plain click just inserts it.
    editMode = kPitchInsert;
    cursorShape_ = kCursorSizeAll;
    if (getFrame())
        getFrame()->setCursor(kCursorSizeAll);
    beginEdit();
    MouseMoveEvent move = moveAtPress(event);
    onMouseMoveEvent(move);
    return true;
}

void NoteGrid::pressOnEmptySpace(const CPoint& where, bool left, bool right, bool shift, bool zoomBox)
{
    auto* clip = getClip();
    clip->clearExpressionLaneSelection();
    if (left) {
        // Shift keeps a time range that has a length, so that the lasso can extend it; an empty
        // one is dropped in either case.
        if (!shift || clip->timeSelection.start == clip->timeSelection.end)
            clip->clearTimeSelection();
    }
    if ((left && !shift) || pitchExpressionMode) {
        clip->clearAutomationEventSelection();
        clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeAutomationLane, false);
    }
    if (pitchExpressionMode) {
        clip->clearNoteSelection(false);
        if (left && !shift)
            clip->clearPitchExpressionSelection();
    } else {
        clip->clearPitchExpressionSelection();
        if (left && !shift)
            clip->clearNoteSelection(true);
    }
    if (right && !pitchExpressionMode) {
        const double anchor = getAnchorBeatUnsnapped();
        const TimeRange range = clip->timeSelection;
        const bool inside = clip->timeSelectionIncludesNotes && 0.0 <= range.start && range.start <= anchor &&
                            anchor <= range.end && range.start < range.end;
        const bool rangeMode = clip->timeSelectionActive;
        // A right click inside the shown range keeps it. With a range from 4 to 8, a click at 6
        // changes nothing, while one at 10 sets an empty range at 10. Outside range mode the
        // position moves just when nothing is selected, so the menu still applies to the selected
        // notes.
        if ((rangeMode && !inside) ||
            (!rangeMode && clip->selectedNotes.empty() && clip->tuningPointSelection.empty())) {
            clip->clearNoteSelection(false);
            clip->clearAutomationEventSelection();
            clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeLaneArea, false);
            clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeNotes, true);
            clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeAutomationLane, false);
            getController()->setTimeSelection(anchor, anchor);
        }
    }
    if (left) {
        if (zoomBox) {
            editMode = kZoomBox;
        } else {
            editMode = shift && !pitchExpressionMode ? kLassoExtend : kLasso;
            clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeNotes, true);
        }
        lassoRect = CRect(where.x, where.y, where.x, where.y);
        if (editMode == kLassoExtend) {
            clip->clearAutomationEventSelection();
            // The range must be current before it is saved, because every later move joins the
            // lasso to this saved copy.
            clip_time_selection::recompute(*clip);
            savedTimeRange = clip->timeSelection;
        }
    }
}

void NoteGrid::pressOnNote(int64_t index, const CRect& rect, const CPoint& where, bool left, bool shift,
                           bool ctrl, bool alt)
{
    auto* clip = getClip();
    const auto note = clip->noteList()[size_t(index)];
    // Shift on a selected note takes it out and shrinks the range on the sides it held. With notes
    // at 0 to 1 and 2 to 3, removing the second brings the end from 3 back to 1. The method
    // returns with no editMode set, so no drag follows.
    if (left && shift && note->selected) {
        clip->setNoteSelected(note, false, false);
        // The pruning comes before the test for emptiness, so that the deselected note no longer
        // counts.
        clip->pruneNoteSelection();
        if (!clip->selectedNotes.empty()) {
            const TimeRange rest = computeNotesTimeRange(clip->selectedNotes);
            TimeRange range = clip->timeSelection;
            if (rest.start > note->timeStamp)
                range.start = rest.start;
            if (rest.end < note->endTime())
                range.end = rest.end;
            if (range.start != clip->timeSelection.start || range.end != clip->timeSelection.end) {
                clip->timeSelection = range;
                clip->changed(ControllerClipBase::kTimeSelectionChanged);
            }
            selectAutomationInTimeSelection();
        } else {
            clip->clearTimeSelection();
        }
        return;
    }
    clip->clearExpressionLaneSelection();
    clip->clearPitchExpressionSelection();
    clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeNotes, true);
    if (!left || !shift) {
        // Pressing a note that is already selected leaves the others selected, so the whole group
        // can be dragged; an unselected note replaces them.
        if (!note->selected) {
            clip->clearNoteSelection(true);
            clip->clearAutomationEventSelection();
            clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeAutomationLane, false);
        }
        clip->setNoteSelected(note, true, true);
    } else {
        clip->setNoteSelected(note, true, false);
        TimeRange range = clip->timeSelection;
        // Widens the range to take in the added note: 2 to 4 with a note from 5 to 6 becomes 2 to
        // 6. A negative start means there was no range, and the note's start is taken.
        range.start = range.start < 0.0 ? note->timeStamp : std::min(range.start, note->timeStamp);
        range.end = std::max(range.end, note->endTime());
        if (range.start != clip->timeSelection.start || range.end != clip->timeSelection.end) {
            clip->timeSelection = range;
            clip->changed(ControllerClipBase::kTimeSelectionChanged);
        }
        selectAutomationInTimeSelection();
    }
    newNoteLength = note->length;
    dragNote = note;
    if (!left) {
        const TimeRange range = clip->timeSelection;
        // Without a valid range the commands of the menu would have none to work with, so it is
        // marked for renewal from the notes.
        if (range.start < 0.0 || range.start > range.end)
            markRangeDirty();
        clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeLaneArea, false);
        return;
    }
    const bool onlyAlt = alt && !shift && !ctrl;
    // The end is tested first, so on a note too narrow for two separate zones the press resizes
    // the end. The part between the zones moves the note, or duplicates it with Ctrl alone.
    if (rect.right - where.x < kEdgeZone)
        editMode = onlyAlt ? kResizeEndAlt : kResizeEnd;
    else if (where.x - rect.left < kEdgeZone)
        editMode = onlyAlt ? kResizeStartAlt : kResizeStart;
    else
        editMode = ctrl && !shift && !alt ? kDuplicate : kMove;
    const bool endEdge = editMode == kResizeEnd || editMode == kResizeEndAlt;
    setDraggedEdgeOffset(endEdge ? note->endTime() : note->timeStamp);
    beginEdit();
    // Moving can change the pitch, so the note is previewed; resizing stays silent.
    if (editMode == kMove || editMode == kDuplicate)
        setPreviewNote(note);
}

// --- pointer move ----------------------------------------------------------------------------------

void NoteGrid::onMouseMoveEvent(MouseMoveEvent& event)
{
    const CPoint where = event.mousePosition;
    const bool left = event.buttonState.isLeft();
    auto* clip = getClip();
    if (editMode == kNone && (event.buttonState.isMiddle() ||
                              (left && onlyModifiers(event, {ModifierKey::Control, ModifierKey::Alt})))) {
        if (clip && noteController_ && where.y != getLastPoint().y)
            noteController_->scrollRowsTo((where.y - getLastPoint().y) / rowHeight + firstRow());
        TimelineControlBase::onMouseMoveEvent(event);
        return;
    }
    if (editMode == kNone && left && onlyModifiers(event, {ModifierKey::Shift, ModifierKey::Alt})) {
        const double d = (where.y - getLastPoint().y) * 0.2;
        if (d != 0.0 && clip && noteController_) {
            const CRect view = getViewSize();
            // The second value is the pointer's height as a share of the view, counted from the
            // bottom: 100 pixels below the top of a 400 pixel view gives 0.75.
            noteController_->zoomRows(d, where.y > view.top ? 1.0 - (where.y - view.top) / view.getHeight()
                                                            : 0.0);
        }
        TimelineControlBase::onMouseMoveEvent(event);
        return;
    }
    if (editMode == kNone) {
        if (event.buttonState.empty()) {
            if (pitchExpressionMode && clip && clip->noteFoldMode == ControllerClipBase::NoteFoldMode::Off) {
                // The old hover indexes are kept for comparison, so the grid is redrawn just when
                // the pointer reaches something else.
                const int32_t note = hoverPitchNote;
                const int32_t point = hoverPitchPoint;
                const int32_t segment = hoverSegmentStart;
                hitTestPitchExpression(where);
                if (note != hoverPitchNote || point != hoverPitchPoint || segment != hoverSegmentStart) {
                    valueChanged();
                    invalid();
                }
            }
            updateCursor(where, buttonStateFromEvent(event));
            setPreviewNote(nullptr);
        }
        return;
    }
    // The last point is stored afterwards, because gestureMoved compares with it to tell whether
    // the pointer has moved.
    gestureMoved(where, buttonStateFromEvent(event));
    setLastPoint(where);
    event.consumed = true;
}

void NoteGrid::gestureMoved(const CPoint& where, const CButtonState& buttons)
{
    auto* clip = getClip();
    if (!clip || !noteController_)
        return;
    const bool moved = where != getLastPoint();
    switch (editMode) {
    case kLasso:
    case kLassoExtend: {
        if (auto* controller = getController()) {
            const bool pointsChosen =
                !clip->tuningPointSelection.empty() ||
                (controller->getLassoSelection() && !controller->getLassoSelection()->tuningPoints.empty());
            // Once tuning points are caught, the lasso selects points and not time, and -1 at both
            // ends drops the time range.
            if (pitchExpressionMode && pointsChosen) {
                controller->setTimeSelection(-1.0, -1.0);
            } else {
                const double t = std::clamp(xToBeatsFromDragStart(where.x, false), 0.0, clip->displayLength);
                double a = std::min(getAnchorBeatUnsnapped(), t);
                double b = std::max(getAnchorBeatUnsnapped(), t);
                // Joins the lasso to the range saved at the press: 2 to 4 with a lasso from 5 to 7
                // gives 2 to 7. Since the saved range stays unchanged, pulling the lasso back
                // shrinks the result again.
                if (editMode == kLassoExtend && savedTimeRange.start >= 0.0 &&
                    savedTimeRange.start <= savedTimeRange.end) {
                    a = std::min(a, savedTimeRange.start);
                    b = std::max(b, savedTimeRange.end);
                }
                controller->setTimeSelection(a, b);
            }
        }
        updateLassoSelection(
            CRect(getDownPoint(), CPoint(where.x - getDownPoint().x, where.y - getDownPoint().y)));
        break;
    }
    case kZoomBox: {
        CRect box(getDownPoint().x, getDownPoint().y, where.x, where.y);
        box.normalize();
        lassoRect = box;
        invalid();
        break;
    }
    case kResizeStart:
    case kResizeStartAlt:
        noteController_->resizeSelectedNoteStarts(resizeDelta(where.x), dragNote,
                                                  editMode == kResizeStartAlt);
        markRangeDirty();
        break;
    case kResizeEnd:
    case kResizeEndAlt:
    case kNewNoteResize: {
        if (!moved)
            break;
        const double before = visibleLength();
        noteController_->resizeSelectedNoteEnds(resizeDelta(where.x), dragNote, editMode == kResizeEndAlt);
        const double after = visibleLength();
        // Resizing can change the visible length. The view's start then shifts so that the beat
        // under the pointer stays put: going from 8 to 16 beats with the pointer in the middle
        // moves the start back by 4.
        if (after != before) {
            const double start =
                getDragViewStart() + (where.x - getViewSize().left) / getWidth() * (before - after);
            setDragWindow(start, after);
        }
        markRangeDirty();
        break;
    }
    case kMove:
    case kDuplicate:
    case kNewNoteMove:
        // A plain move has to exceed one pixel on either axis, so a slightly shaky click does not
        // shift the note; the other two modes start with any movement. Once set, dragMoved holds
        // until the release.
        if (!dragMoved) {
            if (editMode == kMove)
                dragMoved = std::fabs(where.x - getDownPoint().x) > 1.0 ||
                            std::fabs(where.y - getDownPoint().y) > 1.0;
            else
                dragMoved = moved;
            if (dragMoved) {
                clip->clearAutomationEventSelection();
                clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeAutomationLane, false);
            }
        }
        previewMoveDrag(where);
        break;
    case kPaint: {
        double beat = beatAt(where, true);
        // The pitch comes from the press, so a stroke stays on its row however the pointer strays,
        // and just the time follows it.
        noteController_->addNote(pitchAtY(getDownPoint().y), std::max(beat, 0.0), getStepLength(), kPaint, 0);
        break;
    }
    case kPitchInsert:
        if (!moved)
            break;
        if (hoverPitchNote >= 0 && size_t(hoverPitchNote) < clip->noteList().size()) {
            const auto& selection = clip->tuningPointSelection;
            const auto& note = clip->noteList()[size_t(hoverPitchNote)];
            const bool alone =
                selection.size() == 1 && selection[0].note == note && selection[0].index == hoverPitchPoint;
            // The drag below acts on the selected points, so the new point must first become the
            // sole selected one.
            if (!alone) {
                clearEverySelection();
                clip->setPitchExpressionEventSelected(note->noteIndex, hoverPitchPoint, true);
            }
        }
        pitchDragMoved = true;
        dragSelectedPitchPoints(where, buttons);
        valueChanged();
        break;
    case kPitchDrag:
        if (!moved)
            break;
        pitchDragMoved = true;
        dragSelectedPitchPoints(where, buttons);
        valueChanged();
        break;
    case kPitchCurve: {
        if (!moved || hoverPitchNote < 0 || size_t(hoverPitchNote) >= clip->noteList().size())
            break;
        const auto& points = clip->noteList()[size_t(hoverPitchNote)]->expressionEvents[2];
        if (hoverSegmentStart < 0 || size_t(hoverSegmentEnd) >= points.size())
            break;
        double d = (getDownPoint().y - where.y) / getHeight();
        // The share of the grid's height moved upward is negated on a rising segment: a quarter of
        // the height up gives 0.25 on a falling one and -0.25 on a rising one.
        if (points[size_t(hoverSegmentEnd)].value > points[size_t(hoverSegmentStart)].value)
            d = -d;
        noteController_->setPitchCurveOffset(uint64_t(hoverPitchNote), uint64_t(hoverSegmentStart), d);
        break;
    }
    default:
        break;
    }
    invalid();
}

void NoteGrid::previewMoveDrag(const CPoint& where)
{
    if (!dragMoved || !dragNote || rowAtPress < 0)
        return;
    const CRect area = getNoteArea();
    // Inside the note area the move is applied at once and scrolling stops. Outside it just the
    // scroll state is set below, and autoScrollStep moves the notes.
    if (where.x >= area.left && where.x < area.right && where.y >= area.top && where.y < area.bottom) {
        horizScrolling = false;
        vertScrollTicks = -1;
        dragRowDelta = yToRow(where.y) - rowAtPress;
        // Pixels already scrolled count as pointer travel: with 24 scrolled, a pointer at 300 is
        // treated as 324.
        moveSelectionPreview(moveDelta(scrollAccumX + where.x), dragRowDelta, 0, dragNote, false);
        setPreviewNote(dragNote);
        valueChanged();
        return;
    }
    horizScrolling = where.x < area.left || where.x >= area.right;
    if (where.y >= area.top && where.y < area.bottom)
        vertScrollTicks = -1;
    else if (vertScrollTicks < 0)
        vertScrollTicks = 0;
}

void NoteGrid::moveSelectionPreview(double beats, int32_t rows, int32_t octaves, const NoteRef& anchor, bool)
{
    if (!noteController_)
        return;
    noteController_->moveSelectedNotes(beats, rows, octaves, anchor);
    markRangeDirty();
    valueChanged();
}

// One step of scrolling during a drag, for notes first and otherwise for tuning points. It works
// from the last stored pointer position, so the drag goes on while the pointer rests outside the
// area.
void NoteGrid::autoScrollStep()
{
    auto* clip = getClip();
    const CRect area = getNoteArea();
    const CPoint last = getLastPoint();
    if (dragMoved && dragNote && rowAtPress >= 0) {
        double beats = 0.0;
        bool rowsChanged = false;
        const double accumBefore = scrollAccumX;
        // The pointer is held to the edge of the area, so the speed depends on the steps and not
        // on how far outside it is.
        const double clampedX = std::clamp(last.x, area.left, area.right);
        if (horizScrolling) {
            if (last.x >= area.left)
                scrollAccumX += kHorizontalScrollStep;
            else if (viewStart() > 0.0)
                scrollAccumX -= kHorizontalScrollStep;
            beats = moveDelta(clampedX + scrollAccumX);
            if (beats != 0.0 && dragNote->noteNum > -25 && vertScrollTicks < 0)
                dragRowDelta = yToRow(last.y) - rowAtPress;
        }
        if (vertScrollTicks >= 0 && ++vertScrollTicks % kVerticalScrollEvery == 0) {
            // While the counter runs the pointer is above or below the area, so not being above
            // means below. The position taken lies in the row just past that edge, which brings in
            // one row per step.
            const double y = last.y >= area.top ? area.bottom + rowHeight - 1.0 : area.top - rowHeight + 1.0;
            const int32_t rows = yToRow(y) - rowAtPress;
            if (rows != dragRowDelta) {
                dragRowDelta = rows;
                rowsChanged = true;
                // The deltas count from the press, so a row step has to carry the current beat
                // delta along; a zero would put the notes back at their old time.
                if (!horizScrolling)
                    beats = moveDelta(clampedX + scrollAccumX);
            }
        }
        if (beats != 0.0 || rowsChanged) {
            moveSelectionPreview(beats, dragRowDelta, 0, dragNote, false);
            valueChanged();
        }
        if (scrollAccumX != accumBefore && clip) {
            // The view shifts by the same pixels as the notes: 8 of 800 pixels with 16 beats
            // visible are 0.16 beats. The limit keeps the visible end within the greatest content
            // end.
            const double start =
                std::min(viewStart() + (scrollAccumX - accumBefore) / getWidth() * visibleLength(),
                         MidiClip::kMaxContentEnd - visibleLength());
            clip->setGridXOffset(start, true);
        }
        return;
    }
    if (pitchDragMoved && vertScrollTicks >= 0 && noteController_ &&
        ++vertScrollTicks % kPitchScrollEvery == 0) {
        const bool below = last.y >= area.top;
        // Each step adds one row to the pointer's own travel, downward as a negative value, and
        // dragSelectedPitchPoints goes on from that sum.
        pitchScrollSteps += below ? -1.0 : 1.0;
        const double edge = below ? area.bottom + rowHeight - 1.0 : area.top - rowHeight + 1.0;
        // No pointer event comes with a scroll step, so the state of Shift is asked from the
        // frame.
        const bool shift = getFrame() && (getFrame()->getCurrentMouseButtons().getModifierState() & kShift);
        noteController_->moveSelectedPitchExpressionEvents(
            pitchDragDeltaBeats(last.x), ((getDownPoint().y - edge) / rowHeight + pitchScrollSteps) / 240.0,
            !shift);
        valueChanged();
    }
}

void NoteGrid::dragSelectedPitchPoints(const CPoint& where, const CButtonState& buttons)
{
    if (!pitchDragMoved || !noteController_)
        return;
    const CRect area = getNoteArea();
    // Just the vertical position decides here; leaving the area sideways does not start scrolling.
    // With rows of 20 pixels, 40 pixels up and 3 steps already scrolled make 5 rows, divided by
    // 240.
    if (where.y >= area.top && where.y < area.bottom) {
        vertScrollTicks = -1;
        noteController_->moveSelectedPitchExpressionEvents(
            pitchDragDeltaBeats(where.x),
            ((getDownPoint().y - where.y) / rowHeight + pitchScrollSteps) / 240.0,
            !(buttons.getModifierState() & kShift));
    } else if (vertScrollTicks < 0) {
        vertScrollTicks = 0;
    }
}

// Returns the beats to move by since the press. With no offset it cuts to whole grid steps: at a
// division of 4, both 0.6 and -0.6 beats stop at 0.5 in their direction.
double NoteGrid::moveDelta(double x) const
{
    const double b = xToBeatsFromDragStart(x, false);
    if (!snaps())
        return b - getAnchorBeatUnsnapped();
    const double s = getGridDivision();
    const double e = 1.0 / s;
    const double u = (b - getAnchorBeatUnsnapped()) * s;
    if (dragGridOffset == 0.0)
        return std::trunc(u) * e;
    // Lets an off-grid note stop on a grid line as well as at whole steps. For a note at 1.1 with
    // offset 0.1 and steps of 0.25, a pull of 0.2 gives max(0, 0.25 - 0.1) = 0.15 and lands on
    // 1.25; a pull of 0.05 gives 0.
    return std::max(std::floor(u) * e, roundHalfAway(u) * e - dragGridOffset);
}

// Unlike moveDelta, this rounds to the nearest step: with steps of 0.25, a pull of 0.2 already
// gives 0.25.
double NoteGrid::resizeDelta(double x) const
{
    const double b = xToBeatsFromDragStart(x, false);
    if (!snaps())
        return b - getAnchorBeatUnsnapped();
    const double s = getGridDivision();
    const double e = 1.0 / s;
    const double d = b - getAnchorBeatUnsnapped();
    const double u = d * s;
    const double l = roundHalfAway(u) * e;
    if (dragGridOffset == 0.0)
        return l;
    // This is the delta that puts an off-grid edge on a grid line. For an edge at 1.05 and a pull
    // of 0.15, m is 0.2 and the edge reaches 1.25, where plain rounding would give 0.25 and 1.3.
    const double m = std::ceil(u) * e - dragGridOffset;
    if (dragGridOffset < e / 2.0)
        return (d <= m && l > m) ? m : l;
    // With an offset of half a step or more the next line is close, so it takes over from the rest
    // position: an edge at 1.2 pulled by 0.06 has m at 0.05 and jumps to 1.25.
    return (d >= m && l < m) ? m : l;
}

double NoteGrid::pitchDragDeltaBeats(double x) const
{
    if (snaps()) {
        const double step = getStepLength();
        const double beats = viewStart() + (x - getViewSize().left) / getWidth() * visibleLength();
        const double k = std::round(beats / step);
        // Grid lines attract the point just within kEdgeZone pixels; elsewhere it moves freely.
        // The snapped delta counts from the point's own time, so a point at 1.1 pulled to 1.25
        // gets 0.15 wherever it was grabbed.
        if (std::fabs((k * step - beats) * getPixelsPerBeat()) < kEdgeZone)
            return k * step - dragPointTime;
    }
    return std::max(beatAt(CPoint(x, 0.0), false), 0.0) - getAnchorBeatUnsnapped();
}

// Stores the box for drawing and marks what it meets as lasso selected, without committing it.
// endGesture calls it once more with an empty rectangle to take the box down.
void NoteGrid::updateLassoSelection(const CRect& rect)
{
    CRect box = rect;
    box.normalize();
    lassoRect = box;
    invalid();
    auto* clip = getClip();
    auto* controller = getController();
    if (!clip || !controller || !noteController_)
        return;
    const auto& notes = clip->noteList();
    for (size_t i = 0; i < notes.size(); ++i) {
        const MidiNote& note = *notes[i];
        if (!pitchExpressionMode) {
            CRect noteRect;
            if (!getNoteRect(note, false, noteRect))
                continue;
            const bool meets = noteRect.right > box.left && noteRect.left <= box.right &&
                               noteRect.bottom >= box.top && noteRect.top < box.bottom;
            if (meets)
                controller->setNoteLassoSelected(int64_t(i), true, clip);
            else if (!note.selected)
                controller->setNoteLassoSelected(int64_t(i), false, clip);
            continue;
        }
        if (isRowHidden(note.noteNum))
            continue;
        CRect noteRect;
        getNoteRect(note, true, noteRect);
        const auto& points = note.expressionEvents[2];
        for (size_t k = 0; k < points.size(); ++k) {
            const double x = pitchPointX(note, k);
            if (x - kGridPointBox > box.right)
                break;
            const double y = pitchPointY(note, k, noteRect);
            if (!isPitchPointVisible(note, k) || !pitchPointBoxMeetsArea(x, y))
                continue;
            const bool meets = x + kGridPointBox >= box.left && x - kGridPointBox <= box.right &&
                               y + kGridPointBox >= box.top && y - kGridPointBox <= box.bottom;
            if (meets)
                controller->setExpressionPointLassoSelected(int64_t(i), 2, int64_t(k), true, clip);
            else if (!points[k].selected)
                controller->setExpressionPointLassoSelected(int64_t(i), 2, int64_t(k), false, clip);
        }
    }
}

// --- pointer up ------------------------------------------------------------------------------------

void NoteGrid::onMouseUpEvent(MouseUpEvent& event)
{
    endGesture(event.mousePosition, buttonStateFromEvent(event));
    event.consumed = true;
}

// Works in two passes: the first finishes a lasso or zoom box, the second closes the edit. After
// that all drag state returns to its resting values for the next press.
void NoteGrid::endGesture(const CPoint& where, const CButtonState& buttons)
{
    auto* clip = getClip();
    auto* controller = getController();
    switch (editMode) {
    case kLasso:
    case kLassoExtend:
        if (controller)
            controller->commitLassoSelection();
        if (clip) {
            clip_time_selection::recompute(*clip);
            const bool nothing =
                pitchExpressionMode ? clip->tuningPointSelection.empty() : clip->selectedNotes.empty();
            // A lasso that caught nothing still leaves its time range, which then covers the lane
            // area too, provided it is valid.
            if (nothing) {
                clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeLaneArea,
                                                  clip->timeSelection.isValid());
            } else if (editMode == kLassoExtend) {
                selectAutomationInTimeSelection();
            }
        }
        valueChanged();
        break;
    case kZoomBox:
        if (clip && noteController_) {
            const CRect view = getViewSize();
            // Read before the width and offsets are set, because the box was drawn in the old
            // scale. A box of 200 pixels in a view of 800 showing 16 beats gives a new width of 4.
            const double length = visibleLength();
            const double rows = visibleRows();
            clip->setGridWidth((lassoRect.right - lassoRect.left) / view.getWidth() * length, true);
            clip->setGridXOffset(viewStart() + (lassoRect.left - view.left) / view.getWidth() * length, true);
            clip->setGridYOffset(firstRow() + (view.bottom - lassoRect.bottom) / view.getHeight() * rows);
            const double height =
                std::min(std::max((lassoRect.bottom - lassoRect.top) / view.getHeight() * rows, 8.0),
                         clip->rowCount());
            if (height != clip->gridHeight) {
                clip->gridHeight = height;
                clip->changed(ControllerClipBase::kGridHeightChanged);
            }
        }
        break;
    default:
        break;
    }
    if ((editMode == kPaint || editMode == kNewNoteMove || editMode == kNewNoteResize) && clip &&
        !clip->selectedNotes.empty() && !clip->timeSelectionIncludesNotes)
        clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeNotes, true);
    switch (editMode) {
    case kNone:
    case kKeyResize:
    case kKeyResizeAlt:
    case kKeyMove:
        lastClickTime = nowMs();
        break;
    case kLasso:
    case kLassoExtend:
    // These gestures change no notes and opened no edit at the press, so there is none to close.
    case kZoomBox:
        break;
    default:
        endEdit();
        // A release exactly at the press point leaves the preview sounding; after a drag it is
        // stopped.
        if (where == getDownPoint())
            lastClickTime = nowMs();
        else
            setPreviewNote(nullptr);
        break;
    }
    editMode = kNone;
    updateLassoSelection(CRect());
    dragGridOffset = 0.0;
    rowAtPress = -1;
    dragPointTime = -1.0;
    dragNote.reset();
    savedTimeRange = TimeRange();
    dragMoved = pitchDragMoved = horizScrolling = false;
    vertScrollTicks = -1;
    scrollAccumX = 0.0;
    dragRowDelta = 0;
    pitchScrollSteps = 0.0;
    // The gesture may have moved or inserted points, so the hover fields and the cursor are worked
    // out anew for the release position.
    hitTestPitchExpression(where);
    updateCursor(where, buttons);
    resetPointerDrag();
}

void NoteGrid::onMouseExitEvent(MouseExitEvent& event)
{
    TimelineControlBase::onMouseExitEvent(event);
    resetHover();
    valueChanged();
    invalid();
    if (getFrame())
        getFrame()->setCursor(kCursorDefault);
    cursorShape_ = kCursorDefault;
    // Leaving the grid also ends a sounding preview, since no further hover move would stop it.
    setPreviewNote(nullptr);
    event.consumed = true;
}

// Switches the preview to the given note, or off for a null one. previewPitch holds the sounding
// pitch, with -1 for silence.
void NoteGrid::setPreviewNote(const NoteRef& note)
{
    if (!previewEnabled || !noteController_)
        return;
    // Compares pitches, so a drag along the same row does not strike the note again on each move.
    if (note ? note->noteNum == previewPitch : previewPitch < 0)
        return;
    // The first argument starts a pitch and the second stops one, with -1 for neither. The old
    // pitch has to stop before previewPitch is overwritten.
    if (previewPitch >= 0)
        noteController_->previewNote(-1, previewPitch);
    auto unmark = [this](const NoteRef& previous) {
        if (previous && previous->noteIndex >= 0)
            noteController_->setNoteAuditioned(uint64_t(previous->noteIndex), false);
    };
    if (note) {
        // The same note dragged to another pitch keeps its mark; a different note takes it over.
        if (previewedNote && previewedNote != note)
            unmark(previewedNote);
        if (note->recordState != 4 && note->noteIndex >= 0)
            noteController_->setNoteAuditioned(uint64_t(note->noteIndex), true);
        previewedNote = note;
        previewPitch = note->noteNum;
        noteController_->previewNote(note->noteNum, -1);
    } else {
        unmark(previewedNote);
        previewedNote.reset();
        previewPitch = -1;
        lastClickTime = 0;
    }
}
