/*
 * Draws and edits the points of one note expression, chosen by expressionIndex, as a curve along
 * each note. hitTest() fills the hover fields, a press turns them into an editMode, moves act on
 * that mode, and the release commits the lasso or ends the edit and returns to idle. Point changes
 * go through laneController and lasso marks through the piano roll controller, while the clip
 * holds the resulting selections. Point times count from the start of their note, and displayOf()
 * and storedOf() convert between lane height and stored value.
 */
#include "source/GUI/PianoRoll/ExpressionLane.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/events/Events.h"
#include "source/Controller/Clips/ClipSelections.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Core/Math/CurveRamp.h"
#include "source/Core/Prefs.h"
#include "source/GUI/PianoRoll/ClipTimeSelection.h"
#include "source/GUI/PianoRoll/IAutomationLaneController.h"
#include "source/GUI/PianoRoll/IPianoRollController.h"
#include "source/GUI/PianoRoll/PressAsMove.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

ExpressionLane::ExpressionLane(const CRect& size, IVellControlListener* listener, int32_t tag)
    : LaneViewBase(size, listener, tag)
{}

void ExpressionLane::setClip(ControllerClipBase* clip)
{
    // The clamp keeps the index usable for each note's expressionEvents. Without a clip, or when
    // another kind of lane is selected, the first expression is used.
    expressionIndex = clip && clip->selectedLane.kind == ControllerClipBase::LaneKind::Expression
                          ? std::clamp(clip->selectedLane.index, 0, kNumNoteExpressions - 1)
                          : 0;
    TimelineControlBase::setClip(clip);
}

double ExpressionLane::displayOf(double stored) const
{
    // The first expression is shown on a square root scale: a stored 0.25 sits at 0.5 of the lane,
    // and storedOf() squares 0.5 back to 0.25. Negative values are raised to 0 before the root.
    return expressionIndex == 0 ? std::sqrt(std::max(stored, 0.0)) : stored;
}

double ExpressionLane::storedOf(double display) const
{
    return expressionIndex == 0 ? display * display : display;
}

double ExpressionLane::baselineValue() const
{
    // This is a display value, where a note without points draws its line. Expression 4 rests at
    // the bottom, and so does 3 unless the bidirectional preference is on; the others rest in the
    // middle.
    if (expressionIndex == 4 ||
        (expressionIndex == 3 && !Prefs::instance().getBool(Prefs::Bool::ExprYActsBiDirectional)))
        return 0.0;
    return 0.5;
}

bool ExpressionLane::hasCurve(const MidiNote& note) const
{
    const auto* clip = getClip();
    // In an arp clip, notes numbered below -24 carry no expression curve, so hit testing, lasso
    // and drawing all skip them.
    return !(clip && clip->kindName() == ControllerArpClip::kKindName && note.noteNum < -24);
}

void ExpressionLane::noteSpan(const MidiNote& note, double& xs, double& xe) const
{
    xs = beatToX(note.timeStamp);
    xe = beatToX(note.timeStamp + note.length);
    // A note still being recorded reaches at least to the play position, because its stored length
    // may lag behind.
    if (note.recordState != 0 && getController())
        xe = std::max(xe, beatToX(getController()->getPlayPosition()));
}

double ExpressionLane::pointX(const MidiNote& note, const AutomationEvent& point) const
{
    return beatToX(note.timeStamp + point.timeStamp);
}

bool ExpressionLane::isPointVisible(const MidiNote& note, const AutomationEvent& point) const
{
    const CRect& view = getViewSize();
    const double x = pointX(note, point);
    // A handle that overlaps the view's edge still counts, even if its centre lies outside.
    if (!(view.left <= x + kHandleHalf && x - kHandleHalf <= view.right))
        return false;
    // Here the end is relative to the note: for a recording note at beat 4 of length 1, a play
    // position of 7 allows point times up to 3. Points outside the note's span stay in the list
    // but are neither drawn as handles nor grabbed.
    double end = note.length;
    if (note.recordState != 0 && getController())
        end = std::max(end, getController()->getPlayPosition() - note.timeStamp);
    return point.timeStamp >= 0.0 && point.timeStamp <= end;
}

// --- hit test -----------------------------------------------------------------------------------

bool ExpressionLane::hitNote(const MidiNote& note, const CPoint& where)
{
    // The result is true just for a hit on a handle. A hit on the curve fills the hover fields but
    // returns false, so the search goes on and a handle of another note can still win.
    if (!hasCurve(note) || note.noteIndex < 0)
        return false;
    double xs = 0.0;
    double xe = 0.0;
    noteSpan(note, xs, xe);
    if (where.x < xs || where.x > xe)
        return false;
    const auto& pts = note.expressionEvents[size_t(expressionIndex)];
    if (pts.empty()) {
        // With no points, the baseline itself can be hit. hoverSegment and insertIndex stay at -1,
        // so a press here adds the first point at position 0.
        if (hoverNote < 0 && std::fabs(where.y - roundPixel(valueToY(baselineValue()))) <= kCurveTolerance) {
            hoverNote = int32_t(note.noteIndex);
            hoverValue = baselineValue();
        }
        return false;
    }
    double prevX = xs;
    double prevY = pointY(pts.front());
    for (size_t i = 0; i < pts.size(); ++i) {
        const double x = pointX(note, pts[i]);
        const double y = pointY(pts[i]);
        if (isPointVisible(note, pts[i]) && where.x >= x - kGrabHalf && where.x < x + kGrabHalf &&
            where.y >= y - kGrabHalf && where.y < y + kGrabHalf) {
            hoverNote = int32_t(note.noteIndex);
            hoverEvent = int32_t(i);
            // Wipes what an earlier curve hit may have left, so the hover fields describe this
            // handle alone.
            hoverSegment = insertIndex = -1;
            hoverValue = -1.0;
            return true;
        }
        // hoverNote is still negative only while no curve has been hit, so the first curve found
        // in search order is kept.
        if (hoverNote < 0 && prevX <= where.x && where.x <= x) {
            double curveY = y;
            // Before the first point the line is flat. Further on, a curve result of 0.25 puts the
            // line three quarters of the way from prevY to y.
            if (i > 0 && prevY != y)
                curveY = prevY + (1.0 - evaluateSegmentCurve(pts[i - 1].curve, where.x - prevX, x - prevX)) *
                                     (y - prevY);
            if (std::fabs(where.y - roundPixel(curveY)) <= kCurveTolerance) {
                hoverNote = int32_t(note.noteIndex);
                // Between points 1 and 2 this gives segment 1 and insertIndex 2; before the first
                // point it gives -1 and 0. A segment that can be bent therefore satisfies 0 <=
                // hoverSegment < insertIndex.
                hoverSegment = int32_t(i) - 1;
                insertIndex = int32_t(i);
                hoverValue = std::clamp(yToValue(where.y), 0.0, 1.0);
            }
        }
        // Points are taken to be in time order, so nothing further on can lie under the pointer.
        if (x - kHandleHalf > where.x)
            return false;
        prevX = x;
        prevY = y;
    }
    // After the last point the value is held to the note's end. insertIndex stays -1 here, which a
    // press reads as appending, and which also rules this stretch out for curve edits.
    if (hoverNote < 0 && where.x > prevX && std::fabs(where.y - roundPixel(prevY)) <= kCurveTolerance) {
        hoverNote = int32_t(note.noteIndex);
        hoverSegment = int32_t(pts.size()) - 1;
        hoverValue = std::clamp(yToValue(where.y), 0.0, 1.0);
    }
    return false;
}

void ExpressionLane::hitTest(const CPoint& where)
{
    hoverNote = hoverEvent = hoverSegment = insertIndex = -1;
    hoverValue = -1.0;
    auto* clip = getClip();
    if (!clip)
        return;
    // Selected notes come first and both passes run backwards, the reverse of the order draw()
    // paints them in, so the topmost of overlapping handles is found first.
    const auto selected = clip->selectedNotes;
    for (auto note = selected.rbegin(); note != selected.rend(); ++note)
        if (hitNote(**note, where))
            return;
    const auto& notes = clip->noteList();
    for (size_t i = notes.size(); i-- > 0;)
        if (!notes[i]->selected && hitNote(*notes[i], where))
            return;
}

// --- pointer ------------------------------------------------------------------------------------

void ExpressionLane::onMouseDownEvent(MouseDownEvent& event)
{
    if (!isLanePress(event)) {
        passPress(event);
        return;
    }
    event.consumed = true;
    const bool left = event.buttonState.isLeft();
    const bool right = event.buttonState.isRight();
    const bool shift = event.modifiers.has(ModifierKey::Shift);
    const bool alt = event.modifiers.has(ModifierKey::Alt);
    // Repeated clicks with another button are consumed without doing anything.
    if (event.clickCount > 1 && !left)
        return;
    auto* clip = getClip();
    const CPoint where = event.mousePosition;
    const auto& notes = clip->noteList();
    const size_t list = size_t(expressionIndex);
    // A new press withdraws the lane area from the time range; releasing a lasso may add it again.
    clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeLaneArea, false);
    beginPointerDrag(where);
    if (left && event.clickCount > 1) {
        hitTest(where);
        if (hoverNote >= 0 && hoverEvent >= 0 && !shift) {
            clip->clearNoteSelection(false);
            clip->clearPitchExpressionSelection();
            clip->clearTimeSelection();
            // The selections are cleared before the point goes, and the hover indices are found
            // afresh below because later points move down by one.
            laneController->eraseExpressionEvent(size_t(hoverNote), size_t(hoverEvent));
        } else if (alt && hoverNote >= 0 && size_t(hoverNote) < notes.size() && 0 <= hoverSegment &&
                   hoverSegment < insertIndex) {
            const auto& pts = notes[size_t(hoverNote)]->expressionEvents[list];
            // A segment already at the neutral 0.5 opens no edit. Otherwise the offset leads back
            // to it: a curve of 0.8 gets -0.3.
            if (size_t(hoverSegment) < pts.size() && pts[size_t(hoverSegment)].curve != 0.5) {
                editMode = kCurve;
                beginEdit();
                laneController->offsetExpressionEventCurve(size_t(hoverNote), size_t(hoverSegment),
                                                           0.5 - pts[size_t(hoverSegment)].curve);
                endEdit();
            }
        }
        editMode = kIdle;
        hitTest(where);
        invalid();
        return;
    }
    // Selected points are tried before any others, so a press on one drags the whole selection
    // even where an unselected point overlaps it. The copy keeps the entry valid while the calls
    // below change the clip's own list.
    const auto selection = clip->expressionPointSelection;
    for (auto entry = selection.rbegin(); entry != selection.rend(); ++entry) {
        const auto& [note, point] = *entry;
        if (!note || note->noteIndex < 0 || point < 0 || size_t(point) >= note->expressionEvents[list].size())
            continue;
        const auto& p = note->expressionEvents[list][size_t(point)];
        const double x = pointX(*note, p);
        const double y = pointY(p);
        if (!isPointVisible(*note, p) || !(where.x >= x - kGrabHalf && where.x < x + kGrabHalf &&
                                           where.y >= y - kGrabHalf && where.y < y + kGrabHalf))
            continue;
        clip->clearNoteSelection(false);
        clip->clearPitchExpressionSelection();
        // Without shift the selection is kept as it is. A left press starts moving it, a right
        // press just records the hovered point, and shift with the left button takes this point
        // out of the selection.
        if (right || !shift) {
            hoverNote = int32_t(note->noteIndex);
            hoverEvent = int32_t(point);
            hoverSegment = insertIndex = -1;
            dragAnchorTime = note->timeStamp + p.timeStamp;
            if (left) {
                editMode = kMoveSelection;
                beginEdit();
            }
        } else {
            clip->setExpressionEventSelected(note->noteIndex, point, false);
        }
        return;
    }
    hitTest(where);
    setCursorShape(hoverEvent >= 0 ? kCursorSizeAll : kCursorDefault);
    if (hoverNote >= 0 && hoverEvent >= 0 && size_t(hoverNote) < notes.size()) {
        const MidiNote& note = *notes[size_t(hoverNote)];
        clip->clearNoteSelection(false);
        clip->clearPitchExpressionSelection();
        clip->clearTimeSelection();
        // Shift with the left button adds to the selected points; other presses on an unselected
        // handle replace them.
        if (right || !shift)
            clip->clearExpressionLaneSelection();
        clip->setExpressionEventSelected(hoverNote, hoverEvent, true);
        dragAnchorTime = note.timeStamp + note.expressionEvents[list][size_t(hoverEvent)].timeStamp;
        if (right)
            return;
        editMode = kMoveSelection;
        beginEdit();
    } else if (hoverNote >= 0 && hoverValue >= 0.0 && left && !alt && size_t(hoverNote) < notes.size()) {
        const MidiNote& note = *notes[size_t(hoverNote)];
        const size_t count = note.expressionEvents[list].size();
        // On the held stretch after three points, insertIndex is -1 and the new point goes to
        // position 3.
        const size_t position = insertIndex >= 0 ? size_t(insertIndex) : count;
        // Times are kept relative to the note: a press at beat 5.5 on a note starting at 4 gives
        // 1.5. hoverValue is a lane height, hence the conversion when it is handed over.
        const double time = beatAt(where, false) - note.timeStamp;
        laneController->addExpressionEvent(size_t(hoverNote), position, time, storedOf(hoverValue));
        // An unchanged count means no point was added, so there is nothing to drag and no edit is
        // begun.
        if (note.expressionEvents[list].size() == count)
            return;
        hoverEvent = int32_t(position);
        dragAnchorTime = note.timeStamp + time;
        editMode = kNewPoint;
        setCursorShape(kCursorSizeAll);
        beginEdit();
    } else if (left && alt && hoverNote >= 0 && 0 <= hoverSegment && hoverSegment < insertIndex) {
        editMode = kCurve;
        beginEdit();
    } else {
        // A press away from any handle or usable curve starts a lasso. A right press stops after
        // clearing the note and pitch expression selections, and shift keeps the expression points
        // already selected.
        clip->clearNoteSelection(false);
        clip->clearPitchExpressionSelection();
        if (!left)
            return;
        if (!shift)
            clip->clearExpressionLaneSelection();
        editMode = kLasso;
        lassoRect = CRect(where.x, where.y, where.x, where.y);
    }
    // The press is replayed as a move at the same place, so the chosen mode goes through the move
    // handler once straight away.
    MouseMoveEvent move = moveAtPress(event);
    onMouseMoveEvent(move);
}

void ExpressionLane::onMouseMoveEvent(MouseMoveEvent& event)
{
    if (editMode == kIdle) {
        TimelineControlBase::onMouseMoveEvent(event);
        if (event.consumed)
            return;
    }
    auto* clip = getClip();
    const CPoint where = event.mousePosition;
    const CPoint down = getDownPoint();
    // Events that repeat the last position do not edit anything.
    const bool moved = where != getLastPoint();
    const double height = getViewSize().getHeight();
    switch (editMode) {
    case kIdle:
        if (event.buttonState.empty()) {
            const int32_t oldNote = hoverNote;
            const int32_t oldEvent = hoverEvent;
            hitTest(where);
            setCursorShape(hoverEvent >= 0 ? kCursorSizeAll : kCursorDefault);
            if (oldNote != hoverNote || oldEvent != hoverEvent) {
                valueChanged();
                invalid();
            }
        }
        break;
    case kLasso: {
        if (!moved || !clip)
            break;
        auto* lasso = getController()->getLassoSelection();
        // Sweeping selects a time range as long as no points are selected or caught by the lasso;
        // once there are some, the range is cleared in their favour. The rectangle is updated
        // afterwards, so this test sees what the previous move caught.
        if (clip->expressionPointSelection.empty() && (!lasso || lasso->expressionPoints.empty())) {
            const TimeRange range = lassoTimeRange(where, TimeRange{}, false);
            getController()->setTimeSelection(range.start, range.end);
        } else {
            getController()->setTimeSelection(-1.0, -1.0);
        }
        updateLassoSelection(rectBetween(down, where));
        break;
    }
    case kNewPoint:
    case kMoveSelection:
        if (!moved || !laneController || !clip || height <= 0.0)
            break;
        // The move call below works on the selection, so the new point has to be its only member.
        // This is put right on the first real movement and left alone once it holds.
        if (editMode == kNewPoint && hoverNote >= 0 && size_t(hoverNote) < clip->noteList().size()) {
            const auto& selection = clip->expressionPointSelection;
            const auto& ref = clip->noteList()[size_t(hoverNote)];
            if (!(selection.size() == 1 && selection.front().note == ref &&
                  selection.front().index == hoverEvent)) {
                clip->clearNoteSelection(false);
                clip->clearExpressionLaneSelection();
                clip->clearPitchExpressionSelection();
                clip->setExpressionEventSelected(hoverNote, hoverEvent, true);
            }
        }
        // Both offsets are measured from where the drag began, not from the previous move.
        // Vertically, 20 pixels up in a lane 100 high gives 0.2.
        laneController->moveSelectedExpressionEvents(magneticTimeDelta(where, dragAnchorTime),
                                                     (down.y - where.y) / height);
        valueChanged();
        break;
    case kCurve:
        if (moved && laneController && clip && height > 0.0 && hoverNote >= 0 &&
            size_t(hoverNote) < clip->noteList().size()) {
            const auto& pts = clip->noteList()[size_t(hoverNote)]->expressionEvents[size_t(expressionIndex)];
            // Bending needs a point at both ends of the segment, and the list may have become
            // shorter since the press.
            if (hoverSegment < 0 || insertIndex < 0 || size_t(insertIndex) >= pts.size())
                break;
            double delta = (down.y - where.y) / height;
            // The sign follows the segment's direction: 10 pixels up in a lane 100 high gives 0.1
            // on a falling or level segment and -0.1 on a rising one.
            if (pts[size_t(insertIndex)].value > pts[size_t(hoverSegment)].value)
                delta = -delta;
            laneController->offsetExpressionEventCurve(size_t(hoverNote), size_t(hoverSegment), delta);
        }
        break;
    default:
        break;
    }
    setLastPoint(where);
    event.consumed = true;
}

void ExpressionLane::onMouseUpEvent(MouseUpEvent& event)
{
    auto* clip = getClip();
    if (editMode == kLasso && clip && getController()) {
        getController()->commitLassoSelection();
        // Tested after the commit, when the clip's list includes the caught points. The time range
        // claims the lane area just when the lasso ended with no points selected.
        if (clip->expressionPointSelection.empty() && clip_time_selection::has(*clip))
            clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeLaneArea, true);
        valueChanged();
    } else if (editMode != kIdle) {
        // The lasso takes the branch above because it never began an edit, so no endEdit() is owed
        // for it.
        endEdit();
    }
    lassoRect = CRect(0., 0., 0., 0.);
    editMode = kIdle;
    dragAnchorTime = -1.0;
    // The edit may have moved or renumbered points, so the hover state is found again at the
    // release position.
    hitTest(event.mousePosition);
    setCursorShape(hoverEvent >= 0 ? kCursorSizeAll : kCursorDefault);
    TimelineControlBase::onMouseUpEvent(event);
    invalid();
    event.consumed = true;
}

void ExpressionLane::onMouseExitEvent(MouseExitEvent& event)
{
    hoverNote = hoverEvent = hoverSegment = insertIndex = -1;
    hoverValue = -1.0;
    valueChanged();
    invalid();
    setCursorShape(kCursorDefault);
    event.consumed = true;
}

void ExpressionLane::onKeyboardEvent(KeyboardEvent& event)
{
    if (shortcutsActive(event) && laneController) {
        if (event.virt == VirtualKey::Back || event.virt == VirtualKey::Delete) {
            laneController->eraseSelectedExpressionEvents();
            event.consumed = true;
            return;
        }
        // Arrow keys are taken over just while no pointer edit is running, so a key step cannot
        // mix with a drag.
        if ((event.virt == VirtualKey::Up || event.virt == VirtualKey::Down) && editMode == kIdle) {
            keyStep(kMoveSelection, [&] {
                laneController->moveSelectedExpressionEvents(0.0, event.virt == VirtualKey::Up ? kKeyStep
                                                                                               : -kKeyStep);
            });
            event.consumed = true;
            return;
        }
    }
    TimelineControlBase::onKeyboardEvent(event);
}

// --- lasso --------------------------------------------------------------------------------------

void ExpressionLane::updateLassoSelection(const CRect& rect)
{
    if (!takeLassoRect(rect))
        return;
    auto* clip = getClip();
    auto* controller = getController();
    // Handles are tested by their centre against a slightly larger rectangle, so one whose centre
    // lies just outside the edge is still caught.
    CRect grown = lassoRect;
    grown.extend(kLassoGrow, kLassoGrow);
    for (const auto& note : clip->noteList()) {
        if (!hasCurve(*note))
            continue;
        const auto& pts = note->expressionEvents[size_t(expressionIndex)];
        for (size_t i = 0; i < pts.size(); ++i) {
            const double x = pointX(*note, pts[i]);
            if (x - kHandleHalf > lassoRect.right)
                break;
            if (!isPointVisible(*note, pts[i]))
                continue;
            const double y = pointY(pts[i]);
            // A point the rectangle has left again loses its lasso mark, but one that was already
            // selected is not unmarked, so growing a selection with shift does not drop it.
            if (grown.left <= x && x <= grown.right && grown.top <= y && y <= grown.bottom)
                controller->setExpressionPointLassoSelected(note->noteIndex, expressionIndex, int64_t(i),
                                                            true, clip);
            else if (!pts[i].selected)
                controller->setExpressionPointLassoSelected(note->noteIndex, expressionIndex, int64_t(i),
                                                            false, clip);
        }
    }
}

// --- drawing ------------------------------------------------------------------------------------

void ExpressionLane::drawNoteCurve(Strokes& strokes, const MidiNote& note)
{
    if (!hasCurve(note))
        return;
    double xs = 0.0;
    double xe = 0.0;
    noteSpan(note, xs, xe);
    const auto& pts = note.expressionEvents[size_t(expressionIndex)];
    if (pts.empty()) {
        const double y = valueToY(baselineValue());
        strokes.segment(xs, y, xe, y, 0.5);
        return;
    }
    // A single point sets one level for the whole note, even when the point itself is hidden and
    // gets no handle.
    if (pts.size() == 1) {
        const double y = pointY(pts.front());
        strokes.segment(xs, y, xe, y, 0.5);
        if (isPointVisible(note, pts.front()))
            strokes.handle(pointX(note, pts.front()), y);
        return;
    }
    const CRect& view = getViewSize();
    // Starting at the note's left edge with the first point's value draws the level lead-in
    // without a special case.
    double prevX = xs;
    double prevY = pointY(pts.front());
    double prevCurve = 0.5;
    for (const auto& point : pts) {
        const double x = pointX(note, point);
        const double y = pointY(point);
        if (isPointVisible(note, point)) {
            const double to = std::max(x, xs);
            if (prevX < xs) {
                // The segment starts left of the note: only its part inside the note is drawn.
                const double length = to - prevX;
                // With prevX at 80, xs at 100 and the point at 120, the curve is evaluated 20
                // pixels into 40; the visible remainder is then drawn as a straight line.
                const double f = length > 0.0 ? evaluateSegmentCurve(prevCurve, xs - prevX, length) : 0.0;
                strokes.segment(xs, prevY + (1.0 - f) * (y - prevY), to, y, 0.5);
            } else {
                strokes.segment(prevX, prevY, to, y, prevCurve);
            }
            strokes.handle(x, y);
        } else if (x - kHandleHalf > view.right || x > xe) {
            // The point lies beyond the view or the note, so the segment is cut and the note is
            // finished. With prevX at 100, x at 200 and xe at 150, the curve is evaluated halfway
            // along and the line ends at 150.
            const double length = x - prevX;
            const double f =
                length > 0.0 ? evaluateSegmentCurve(prevCurve, std::min(xe, x) - prevX, length) : 0.0;
            strokes.segment(prevX, prevY, std::min(xe, x), prevY + (1.0 - f) * (y - prevY), 0.5);
            return;
        }
        // A hidden point on the left still becomes the start of the next segment, so the curve
        // enters the visible part at the right height.
        prevX = x;
        prevY = y;
        prevCurve = point.curve;
    }
    strokes.segment(prevX, prevY, xe, prevY, 0.5);
}

void ExpressionLane::draw(CDrawContext* context)
{
    beginLaneDraw(context);
    auto* clip = getClip();
    if (!clip) {
        // Ends the drawing begun above even when there is no clip to show.
        endLaneDraw(context, false);
        return;
    }
    const CRect& view = getViewSize();
    const auto& notes = clip->noteList();
    const size_t list = size_t(expressionIndex);
    // The glow goes down first so that curves and handles are painted over it.
    if (hoverNote >= 0 && hoverEvent >= 0 && size_t(hoverNote) < notes.size()) {
        const MidiNote& note = *notes[size_t(hoverNote)];
        const auto& pts = note.expressionEvents[list];
        if (size_t(hoverEvent) < pts.size() && isPointVisible(note, pts[size_t(hoverEvent)]))
            drawGlow(context, pointX(note, pts[size_t(hoverEvent)]), pointY(pts[size_t(hoverEvent)]));
    }
    auto useColour = [context](CColor colour) {
        context->setFillColor(colour);
        context->setFrameColor(colour);
    };
    useColour(getColour(kHandle));
    Strokes plain(context);
    // Layers go from unselected notes to selected ones and then the hovered one on top. The loop
    // may stop at the first note past the right edge because notes are in start order.
    for (size_t i = 0; i < notes.size(); ++i) {
        if (beatToX(notes[i]->timeStamp) > view.right)
            break;
        if (int32_t(i) != hoverNote && !notes[i]->selected)
            drawNoteCurve(plain, *notes[i]);
    }
    for (const auto& note : clip->selectedNotes)
        if (note->noteIndex != hoverNote)
            drawNoteCurve(plain, *note);
    plain.draw();
    if (hoverNote >= 0 && size_t(hoverNote) < notes.size()) {
        useColour(getColour(kHandleHighlight));
        Strokes hovered(context);
        drawNoteCurve(hovered, *notes[size_t(hoverNote)]);
        hovered.draw();
    }
    // Notes being recorded come from a separate clip and are painted in red over the clip's own
    // curves.
    if (recordingClip) {
        useColour(CColor(255, 0, 0, 255));
        Strokes recorded(context);
        for (const auto& note : recordingClip->noteList()) {
            if (beatToX(note->timeStamp) > view.right)
                break;
            drawNoteCurve(recorded, *note);
        }
        recorded.draw();
    }
    context->setFrameColor(getColour(kHandleSelected));
    context->setFillColor(getColour(kHandleSelectedFill));
    Strokes marked(context);
    auto mark = [&](const ExpressionPointRef& ref) {
        // A reference may point at no note or past the end of the shown expression's list; such
        // entries are skipped.
        if (!ref.note || ref.index < 0 || size_t(ref.index) >= ref.note->expressionEvents[list].size())
            return;
        const auto& point = ref.note->expressionEvents[list][size_t(ref.index)];
        if (isPointVisible(*ref.note, point))
            marked.handle(pointX(*ref.note, point), pointY(point));
    };
    for (const auto& ref : clip->expressionPointSelection)
        mark(ref);
    // Points caught by a lasso still in progress get the same mark as selected ones, so the result
    // can be seen before the release commits it.
    if (auto* lasso = getController() ? getController()->getLassoSelection() : nullptr)
        for (const auto& ref : lasso->expressionPoints)
            mark(ref);
    marked.draw();
    endLaneDraw(context, clip->timeSelectionIncludesNotes);
}
