/*
 * Draws a bar above time with the clip's region start, region end and offset markers, and turns
 * mouse drags on it into marker moves or a Shift-drag time selection. A press picks the drag mode,
 * each move either reports a beat position through valueChanged or updates the lasso, and the
 * release ends the edit and refreshes the clip's range flags. The marker rectangles are cached, so
 * hit tests and drawing rely on updateMarkerRects having run after a change of clip region, offset
 * or view.
 */
#include "source/GUI/PianoRoll/PianoRollMarkerBar.h"
#include "source/GUI/PianoRoll/PressAsMove.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/GUI/PianoRoll/ClipTimeSelection.h"
#include "source/GUI/PianoRoll/IPianoRollController.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// The outlines drawMarker can build; kOffsetPin takes its default branch.
enum MarkerShape
{
    kStartFlag,
    kEndFlag,
    kOffsetPin,
};

}  // namespace

PianoRollMarkerBar::PianoRollMarkerBar(const CRect& size, IVellControlListener* listener, int32_t tag)
    : TimelineControlBase(size, listener, tag)
{
    colours.background = uiColour("PianoRollTimelineBackground");
    markerColour = uiColour("PianoRollTimelineMarker");
    markerHighlightColour = uiColour("PianoRollTimelineMarkerHighlight");
    markerModulatedColour = uiColour("PianoRollTimelineMarker");
    selectionBorderColour = uiColour("PianoRollTimelineSelectionBorder");
    selectionFillColour = uiColour("PianoRollTimelineSelectionFill");
}

// While macro automation is shown the markers can be neither dragged nor highlighted. Without a
// controller they count as unlocked.
bool PianoRollMarkerBar::markersLocked() const
{
    return getController() && getController()->isMacroAutomationShown();
}

void PianoRollMarkerBar::updateBarOffset()
{
    TimelineControlBase::updateBarOffset();
    updateMarkerRects();
}

// The flags fill the upper half of the bar and the offset pin the lower half, so an offset of 0
// leaves both the start flag and the pin within reach. Without a clip all rectangles stay empty.
void PianoRollMarkerBar::updateMarkerRects()
{
    startRect = endRect = offsetRect = modulatedRect = CRect();
    if (auto* clip = getClip()) {
        const CRect view = getViewSize();
        const double mid = view.top + view.getHeight() / 2.0;
        const double start = beatToX(clip->regionStartBeats);
        const double end = beatToX(clip->regionEndBeats);
        const double offset = beatToX(clip->regionStartBeats + clip->regionOffsetBeats);
        startRect = CRect(start, view.top, start + kFlagWidth, mid);
        endRect = CRect(end - kFlagWidth, view.top, end, mid);
        offsetRect = CRect(offset - kOffsetHalfWidth, mid + 1.0, offset + kOffsetHalfWidth, view.bottom);
        // A negative modulatedOffset means there is none to show, and one equal to the effective
        // offset gets no second pin.
        if (modulatedOffset >= 0.0 && modulatedOffset != clip->effectiveRegionOffset()) {
            const double x = beatToX(clip->regionStartBeats + modulatedOffset);
            modulatedRect = CRect(x - kOffsetHalfWidth, mid + 1.0, x + kOffsetHalfWidth, view.bottom);
        }
    }
    invalid();
}

// The modulated pin is left out because it is display only and cannot be grabbed.
bool PianoRollMarkerBar::onMarker(const CPoint& where) const
{
    return startRect.pointInside(where) || endRect.pointInside(where) || offsetRect.pointInside(where);
}

void PianoRollMarkerBar::reportDrag()
{
    valueChanged();
    invalid();
}

// Changes the drag window to the current visible length while keeping the beat under x in place.
// With a window of 0 to 16, a visible length of 8 and x in the middle, the start becomes 0 + 0.5 *
// (16 - 8) = 4, and the middle is still beat 8.
void PianoRollMarkerBar::rescaleDragStart(double x)
{
    const CRect view = getViewSize();
    const double length = visibleLength();
    setDragWindow(getDragViewStart() + (x - view.left) / view.getWidth() * (getDragViewLength() - length),
                  length);
}

void PianoRollMarkerBar::onMouseDownEvent(MouseDownEvent& event)
{
    markerDragMode = kDragNone;
    outsideTicks = -1;
    autoScrollBeats = 0.0;
    beginPointerDrag(event.mousePosition);
    event.consumed = true;
    if (!event.buttonState.has(MouseButton::Left))
        return;
    const CPoint& where = event.mousePosition;
    auto* clip = getClip();
    if (onMarker(where)) {
        if (markersLocked())
            return;
        // Where the flags overlap on a very short region, the start flag wins.
        if (startRect.pointInside(where)) {
            markerDragMode = kDragRegionStart;
        } else if (endRect.pointInside(where)) {
            // The extending mode needs a region end at or past the right edge of the view with no
            // timeline event after it. For a view of 0 to 16 and an end at 16, a last event at 12
            // gives extending, one at 20 the plain mode.
            const double lastEvent = clip && !clip->timeline.empty() ? clip->timeline.back().time() : 0.0;
            const bool beyond = clip && clip->regionEndBeats >= viewStart() + visibleLength() &&
                                clip->regionEndBeats >= lastEvent;
            markerDragMode = beyond ? kDragRegionEndExtending : kDragRegionEnd;
        } else {
            markerDragMode = kDragRegionOffset;
        }
    } else {
        if (!event.modifiers.is(ModifierKey::Shift))
            return;
        markerDragMode = kDragTimeSelection;
        if (clip)
            clip_time_selection::clearAll(*clip);
    }
    // The mode is set and the edit opened before the press is replayed as a move, so the press
    // alone already applies a position. The left button is set explicitly because onMouseMoveEvent
    // ignores drags without it.
    beginEdit();
    MouseMoveEvent move = moveAtPress(event);
    move.buttonState = MouseEventButtonState(MouseButton::Left);
    onMouseMoveEvent(move);
}

// Needs a clip and a controller, which onMouseMoveEvent checks first. The pointer is limited on
// the left only, so the selection may run past the right edge of the view, while the lasso gets
// fractions held within 0 to 1.
void PianoRollMarkerBar::dragTimeSelection(const CPoint& where)
{
    auto* clip = getClip();
    auto* controller = getController();
    const CRect view = getViewSize();
    const double x = std::max(where.x, view.left);
    const double a = std::min(getDownPoint().x, x);
    const double b = std::max(getDownPoint().x, x);
    const double start0 = viewStart();
    const double length = visibleLength();
    double start = start0 + (a - view.left) * length / view.getWidth();
    double end = start0 + (b - view.left) * length / view.getWidth();
    // Snapping widens the range outwards: with a step of 0.25, 1.1 to 1.6 becomes 1.0 to 1.75.
    if (clip->snapEnabled) {
        const double step = getStepLength();
        start = std::floor(start / step) * step;
        end = std::ceil(end / step) * step;
    }
    const double left = std::clamp((start - start0) / length, 0.0, 1.0);
    const double width = std::clamp((end - start) / length, 0.0, 1.0);
    if (controller->isRecording())
        controller->lassoLanes(left, width, 0.0, 1.0);
    else
        controller->lassoNoteGrid(left, width, 0.0, 1.0);
    controller->setTimeSelection(start, end);
}

void PianoRollMarkerBar::dragMarker(const CPoint& where)
{
    const CRect view = getViewSize();
    const double x = where.x;
    if (x >= view.left && x <= view.right) {
        outsideTicks = -1;
        // The first move to the left ends extending; the window is rescaled so the marker does not
        // jump as the mode changes.
        if (markerDragMode == kDragRegionEndExtending && x < getLastPoint().x) {
            markerDragMode = kDragRegionEnd;
            rescaleDragStart(x);
        }
        // Beats come from the drag window rather than the live view, so a view that changes in
        // response to the drag does not feed back into the position.
        double beats = getDragViewStart() + (x - view.left) * getDragViewLength() / view.getWidth();
        if (snaps())
            beats = std::round(beats / getStepLength()) * getStepLength();
        // Stored before valueChanged runs, so a listener can read the new position.
        markerDragBeats = beats;
        reportDrag();
        // The report may have changed the visible length, in which case the window follows it.
        if (markerDragMode == kDragRegionEnd && getDragViewLength() != visibleLength())
            rescaleDragStart(x);
    } else if (outsideTicks < 0) {
        // Outside the view no position is reported here. The counter starts once at 0 and further
        // moves leave it running; coming back inside sets it to -1.
        outsideTicks = 0;
    }
}

void PianoRollMarkerBar::onMouseMoveEvent(MouseMoveEvent& event)
{
    const CPoint& where = event.mousePosition;
    if (markerDragMode == kDragNone) {
        // draw picks the highlighted marker from this point, so it is stored before the repaint is
        // asked for.
        setLastPoint(where);
        const bool on = onMarker(where);
        if (on)
            invalid();
        if (auto* frame = getFrame())
            frame->setCursor(on && markersLocked() ? kCursorNotAllowed : kCursorDefault);
        return;
    }
    if (event.buttonState.has(MouseButton::Left) && getClip() && getController()) {
        if (markerDragMode == kDragTimeSelection)
            dragTimeSelection(where);
        else
            dragMarker(where);
    }
    // Updated after the drag step, because dragMarker compares x with the previous point to detect
    // a move to the left.
    setLastPoint(where);
    event.consumed = true;
}

void PianoRollMarkerBar::onMouseUpEvent(MouseUpEvent& event)
{
    // finishDrag reads the mode, so it has to run before the mode is cleared.
    if (markerDragMode != kDragNone)
        finishDrag();
    markerDragMode = kDragNone;
    markerDragBeats = 0.0;
    autoScrollBeats = 0.0;
    outsideTicks = -1;
    resetPointerDrag();
    event.consumed = true;
}

// Closes the edit, commits the lasso if there was one, then sets or clears the range flags. The
// flags are refreshed after marker drags too, and only a selection with start before end counts
// while recording.
void PianoRollMarkerBar::finishDrag()
{
    const bool selecting = markerDragMode == kDragTimeSelection;
    if (isEditing())
        endEdit();
    auto* controller = getController();
    auto* clip = getClip();
    if (!controller || !clip)
        return;
    if (selecting)
        controller->commitLassoSelection();
    if (controller->isRecording()) {
        const bool has =
            clip_time_selection::has(*clip) && clip->timeSelection.start < clip->timeSelection.end;
        clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeAutomationLane, has);
        for (int32_t macro = 0; macro < 8; ++macro)
            clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeFirstMacroLane + macro, has);
    } else {
        clip_time_selection::setRangeFlag(*clip, ControllerClipBase::kRangeNotes,
                                          clip_time_selection::selectedNotesRange(*clip).has_value());
    }
}

void PianoRollMarkerBar::onMouseExitEvent(MouseExitEvent& event)
{
    // Moves the stored point away from the markers so that none stays highlighted.
    setLastPoint(CPoint(-1., -1.));
    if (auto* frame = getFrame())
        frame->setCursor(kCursorDefault);
    invalid();
    event.consumed = true;
}

void PianoRollMarkerBar::drawMarker(CDrawContext* context, const CRect& r, int32_t shape,
                                    const CColor& colour)
{
    // Halves always round upwards, also below zero, so c and c + 1 stay one pixel apart.
    // std::round would turn -0.5 and 0.5 into -1 and 1, doubling the stem's width.
    auto round = [](double v) { return std::floor(v + 0.5); };
    auto point = [&](double x, double y) { return CPoint(round(x), round(y)); };
    const double v = getViewSize().bottom;
    const double h = r.bottom - r.top;
    CDrawContext::PointList points;
    switch (shape) {
    // A one pixel stem runs down to the bottom of the view, with a triangular flag whose tip lies
    // a third of the way down the rectangle; the end flag mirrors it.
    case kStartFlag:
        points = {point(r.left, v), point(r.left, r.top), point(r.right, r.top + h * 0.33333),
                  point(r.left + 1.0, r.top + h * 0.66666), point(r.left + 1.0, v)};
        break;
    case kEndFlag:
        points = {point(r.right, v), point(r.right, r.top), point(r.left, r.top + h * 0.33333),
                  point(r.right - 1.0, r.top + h * 0.66666), point(r.right - 1.0, v)};
        break;
    default: {
        const double c = (r.left + r.right) / 2.0;
        points = {point(c, r.bottom),    point(c, r.top + h * 0.45),       point(r.left, r.top),
                  point(r.right, r.top), point(c + 1.0, r.top + h * 0.45), point(c + 1.0, r.bottom)};
        break;
    }
    }
    context->setFillColor(colour);
    context->drawPolygon(points, kDrawFilled);
}

void PianoRollMarkerBar::draw(CDrawContext* context)
{
    const CRect view = getViewSize();
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->setFillColor(colours.background);
    context->drawRect(view, kDrawFilled);
    auto* clip = getClip();
    if (clip && clip_time_selection::has(*clip) && clip->timeSelection.start < clip->timeSelection.end) {
        // Drawn before the markers so they stay on top, and cut to the view because the selection
        // may reach beyond it.
        CRect selection(std::round(beatToX(clip->timeSelection.start)), view.top,
                        std::round(beatToX(clip->timeSelection.end)), view.bottom);
        selection.bound(view);
        CColor fill = selectionFillColour;
        fill.alpha = uint8_t(fill.alpha / 2);
        CColor border = selectionBorderColour;
        border.alpha = uint8_t(border.alpha / 2);
        context->setFillColor(fill);
        context->setFrameColor(border);
        context->setLineWidth(1.0);
        context->drawRect(selection, kDrawFilledAndStroked);
    }
    const bool locked = markersLocked();
    auto colourOf = [&](const CRect& rect) {
        return !locked && rect.pointInside(getLastPoint()) ? markerHighlightColour : markerColour;
    };
    if (clip) {
        drawMarker(context, startRect, kStartFlag, colourOf(startRect));
        drawMarker(context, endRect, kEndFlag, colourOf(endRect));
        drawMarker(context, offsetRect, kOffsetPin, colourOf(offsetRect));
        if (!modulatedRect.isEmpty())
            drawMarker(context, modulatedRect, kOffsetPin, markerModulatedColour);
    }
    setDirty(false);
}
