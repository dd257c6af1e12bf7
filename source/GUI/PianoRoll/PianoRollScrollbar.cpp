/*
 * Turns mouse gestures into a scroll fraction from 0 to 1 and, at the thumb's ends, into a new
 * visible length for the clip. updateThumbSize derives the thumb's length from the clip, and
 * thumbRect places it by the value, for drawing and hit tests alike. A press stores the point, the
 * thumb and a drag mode; later moves work from these and end in applyValue, which reports the
 * change.
 */
#include "source/GUI/PianoRoll/PianoRollScrollbar.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/Clips/ControllerClipBase.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

PianoRollScrollbar::PianoRollScrollbar(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag)
{
    backgroundColour = listener ? listener->getUIColor("PianoRollScrollbarBackground") : kWhiteCColor;
    scrollerColour = listener ? listener->getUIColor("PianoRollScrollbarScroller") : kWhiteCColor;
    setAllowPopText(false);
    setViewFlag(kViewFlagNoDefaultReset, true);
}

void PianoRollScrollbar::updateThumbSize()
{
    const double width = getWidth();
    double length = width;
    // Without a clip, or with an empty one, the thumb fills the width. Otherwise it takes the
    // visible share: 8 of 32 on a width of 400 gives 100. The minimum of 16 leaves room for both
    // edge grips of 7 and a little between them to grab.
    if (clip_ && clip_->displayLength > 0.0)
        length = std::max(kMinThumb, width * std::min(1.0, clip_->gridWidth / clip_->displayLength));
    if (length == thumbLength_)
        return;
    thumbLength_ = length;
    invalid();
}

CRect PianoRollScrollbar::thumbRect() const
{
    const CRect view = getViewSize();
    // The value spans only the travel the thumb leaves free: width 400, thumb 100 and value 0.5
    // put the left edge at 150.
    const double left = view.left + (view.getWidth() - thumbLength_) * getValue();
    return CRect(left, view.top, left + thumbLength_, view.bottom);
}

void PianoRollScrollbar::setViewSize(const CRect& rect, bool invalid)
{
    VellControl::setViewSize(rect, invalid);
    updateThumbSize();
}

void PianoRollScrollbar::updateHoverCursor(const CPoint& where)
{
    auto* frame = getFrame();
    if (!frame)
        return;
    const CRect thumb = thumbRect();
    const bool edge =
        thumb.pointInside(where) && (where.x - thumb.left < kEdgeGrip || thumb.right - where.x <= kEdgeGrip);
    frame->setCursor(edge || dragMode_ == kDragLeftEdge || dragMode_ == kDragRightEdge ? kCursorHSize
                                                                                       : kCursorDefault);
}

CMouseEventResult PianoRollScrollbar::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventHandled;
    pressPoint_ = where;
    pressThumb_ = thumbRect();
    if (thumbLength_ <= 0.0)
        return kMouseEventHandled;
    if (pressThumb_.pointInside(where)) {
        if (where.x - pressThumb_.left < kEdgeGrip)
            dragMode_ = kDragLeftEdge;
        else if (pressThumb_.right - where.x >= kEdgeGrip)
            dragMode_ = kDragThumb;
        else
            dragMode_ = kDragRightEdge;
        // onMouseMoved ignores moves outside an edit, so beginEdit has to come first.
        beginEdit();
        updateHoverCursor(where);
        onMouseMoved(where, buttons);
        return kMouseEventHandled;
    }
    beginEdit();
    dragMode_ = kDragNone;
    const CRect view = getViewSize();
    // A press beside the thumb pages by one thumb length. With width 400, thumb 100 and left edge
    // 150, a click to the right aims for 250 of 300, a value of 0.83.
    const double room = view.getWidth() - thumbLength_;
    if (room > 0.0) {
        const double left =
            where.x >= pressThumb_.right ? pressThumb_.left + thumbLength_ : pressThumb_.left - thumbLength_;
        const float before = getValue();
        setValue(float(std::clamp((left - view.left) / room, 0.0, 1.0)));
        if (getValue() != before) {
            valueChanged();
            invalid();
        }
    }
    return kMouseEventHandled;
}

void PianoRollScrollbar::applyValue(double value, double visibleBefore)
{
    if (!std::isfinite(value))
        value = 0.0;
    const float next = float(std::clamp(value, 0.0, 1.0));
    // A zoom can leave the fraction as it was, for example 0 at the clip's start, so a changed
    // visible length is reported too.
    const bool zoomed = clip_ && clip_->gridWidth != visibleBefore;
    if (next == getValue() && !zoomed)
        return;
    setValue(next);
    valueChanged();
    invalid();
}

CMouseEventResult PianoRollScrollbar::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton() || !isEditing()) {
        updateHoverCursor(where);
        return kMouseEventHandled;
    }
    if (dragMode_ == kDragNone)
        return kMouseEventHandled;
    const CRect view = getViewSize();
    const double width = view.getWidth();
    const double length = thumbLength_;
    const double visibleBefore = clip_ ? clip_->gridWidth : 0.0;
    double value = getValue();
    if (dragMode_ == kDragThumb) {
        value = length == width
                    ? 0.0
                    : (where.x - (pressPoint_.x - pressThumb_.left) - view.left) / (width - length);
    } else if (dragMode_ == kDragLeftEdge) {
        const double left =
            std::clamp(where.x - pressPoint_.x + pressThumb_.left, view.left, pressThumb_.right - 2.0);
        // The right edge stays where it was pressed. The zoom factor is relative to the current
        // thumbLength_, so updateThumbSize has to run between moves, or the next one would scale
        // the changed width again. A thumb of 100 pulled to 120 asks for 1.2 times the visible
        // length, 9.6 after 8.
        const double newLength = std::max(kMinThumb, pressThumb_.right - left);
        if (clip_)
            clip_->setGridWidth(clip_->gridWidth * newLength / length, false);
        value = newLength == width ? 0.0 : (left - view.left) / (width - newLength);
    } else {
        double right = where.x - pressPoint_.x + pressThumb_.right;
        if (buttons.getModifierState() == kAlt) {
            // Alt snaps the thumb's length to sixteenths of the scrollbar's width, at least one:
            // at width 400 the step is 25, and 110 rounds to 4 steps, 100.
            const double sixteenth = width / 16.0;
            const double n = std::round((right - pressThumb_.left) / sixteenth);
            right = pressThumb_.left + std::max(1.0, n) * sixteenth;
        }
        right = std::clamp(right, pressThumb_.left + 2.0, view.right);
        const double newLength = std::max(kMinThumb, right - pressThumb_.left);
        if (clip_)
            clip_->setGridWidth(clip_->gridWidth * newLength / length, false);
        value = newLength == width ? 0.0 : (pressThumb_.left - view.left) / (width - newLength);
    }
    applyValue(value, visibleBefore);
    return kMouseEventHandled;
}

CMouseEventResult PianoRollScrollbar::onMouseUp(CPoint& where, const CButtonState&)
{
    if (isEditing())
        endEdit();
    // Cleared before the cursor update, which would otherwise keep the resize shape after an edge
    // drag.
    dragMode_ = kDragNone;
    updateHoverCursor(where);
    return kMouseEventHandled;
}

void PianoRollScrollbar::onMouseWheelEvent(MouseWheelEvent& event)
{
    if (!clip_ || thumbLength_ == 0.0)
        return;
    const double d = event.deltaX != 0.0 ? event.deltaX : event.deltaY;
    const double room = clip_->displayLength - clip_->gridWidth;
    event.consumed = true;
    if (!std::isfinite(d) || d == 0.0 || room <= 0.0)
        return;
    // One wheel unit moves 24 clip units, times the visible length per pixel rounded up. At offset
    // 48 with room 96 and a factor of 1, a delta of 1 gives (48 - 24) / 96 = 0.25.
    const double value = (clip_->gridXOffset - 24.0 * std::ceil(clip_->gridWidth / getWidth()) * d) / room;
    const float next = float(std::clamp(value, double(getMin()), double(getMax())));
    setValue(next);
    valueChanged();
    invalid();
}

void PianoRollScrollbar::draw(CDrawContext* context)
{
    const CRect view = getViewSize();
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->setLineWidth(1.0);
    context->setLineStyle(kLineSolid);
    context->setFillColor(backgroundColour);
    context->drawRect(view, kDrawFilled);
    const CRect thumb = thumbRect();
    context->setFillColor(scrollerColour);
    context->drawRect(thumb, kDrawFilled);
    context->setFrameColor(backgroundColour);
    context->drawRect(CRect(thumb.left + 6.0, view.top + 2.0, thumb.left + 7.0, view.bottom - 2.0),
                      kDrawStroked);
    context->drawRect(CRect(thumb.right - 7.0, view.top + 2.0, thumb.right - 6.0, view.bottom - 2.0),
                      kDrawStroked);
    setDirty(false);
}
