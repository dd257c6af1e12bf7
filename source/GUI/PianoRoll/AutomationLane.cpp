/*
 * Shows and edits the automation points of one lane of the current clip. A press picks an editMode
 * (new point, move, draw, curve or lasso), moves carry that gesture out through laneController,
 * and release closes it and resets the state. hitTest finds what lies under the pointer and leaves
 * it in hoverPoint, hoverSegment, insertIndex and hoverValue, which the press handler, the cursor
 * and the drawing then read. Those fields and the clip's selection are indices into the point
 * list, so they have to be renewed or checked once points are added or erased. Recorded points,
 * when shown, replace the clip's own in the drawing and block editing by press and key.
 */
#include "source/GUI/PianoRoll/AutomationLane.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/events/Events.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Core/Math/CurveRamp.h"
#include "source/GUI/PianoRoll/ClipTimeSelection.h"
#include "source/GUI/PianoRoll/IAutomationLaneController.h"
#include "source/GUI/PianoRoll/IPianoRollController.h"
#include "source/GUI/PianoRoll/PressAsMove.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

using LaneSelectionAction = ControllerClipBase::SelectionAction;

// An empty range, start equal to end, counts as valid; a negative start does not, nor does a NaN
// at either end, since the comparisons then fail.
bool validRange(const TimeRange& range)
{
    return range.start >= 0.0 && range.start <= range.end;
}

}  // namespace

AutomationLane::AutomationLane(const CRect& size, IVellControlListener* listener, int32_t tag)
    : LaneViewBase(size, listener, tag)
{}

// Change of value for one press of an arrow key, as a part of the 0 to 1 range. Going from bottom
// to top takes 48 presses on lane 138, 12 on lane 139 and 63 on lane 140.
double AutomationLane::keyStepOf(int32_t lane)
{
    if (lane == 129)
        return 0.0390625;
    if (lane >= 130 && lane <= 137)
        return 0.1;
    if (lane == 138)
        return 1.0 / 48.0;
    if (lane == 139)
        return 1.0 / 12.0;
    if (lane == 140)
        return 1.0 / 63.0;
    return 0.078125;
}

// Null when there is no clip, the lane id is out of range or the clip holds no list for the lane.
// The list stays the clip's property; code that edits in a loop asks for it again after each
// change instead of keeping the pointer.
const AutomationPoints* AutomationLane::points() const
{
    const auto* clip = getClip();
    if (!clip || laneId < 0 || laneId >= kNumAutomationDests)
        return nullptr;
    return clip->lanes[size_t(laneId)].get();
}

// True only if the recording clip has at least one point in this lane; an empty recorded lane
// leaves the clip's own points on view and editable.
bool AutomationLane::isShowingRecording() const
{
    if (!showRecording || !recordingClip || laneId < 0 || laneId >= kNumAutomationDests)
        return false;
    const auto& lane = recordingClip->lanes[size_t(laneId)];
    return lane && !lane->empty();
}

// Value at which a lane without points is drawn and can be clicked: the middle for a bipolar lane,
// otherwise the bottom, which is also the answer without a clip.
double AutomationLane::baselineValue() const
{
    const auto* clip = getClip();
    return clip && clip->isBipolarLane(laneId) ? 0.5 : 0.0;
}

// The x is the centre of a handle, so the view is widened by half a handle on both sides; a handle
// cut by the edge still counts.
bool AutomationLane::isPointVisible(double x) const
{
    const CRect& view = getViewSize();
    return view.left <= x + kHandleHalf && x - kHandleHalf <= view.right;
}

// Lasso indices carry no lane of their own and refer to the clip's selected lane, so
// updateLassoSelection stops when that is a different one.
bool AutomationLane::isLassoLane() const
{
    const auto* clip = getClip();
    return clip && clip->selectedAutomationLane == laneId;
}

// While recording, a macro lane has a flag of its own, indexed from the first macro lane; in the
// other cases one flag serves the clip. The exclusive argument matters only for the macro flags.
// The clip must exist.
void AutomationLane::flagLaneInTimeSelection(bool exclusive)
{
    auto* clip = getClip();
    if (isMacroLane() && getController()->isRecording())
        clip->setLaneRangeFlag(laneId - ClipEditSelection::kFirstMacroLane, true, exclusive);
    else
        clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeAutomationLane, true);
}

// --- hit test and cursor --------------------------------------------------------------------

void AutomationLane::hitTest(const CPoint& where)
{
    // Everything is cleared first, so an early return means that nothing was hit. -1.0 can stand
    // for no value because real values are clamped to 0 to 1.
    hoverPoint = hoverSegment = insertIndex = -1;
    hoverValue = -1.0;
    if (!getClip())
        return;
    const auto* list = points();
    if (!list || list->empty()) {
        // On an empty lane the dashed baseline is the target. insertIndex stays -1, and the press
        // then inserts at position 0.
        if (std::fabs(where.y - roundPixel(valueToY(baselineValue()))) <= kCurveTolerance)
            hoverValue = baselineValue();
        return;
    }
    const auto& pts = *list;
    // Starting at the left edge makes the stretch before the first point a segment too, flat at
    // that point's height; prevY is not read until the second point.
    double prevX = getViewSize().left;
    double prevY = 0.0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const double x = pointX(pts[i]);
        const double y = pointY(pts[i]);
        // Handles are tested before the curve, so a handle wins over the line running through it.
        // Where two handles overlap, the lower index wins, unlike in pressOnSelectedPoint, which
        // searches its list from the end.
        if (where.x >= x - kGrabHalf && where.x < x + kGrabHalf && where.y >= y - kGrabHalf &&
            where.y < y + kGrabHalf) {
            hoverPoint = int32_t(i);
            return;
        }
        if (prevX <= where.x && where.x <= x) {
            double curveY = y;
            // Step lanes hold the earlier height up to the next point. Otherwise the height is
            // blended: with prevY 100, y 60 and a curve result of 0.25, curveY is 100 + 0.75 * -40
            // = 70. Points of equal height need no curve.
            if (i > 0 && isStepLane(laneId))
                curveY = prevY;
            else if (i > 0 && prevY != y)
                curveY = prevY + (1.0 - evaluateSegmentCurve(pts[i - 1].curve, where.x - prevX, x - prevX)) *
                                     (y - prevY);
            if (std::fabs(where.y - roundPixel(curveY)) <= kCurveTolerance) {
                // A hit between points 2 and 3 gives insertIndex 3 and hoverSegment 2. Before the
                // first point they are 0 and -1, so a point can be added there but there is no
                // segment to bend.
                insertIndex = int32_t(i);
                hoverSegment = int32_t(i) - 1;
                // Taken from the pointer and not from the curve, so a new point lands at the
                // height that was clicked, up to kCurveTolerance off the line.
                hoverValue = std::clamp(yToValue(where.y), 0.0, 1.0);
            }
            return;
        }
        // Points run in time order, so once a handle starts to the right of the pointer no later
        // one can be hit.
        if (x - kHandleHalf > where.x)
            return;
        prevX = x;
        prevY = y;
    }
    // The last value is held to the right without end. insertIndex stays -1 here, which makes a
    // press append, and hoverSegment < insertIndex fails, which keeps the curve gesture off a tail
    // with no second point.
    if (where.x > prevX && std::fabs(where.y - roundPixel(prevY)) <= kCurveTolerance) {
        hoverSegment = int32_t(pts.size()) - 1;
        hoverValue = std::clamp(yToValue(where.y), 0.0, 1.0);
    }
}

// The test 0 <= hoverSegment < insertIndex holds only between two existing points.
// onMouseDownEvent uses the same condition to start kCurve, so the two must change together.
void AutomationLane::updateCursor(bool leftAlt)
{
    if (hoverPoint >= 0)
        setCursorShape(kCursorSizeAll);
    else if (leftAlt && 0 <= hoverSegment && hoverSegment < insertIndex && !isStepLane(laneId))
        setCursorShape(kCursorVSize);
    else
        setCursorShape(kCursorDefault);
}

// --- pointer down -----------------------------------------------------------------------------

void AutomationLane::onMouseDownEvent(MouseDownEvent& event)
{
    if (!isLanePress(event) || isShowingRecording()) {
        passPress(event);
        return;
    }
    event.consumed = true;
    const bool left = event.buttonState.isLeft();
    const bool right = event.buttonState.isRight();
    const bool shift = event.modifiers.has(ModifierKey::Shift);
    const bool alt = event.modifiers.has(ModifierKey::Alt);
    const bool doubleClick = event.clickCount > 1;
    // The event is already consumed, so a double-click with another button is swallowed without
    // effect.
    if (doubleClick && !left)
        return;
    auto* clip = getClip();
    const CPoint where = event.mousePosition;
    beginPointerDrag(where);
    // Tested before the double-click, so quick Ctrl presses go on drawing instead of erasing
    // points. On a step lane Ctrl is ignored and the press is handled like a plain one.
    if (left && event.modifiers.has(ModifierKey::Control) && !isStepLane(laneId)) {
        startDraw(where, shift);
        return;
    }
    if (left && doubleClick) {
        clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeLaneArea, false);
        // The first press of the pair may have added or moved a point, so the hover indices are
        // worked out again.
        hitTest(where);
        const auto* pts = points();
        if (hoverPoint >= 0 && !shift) {
            if (clip->selectedAutomationLane != ClipEditSelection::kNoAutomationLane) {
                clip->clearNoteSelection(false);
                clip->clearPitchExpressionSelection();
                clip->clearTimeSelection();
                laneController->eraseAutomationEvent(laneId, size_t(hoverPoint), false);
            }
        } else if (alt && pts && 0 <= hoverSegment && hoverSegment < insertIndex &&
                   size_t(insertIndex) < pts->size() && (*pts)[size_t(hoverSegment)].curve != 0.5) {
            // Passes the distance to 0.5, the value drawCurve uses for straight lines: a stored
            // curve of 0.8 gives an offset of -0.3. The edit is opened and closed here because the
            // release will find kIdle and not call endEdit.
            editMode = kCurve;
            beginEdit();
            laneController->offsetAutomationEventCurve(laneId, size_t(hoverSegment),
                                                       0.5 - (*pts)[size_t(hoverSegment)].curve);
            endEdit();
        }
        editMode = kIdle;
        hitTest(where);
        invalid();
        return;
    }
    // Must come before the general hit test, which would replace the selection by the one point
    // pressed; this way a group of selected points can be dragged by one of its handles.
    if (pressOnSelectedPoint(where, left, right, shift))
        return;
    hitTest(where);
    updateCursor(left && alt);
    const auto* pts = points();
    if (hoverPoint >= 0 && pts && size_t(hoverPoint) < pts->size()) {
        clip->clearPitchExpressionSelection();
        // Shift adds the point to the selection, but not while the time selection includes notes;
        // then, and with the right button, the old selection is replaced.
        if (right || !shift || clip->timeSelectionIncludesNotes) {
            clip->clearNoteSelection(false);
            clip->clearAutomationEventSelection();
            clip->clearTimeSelection();
        }
        clip->selectAutomationLane(laneId);
        clip->setAutomationEventSelected(hoverPoint, true);
        // Kept for the drag: onMouseMoveEvent measures the time shift from the point's own time,
        // not from where in the handle the press fell.
        dragAnchorTime = (*pts)[size_t(hoverPoint)].timeStamp;
        // The right button selects without starting a gesture, so editMode stays idle and no edit
        // is left open.
        if (right)
            return;
        editMode = kMoveSelection;
        beginEdit();
    } else if (hoverValue >= 0.0 && left && !alt) {
        const double time = beatAt(where, false);
        // Without an insertIndex the point goes to the end: past the last of four points the
        // position is 4, on an empty lane 0.
        const size_t position = insertIndex >= 0 ? size_t(insertIndex) : (pts ? pts->size() : 0);
        const int32_t added = laneController->addAutomationEvent(laneId, position, time, hoverValue);
        // When no point was added there is nothing to drag, and leaving before beginEdit keeps the
        // edit calls paired.
        if (added < 0)
            return;
        hoverPoint = added;
        dragAnchorTime = time;
        // Kept apart from kMoveSelection because the new point is not selected yet; the first real
        // movement does that.
        editMode = kNewPoint;
        setCursorShape(kCursorSizeAll);
        beginEdit();
    } else if (left && alt && 0 <= hoverSegment && hoverSegment < insertIndex && !isStepLane(laneId)) {
        editMode = kCurve;
        beginEdit();
    } else {
        pressElsewhere(where, left, right, shift);
    }
    // The press is run through the move handler as well, so the gesture chosen above starts in the
    // same switch that later moves use.
    MouseMoveEvent move = moveAtPress(event);
    onMouseMoveEvent(move);
}

// Handles a press on a handle that is already selected. True means the press is dealt with and the
// caller must stop, even where nothing changed.
bool AutomationLane::pressOnSelectedPoint(const CPoint& where, bool left, bool right, bool shift)
{
    auto* clip = getClip();
    const auto* pts = points();
    if (!pts || clip->selectedAutomationLane != laneId)
        return false;
    // A copy, so that deselecting a point cannot disturb the list being walked. Going backwards,
    // the entry nearest the end of the list wins where handles overlap.
    const auto selection = clip->selectedAutomationPoints;
    for (auto entry = selection.rbegin(); entry != selection.rend(); ++entry) {
        // A selected index may no longer exist in the list; such an entry is passed over.
        if (*entry < 0 || size_t(*entry) >= pts->size())
            continue;
        const auto& point = (*pts)[size_t(*entry)];
        const double x = pointX(point);
        const double y = pointY(point);
        if (!(where.x >= x - kGrabHalf && where.x < x + kGrabHalf && where.y >= y - kGrabHalf &&
              where.y < y + kGrabHalf))
            continue;
        // The selection is left whole and editMode stays idle; only the hover point and the anchor
        // time are noted.
        if (right) {
            hoverPoint = int32_t(*entry);
            dragAnchorTime = point.timeStamp;
            return true;
        }
        if (!left)
            return true;
        // Shift takes the point out of the selection. While the time selection includes notes the
        // press is swallowed and the selection stays as it is.
        if (shift) {
            if (!clip->timeSelectionIncludesNotes)
                clip->setAutomationEventSelected(*entry, false);
            return true;
        }
        clip->clearPitchExpressionSelection();
        hoverPoint = int32_t(*entry);
        // hitTest has not run for this press, so segment indices from an earlier hover are dropped
        // here.
        hoverSegment = insertIndex = -1;
        dragAnchorTime = point.timeStamp;
        editMode = kMoveSelection;
        beginEdit();
        return true;
    }
    return false;
}

// Handles a press that hit neither a handle nor a usable part of the curve: the right button keeps
// or replaces the selection, other presses start a lasso. The lasso opens no edit.
void AutomationLane::pressElsewhere(const CPoint& where, bool left, bool right, bool shift)
{
    auto* clip = getClip();
    auto* controller = getController();
    clip->clearPitchExpressionSelection();
    if (left) {
        clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeLaneArea, false);
        if (!shift) {
            clip->clearNoteSelection(false);
            clip->clearAutomationEventSelection();
            clip->clearTimeSelection();
        }
    }
    if (right) {
        const double beat = beatAt(where, false);
        const bool laneInRange =
            isMacroLane() && controller->isRecording()
                ? clip->macroLaneRangeFlags[size_t(laneId - ClipEditSelection::kFirstMacroLane)]
                : clip->timeSelectionIncludesLane;
        const TimeRange& range = clip->timeSelection;
        // With an active time selection, inside means within its time, both ends included, and on
        // a flagged lane: for 4 to 8, beat 8 is inside and 8.5 is not. Without one, it is enough
        // that this lane has selected points.
        const bool outside =
            clip->timeSelectionActive
                ? !(validRange(range) && range.start <= beat && beat <= range.end && laneInRange)
                : clip->selectedAutomationPoints.empty() || clip->selectedAutomationLane != laneId;
        if (outside) {
            clip->clearNoteSelection(false);
            clip->clearAutomationEventSelection();
            clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeLaneArea, false);
            clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeNotes, false);
            flagLaneInTimeSelection(true);
            // Start and end are the same beat, so the new time selection is an empty one at the
            // anchor.
            controller->setTimeSelection(getAnchorBeat(), getAnchorBeat());
            clip->selectAutomationLane(laneId);
        }
        return;
    }
    editMode = shift ? kLassoExtend : kLasso;
    lassoRect = CRect(where.x, where.y, where.x, where.y);
    // Pending lasso indices belong to the lane selected so far; kept after a change of lane they
    // would mark unrelated points here.
    if (auto* lasso = controller->getLassoSelection(); lasso && clip->selectedAutomationLane != laneId)
        lasso->automationPoints.clear();
    if (editMode == kLassoExtend)
        clip->clearPitchExpressionSelection();
    if (clip->timeSelectionIncludesNotes) {
        if (clip_time_selection::has(*clip)) {
            // Remembered so that an extending lasso can select these notes again while the time
            // range changes.
            savedNoteIndices = clip->getSelectedNoteIndices();
            clip->clearAutomationEventSelection();
        } else if (clip->selectedNotes.empty()) {
            clip->clearTimeSelection();
        }
    }
    // Moves build the new range from this one and the pointer, not from the range of the move
    // before, so dragging back can shrink it again.
    savedTimeRange = clip->timeSelection;
    flagLaneInTimeSelection(editMode == kLasso);
    clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeLaneArea, false);
    // Without this updateLassoSelection would return at once, as it works only on the clip's
    // selected lane.
    clip->selectAutomationLane(laneId);
}

// --- drawing points with Ctrl -----------------------------------------------------------------

void AutomationLane::startDraw(const CPoint& where, bool shift)
{
    auto* clip = getClip();
    clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeLaneArea, false);
    editMode = kDraw;
    clip->clearAutomationEventSelection();
    clip->clearTimeSelection();
    clip->selectAutomationLane(laneId);
    beginEdit();
    // Makes drawStep begin with a fresh point instead of clearing the way from one drawn earlier.
    drawnPoint = -1;
    drawStep(where, shift);
    setCursorShape(kCursorDefault);
}

// Adds a point at the pointer and erases those swept over since the last drawn one, in either
// direction, so a stroke replaces what it passes. It can be run again for each move of the same
// stroke.
void AutomationLane::drawStep(const CPoint& where, bool shift)
{
    const double start = viewStart();
    // Beyond the view the time sticks to its edge, so drawing cannot touch points that are
    // scrolled out on that side of the pointer.
    const double time = std::clamp(beatAt(where, false), start, start + visibleLength());
    const double value = std::clamp(yToValue(where.y), 0.0, 1.0);
    // std::clamp lets a NaN through, and a point with such a time would break the order that the
    // searches rely on.
    if (!std::isfinite(time) || !std::isfinite(value))
        return;
    if (shift && snaps()) {
        laneController->drawAutomationStep(laneId, time, value);
        // The controller may have changed the list, so the old index is given up and the next free
        // step starts anew.
        drawnPoint = -1;
        return;
    }
    // Number of points at or before t, which puts a new point behind those of equal time: with
    // times 0, 1, 1, 2 and t = 1 the result is 3.
    auto countUpTo = [this](double t) {
        const auto* pts = points();
        return pts ? size_t(std::upper_bound(
                                pts->begin(), pts->end(), t,
                                [](double v, const AutomationEvent& p) { return v < p.timeStamp; }) -
                            pts->begin())
                   : size_t(0);
    };
    const auto* pts = points();
    if (drawnPoint < 0 || !pts || size_t(drawnPoint) >= pts->size()) {
        drawnPoint = laneController->addAutomationEvent(laneId, countUpTo(time), time, value);
        return;
    }
    // Copied, because the erasing below changes the list it comes from.
    const AutomationEvent last = (*pts)[size_t(drawnPoint)];
    const double dx = pointX(last) - where.x;
    const double dy = pointY(last) - where.y;
    // Points closer than 10 units to the last one are skipped: offsets 6 and 7 give 85, too near,
    // while 6 and 8 give 100 and pass. If the last point is out of view the distance is not asked
    // for.
    if (isPointVisible(pointX(last)) && dx * dx + dy * dy < 100.0)
        return;
    size_t position = 0;
    if (last.timeStamp <= time) {
        // After an erase the next point slides into the same index, so the index stays put. With
        // point 2 drawn last, later times 3, 4, 6 and the pointer at 5, index 3 is erased twice
        // and the new point goes in at 3.
        while ((pts = points()) && size_t(drawnPoint) + 1 < pts->size() &&
               (*pts)[size_t(drawnPoint) + 1].timeStamp < time)
            laneController->eraseAutomationEvent(laneId, size_t(drawnPoint) + 1, true);
        position = size_t(drawnPoint) + 1;
    } else {
        int32_t kept = drawnPoint;
        // Going left, each erase moves the last drawn point down by one, and kept follows it. If
        // that point is 5 and points 4 and 3 lie after the new time, kept ends at 3 and the new
        // point goes in just before it.
        while ((pts = points()) && kept > 0 && size_t(kept) <= pts->size() &&
               (*pts)[size_t(kept) - 1].timeStamp > time) {
            laneController->eraseAutomationEvent(laneId, size_t(kept) - 1, true);
            --kept;
        }
        position = size_t(kept);
    }
    // A negative result is fine here: the next step then takes the branch that adds a fresh point.
    drawnPoint = laneController->addAutomationEvent(laneId, position, time, value);
}

// --- pointer move and up ----------------------------------------------------------------------

void AutomationLane::onMouseMoveEvent(MouseMoveEvent& event)
{
    // The base class sees moves only while no gesture runs, and may claim them.
    if (editMode == kIdle) {
        TimelineControlBase::onMouseMoveEvent(event);
        if (event.consumed)
            return;
    }
    auto* clip = getClip();
    const CPoint where = event.mousePosition;
    const bool moved = where != getLastPoint();
    const CPoint down = getDownPoint();
    const double height = getViewSize().getHeight();
    switch (editMode) {
    case kIdle:
        if (event.buttonState.empty()) {
            const int32_t oldPoint = hoverPoint;
            const bool wasOnCurve = hoverValue >= 0.0;
            hitTest(where);
            updateCursor(event.buttonState.isLeft() && event.modifiers.has(ModifierKey::Alt));
            // A change of handle is also reported through valueChanged. Coming onto or off the
            // curve changes just its colour, so a redraw is enough.
            if (hoverPoint != oldPoint) {
                valueChanged();
                invalid();
            } else if (wasOnCurve != (hoverValue >= 0.0)) {
                invalid();
            }
        }
        break;
    case kNewPoint:
    case kMoveSelection:
        if (!moved || !laneController || !clip)
            break;
        // A pressed but unmoved new point leaves the selection alone. At the first movement it
        // becomes the sole selection, after which this condition no longer holds.
        if (editMode == kNewPoint &&
            !(clip->selectedAutomationLane == laneId && clip->selectedAutomationPoints.size() == 1 &&
              clip->selectedAutomationPoints.front() == hoverPoint)) {
            clip->clearNoteSelection(false);
            clip->clearPitchExpressionSelection();
            clip->clearAutomationEventSelection();
            clip->clearTimeSelection();
            clip->selectAutomationLane(laneId);
            clip->setAutomationEventSelected(hoverPoint, true);
        }
        if (!clip->selectedNotes.empty()) {
            clip->clearNoteSelection(false);
            clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeNotes, false);
            clip->clearTimeSelection();
        }
        // Both offsets run from the start of the drag, not from the last move. Since y grows
        // downwards, 50 up in a lane 200 high gives +0.25.
        laneController->moveSelectedAutomationEvents(laneId, magneticTimeDelta(where, dragAnchorTime),
                                                     height > 0.0 ? (down.y - where.y) / height : 0.0);
        valueChanged();
        break;
    case kDraw:
        if (where.y != getLastPoint().y && laneController)
            drawStep(where, event.modifiers.has(ModifierKey::Shift));
        break;
    case kCurve:
        if (moved && laneController && height > 0.0) {
            const auto* pts = points();
            // An insertIndex of -1 turns into a huge size_t and fails the size test as well.
            if (!pts || hoverSegment < 0 || size_t(insertIndex) >= pts->size())
                break;
            double delta = (down.y - where.y) / height;
            // The sign depends on the direction of the segment: 50 up in a lane 200 high is +0.25
            // on a falling or level one and -0.25 on a rising one.
            if ((*pts)[size_t(insertIndex)].value > (*pts)[size_t(hoverSegment)].value)
                delta = -delta;
            laneController->offsetAutomationEventCurve(laneId, size_t(hoverSegment), delta);
        }
        break;
    case kLasso:
    case kLassoExtend: {
        if (!moved || !clip)
            break;
        auto* lasso = getController()->getLassoSelection();
        // Once points are caught or selected, the lasso is about points, and notes and time range
        // are dropped; until then it sweeps out a time selection.
        if (!clip->selectedAutomationPoints.empty() || (lasso && !lasso->automationPoints.empty())) {
            clip->clearNoteSelection(false);
            clip->clearTimeSelection();
        } else {
            const bool extend = editMode == kLassoExtend;
            const TimeRange range = lassoTimeRange(where, savedTimeRange, extend);
            getController()->setTimeSelection(range.start, range.end);
            flagLaneInTimeSelection(editMode == kLasso);
            // The notes selected at the press are selected again when nothing else is, so that
            // Shift extends their selection instead of losing it.
            if (extend && !getController()->isRecording() && clip->selectedAutomationPoints.empty() &&
                validRange(savedTimeRange) && clip->selectedNotes.empty() && !savedNoteIndices.empty()) {
                clip->selectNotesByIndex(savedNoteIndices);
                clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeNotes, true);
            }
        }
        updateLassoSelection(rectBetween(down, where));
        break;
    }
    default:
        break;
    }
    // Has to come last: the test for movement above compares the pointer with this point.
    setLastPoint(where);
    event.consumed = true;
}

void AutomationLane::onMouseUpEvent(MouseUpEvent& event)
{
    auto* clip = getClip();
    if ((editMode == kLasso || editMode == kLassoExtend) && clip && getController()) {
        // Comes before the tests below, which read the clip's own selection and not the pending
        // lasso.
        getController()->commitLassoSelection();
        if (editMode == kLassoExtend && clip_time_selection::has(*clip)) {
            clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeLaneArea,
                                              clip->selectedNotes.empty());
            if (const auto* pts = points(); pts && !clip->selectedNotes.empty()) {
                clip->selectAutomationLane(laneId);
                for (size_t i = 0; i < pts->size(); ++i) {
                    const double t = (*pts)[i].timeStamp;
                    // With notes selected, points are chosen by time alone, whatever their height,
                    // and those outside are deselected. For 4 to 8 a point at 8 is taken and one
                    // at 8.5 is not.
                    clip->setAutomationEventSelected(int64_t(i), clip->timeSelection.start <= t &&
                                                                     t <= clip->timeSelection.end);
                }
            }
        } else if (clip->selectedAutomationPoints.empty() && clip_time_selection::has(*clip)) {
            // The lasso caught no point but swept over some time, so the area itself becomes the
            // selection.
            clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeLaneArea, true);
        }
        valueChanged();
    } else if (editMode != kIdle) {
        endEdit();
    }
    lassoRect = CRect(0., 0., 0., 0.);
    editMode = kIdle;
    dragAnchorTime = -1.0;
    savedTimeRange = TimeRange{};
    savedNoteIndices.clear();
    drawnPoint = -1;
    // The gesture may have added, moved or erased points, so the hover indices are found again
    // before the cursor and the redraw use them.
    hitTest(event.mousePosition);
    updateCursor(false);
    TimelineControlBase::onMouseUpEvent(event);
    invalid();
    event.consumed = true;
}

void AutomationLane::onMouseExitEvent(MouseExitEvent& event)
{
    // With the hover gone, drawCurve paints no glow and draw returns to the plain handle colour.
    hoverPoint = hoverSegment = insertIndex = -1;
    hoverValue = -1.0;
    valueChanged();
    invalid();
    setCursorShape(kCursorDefault);
    event.consumed = true;
}

// --- lasso ------------------------------------------------------------------------------------

void AutomationLane::updateLassoSelection(const CRect& rect)
{
    // No further work is done when takeLassoRect turns the frame down.
    if (!takeLassoRect(rect))
        return;
    auto* controller = getController();
    const auto* pts = points();
    if (!pts || pts->empty() || !isLassoLane())
        return;
    // The larger frame also catches a handle whose centre lies just outside the one being dragged.
    CRect grown = lassoRect;
    grown.extend(kLassoGrow, kLassoGrow);
    for (size_t i = 0; i < pts->size(); ++i) {
        const double x = pointX((*pts)[i]);
        if (x - kHandleHalf > lassoRect.right)
            break;
        if (!isPointVisible(x))
            continue;
        const double y = pointY((*pts)[i]);
        // A point outside the frame leaves the lasso only if it is not already selected, so
        // extending does not drop earlier points.
        if (grown.left <= x && x <= grown.right && grown.top <= y && y <= grown.bottom)
            controller->setAutomationPointLassoSelected(int64_t(i), true);
        else if (!(*pts)[i].selected)
            controller->setAutomationPointLassoSelected(int64_t(i), false);
    }
}

// --- keys -------------------------------------------------------------------------------------

void AutomationLane::onKeyboardEvent(KeyboardEvent& event)
{
    // A key that keyAction does not use goes on to the base class, as do all keys while recorded
    // points are shown.
    if (shortcutsActive(event) && laneController && getClip() && getController() && !isShowingRecording() &&
        keyAction(event)) {
        event.consumed = true;
        return;
    }
    TimelineControlBase::onKeyboardEvent(event);
}

// True means the key is used up, even if it had nothing to act on, such as Ctrl+D without an
// active time selection. The caller has checked clip and controllers.
bool AutomationLane::keyAction(const KeyboardEvent& event)
{
    auto* clip = getClip();
    const bool range = clip->timeSelectionActive;
    // Capitals become small letters ('A' is 65, 'a' is 97), so the shortcuts work with Caps Lock
    // on.
    const char32_t key =
        event.character >= U'A' && event.character <= U'Z' ? event.character + 32 : event.character;
    if (event.modifiers.is(ModifierKey::Control)) {
        switch (key) {
        case U'a': {
            const auto* pts = points();
            if (pts && !pts->empty()) {
                // The old selection goes first, and only if this lane has points; on an empty lane
                // Ctrl+A changes nothing.
                clip_time_selection::clearAll(*clip);
                clip->selectAutomationLane(laneId);
                for (size_t i = 0; i < pts->size(); ++i)
                    clip->setAutomationEventSelected(int64_t(i), true);
            }
            return true;
        }
        case U'c':
            laneController->performSelectionAction(int32_t(LaneSelectionAction::Copy));
            return true;
        case U'x':
            // Copy has to run before Delete, which takes away the points to be copied.
            laneController->performSelectionAction(int32_t(LaneSelectionAction::Copy));
            laneController->performSelectionAction(int32_t(LaneSelectionAction::Delete));
            return true;
        case U'v':
            laneController->performSelectionAction(int32_t(LaneSelectionAction::Paste));
            return true;
        case U'd':
            if (range)
                laneController->performSelectionAction(int32_t(LaneSelectionAction::Duplicate));
            return true;
        case U'r':
            if (range)
                laneController->performSelectionAction(int32_t(LaneSelectionAction::Reverse));
            return true;
        case U'e':
            getController()->processEntireClipAction(ControllerClipBase::EntireClipAction::DoubleEntireClip);
            return true;
        default:
            break;
        }
    }
    if (key == U'*' || key == U'/') {
        if (range)
            laneController->performSelectionAction(
                int32_t(key == U'*' ? LaneSelectionAction::ScaleTime200 : LaneSelectionAction::ScaleTime50));
        return true;
    }
    switch (event.virt) {
    case VirtualKey::Back:
    case VirtualKey::Delete:
        laneController->performSelectionAction(int32_t(LaneSelectionAction::Delete));
        return true;
    case VirtualKey::Up:
    case VirtualKey::Down:
        // Arrow keys are refused during a pointer gesture, whose edit is still open; the key then
        // goes to the base class.
        if (editMode != kIdle)
            return false;
        keyStep(kMoveSelection, [&] {
            laneController->moveSelectedAutomationEvents(
                laneId, 0.0, event.virt == VirtualKey::Up ? keyStepOf(laneId) : -keyStepOf(laneId));
        });
        return true;
    default:
        return false;
    }
}

// --- drawing ----------------------------------------------------------------------------------

void AutomationLane::draw(CDrawContext* context)
{
    beginLaneDraw(context);
    auto* clip = getClip();
    if (!clip) {
        // beginLaneDraw is matched by endLaneDraw on this path too.
        endLaneDraw(context, false);
        return;
    }
    const bool recording = isShowingRecording();
    // A named local, so that the reference below has a list to refer to until the end of the
    // function.
    const AutomationPoints empty;
    const AutomationPoints& pts =
        recording ? *recordingClip->lanes[size_t(laneId)] : (points() ? *points() : empty);
    // Recorded points are red. The highlight means the pointer is on the curve; on a handle
    // hoverValue is -1, and the glow in drawCurve marks the point instead.
    const CColor colour =
        recording ? CColor(255, 0, 0, 255) : getColour(hoverValue >= 0.0 ? kHandleHighlight : kHandle);
    context->setFillColor(colour);
    context->setFrameColor(colour);
    drawCurve(context, pts);
    // Drawn after the curve so that selected handles cover the plain ones. Left out for recorded
    // points, because the selection indexes the clip's own list.
    if (!recording && clip->selectedAutomationLane == laneId) {
        context->setFrameColor(getColour(kHandleSelected));
        context->setFillColor(getColour(kHandleSelectedFill));
        Strokes marked(context, &markedHandles_);
        auto mark = [&](int64_t index) {
            if (index < 0 || size_t(index) >= pts.size())
                return;
            const double x = pointX(pts[size_t(index)]);
            if (isPointVisible(x))
                marked.handle(x, pointY(pts[size_t(index)]));
        };
        for (const int64_t index : clip->selectedAutomationPoints)
            mark(index);
        // Points in the pending lasso look selected already, before the release commits them.
        if (auto* lasso = getController() ? getController()->getLassoSelection() : nullptr)
            for (const int64_t index : lasso->automationPoints)
                mark(index);
        marked.draw();
    }
    const bool inRange = isMacroLane() && clip->isMacroAutomationShown(false)
                             ? clip->macroLaneRangeFlags[size_t(laneId - ClipEditSelection::kFirstMacroLane)]
                             : clip->timeSelectionIncludesLane;
    endLaneDraw(context, inRange);
}

void AutomationLane::drawCurve(CDrawContext* context, const AutomationPoints& pts)
{
    const CRect& view = getViewSize();
    if (pts.empty()) {
        // Rounded in the same way as in hitTest, so the line that can be clicked is the line that
        // is seen.
        const double y = roundPixel(valueToY(baselineValue()));
        context->setLineStyle(kLineOnOffDash);
        context->drawLine(CPoint(view.left, y), CPoint(view.right, y));
        context->setLineStyle(kLineSolid);
        return;
    }
    if (hoverPoint >= 0 && size_t(hoverPoint) < pts.size()) {
        const double x = pointX(pts[size_t(hoverPoint)]);
        if (isPointVisible(x)) {
            // The fill colour is put back after the glow because the handles drawn next use it.
            const CColor fill = context->getFillColor();
            drawGlow(context, x, pointY(pts[size_t(hoverPoint)]));
            context->setFillColor(fill);
        }
    }
    Strokes strokes(context, &plainHandles_);
    // A lone point holds its value over the full width, even if it lies outside the view itself.
    if (pts.size() == 1) {
        const double y = pointY(pts.front());
        strokes.segment(view.left, y, view.right, y, 0.5);
        const double x = pointX(pts.front());
        if (isPointVisible(x))
            strokes.handle(x, y);
        strokes.draw();
        return;
    }
    const bool steps = isStepLane(laneId);
    // A step holds the old height and then jumps: from (10, 80) to (50, 20) it draws to (50, 80)
    // and then straight to (50, 20).
    auto segment = [&](double x0, double y0, double x1, double y1, double curve) {
        if (steps) {
            strokes.segment(x0, y0, x1, y0, 0.5);
            strokes.segment(x1, y0, x1, y1, 0.5);
        } else {
            strokes.segment(x0, y0, x1, y1, curve);
        }
    };
    double prevX = view.left;
    // Starting at the first point's height gives a level line from the left edge to that point.
    double prevY = pointY(pts.front());
    double prevCurve = 0.5;
    bool ended = false;
    for (const auto& point : pts) {
        const double x = pointX(point);
        const double y = pointY(point);
        // The first point past the right edge still gets its segment, since that line crosses the
        // view; the rest can be skipped.
        if (x - kHandleHalf > view.right) {
            segment(prevX, prevY, x, y, prevCurve);
            ended = true;
            break;
        }
        if (isPointVisible(x)) {
            // Points left of the view are not drawn but remembered, so a line coming in from
            // outside keeps its true slope. A handle centred just outside the left edge has its
            // line end at the edge.
            segment(prevX, prevY, std::max(x, view.left), y, prevCurve);
            strokes.handle(x, y);
        }
        prevX = x;
        prevY = y;
        prevCurve = point.curve;
    }
    // After the last point its value is held to the right edge, unless a segment has already run
    // past it.
    if (!ended)
        strokes.segment(prevX, prevY, view.right, prevY, 0.5);
    strokes.draw();
}
