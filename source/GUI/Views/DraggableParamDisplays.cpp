/*
 * Turns mouse drags into parameter edits for two kinds of value box. A press records the start
 * point and value, opens the edit and passes the same point to the move handler; moves count only
 * while the edit is open, and the release closes it. Each move computes the value afresh as start
 * position plus rate times distance from the press, so rounding and clamping don't build up. When
 * the buttons or modifiers change, the rate is chosen again and the start position is corrected to
 * match.
 */
#include "source/GUI/Views/DraggableParamDisplays.h"

#include "sdk/gui/events/Events.h"

#include <algorithm>

using namespace vgui;

namespace {

constexpr int32_t kDisplayDragModifiers = kShift | kControl | kAlt | kApple;

// Looks at the buttons without the modifiers: left with Shift passes, left together with right
// does not.
bool leftAlone(const CButtonState& buttons)
{
    return buttons.getButtonState() == kLButton;
}

}  // namespace

// --- SimpleDraggableParamDisplay -----------------------------------------------------------------

SimpleDraggableParamDisplay::SimpleDraggableParamDisplay(const CRect& size, IVellControlListener* listener)
    : VellParamDisplay(size, listener)
{
    setViewFlag(kViewFlagAllowPopText, false);
}

// The range must not be zero, as the rate is its reciprocal.
void SimpleDraggableParamDisplay::setMouseRange(float pixels)
{
    mouseRange_ = pixels;
    valuePerPixel_ = 1.f / pixels;
}

void SimpleDraggableParamDisplay::draw(CDrawContext* context)
{
    // The dirty flag is cleared here too, since showing nothing is the finished state of an
    // unhovered box.
    if (showOnHover_ && !hovered_) {
        setDirty(false);
        return;
    }
    if (displayText.empty()) {
        CParamDisplay::draw(context);
    } else {
        drawBack(context);
        drawPlatformText(context, displayText);
    }
    setDirty(false);
}

CMouseEventResult SimpleDraggableParamDisplay::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    dragStartPoint_ = where;
    // Forgets the last point of the previous drag. If the new press landed on that same point, the
    // move handler would return before choosing the rate.
    lastMousePoint_ = CPoint(-1., -1.);
    dragPosition_ = value;
    dragStartValue_ = value;
    // Zero never equals a state with the left button down, so the first move always picks the rate
    // for the current modifiers.
    dragButtons_ = 0;
    // The edit must be open before the move handler is called, because that ignores moves outside
    // an edit.
    beginEdit();
    return onMouseMoved(where, buttons);
}

CMouseEventResult SimpleDraggableParamDisplay::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!leftAlone(buttons) || !isEditing() || where == lastMousePoint_)
        return kMouseEventHandled;
    // Screen y grows downwards, so moving up gives a positive distance and raises the value.
    const auto dy = static_cast<float>(dragStartPoint_.y - where.y);
    lastMousePoint_ = where;
    const auto state = static_cast<int32_t>(buttons);
    if (state != dragButtons_) {
        const float newValuePerPixel = 1.f / ((state & kShift) ? mouseRange_ * kShiftSlowdown : mouseRange_);
        // Keeps the value from jumping when the rate changes. With a start of 0.5, a range of 440
        // and 44 pixels up, the value is 0.6; pressing Shift lowers the distance's share from 0.1
        // to about 0.032, so the start becomes about 0.568 and the sum stays 0.6.
        dragPosition_ += (valuePerPixel_ - newValuePerPixel) * dy;
        valuePerPixel_ = newValuePerPixel;
        dragButtons_ = state;
    }
    const float before = value;
    value = dragPosition_ + valuePerPixel_ * dy;
    // Only value is limited, not dragPosition_: after dragging past an end, the pointer has to
    // come back the same distance before the value moves again.
    bounceValue();
    if (value != before) {
        valueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult SimpleDraggableParamDisplay::onMouseUp(CPoint&, const CButtonState&)
{
    // An edit opened by the wheel is not ended by a button release.
    if (isEditing() && !isWheelEditing())
        endEdit();
    return kMouseEventHandled;
}

CMouseEventResult SimpleDraggableParamDisplay::onMouseEntered(CPoint&, const CButtonState&)
{
    // Saved on entry and put back on exit, so a frame colour set while the pointer is inside is
    // lost when it leaves.
    savedFrameColor_ = getFrameColor();
    setFrameColor(frameHighlightColor_);
    hovered_ = true;
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult SimpleDraggableParamDisplay::onMouseExited(CPoint&, const CButtonState&)
{
    setFrameColor(savedFrameColor_);
    hovered_ = false;
    invalid();
    return kMouseEventHandled;
}

void SimpleDraggableParamDisplay::onMouseWheelEvent(MouseWheelEvent& event)
{
    turnWheel(event, wheel_, stepRange_, 1, {});
}

// --- DraggableParamDisplay -----------------------------------------------------------------------

DraggableParamDisplay::DraggableParamDisplay(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellParamDisplay(size, listener),
      cornerColor_(listener ? listener->getUIColor("MouseTargetCornersColor") : kWhiteCColor),
      suffixColor_(listener ? listener->getUIColor("_GlobalYellow") : kWhiteCColor)
{
    setListener(subControllerOf(listener));
    setTag(tag);
}

void DraggableParamDisplay::setValue(float newValue)
{
    value = newValue;
    std::string text;
    // The text is replaced only if the converter succeeds and gives something new; otherwise the
    // previous text stays and no redraw is requested from here.
    if (const auto& toString = getValueToStringFunction2();
        toString && toString(value, text, this) && text != displayText_) {
        displayText_ = text;
        setDirty();
    }
}

void DraggableParamDisplay::draw(CDrawContext* context)
{
    context->setFontColor(getFontColor());
    context->setFont(getFont());
    context->setDrawMode(kAntiAliasing | kNonIntegralMode);
    const CRect view = getViewSize();
    if (!textSuffix || !*textSuffix) {
        context->drawString(displayText_, view, getHoriAlign(), true);
    } else {
        const CCoord textWidth = context->getStringWidth(displayText_);
        const CCoord suffixWidth = context->getStringWidth(textSuffix);
        // Centres text and suffix as one unit: in a box 100 wide, a text of 40 and a suffix of 10
        // start at 25 and 65. The widths depend on the font set above.
        const CCoord x0 = view.left + (view.getWidth() - textWidth - suffixWidth) / 2.;
        context->drawString(displayText_, CRect(x0, view.top, x0 + textWidth, view.bottom), kLeftText, true);
        context->setFontColor(suffixColor_);
        context->drawString(textSuffix,
                            CRect(x0 + textWidth, view.top, x0 + textWidth + suffixWidth, view.bottom),
                            kRightText, true);
    }
    if (drawCorners_ && hovered_)
        drawCornerMarks(context);
    setDirty(false);
}

void DraggableParamDisplay::drawCornerMarks(CDrawContext* context)
{
    context->setFrameColor(cornerColor_);
    context->setLineWidth(1.);
    context->setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));
    context->setDrawMode(kAntiAliasing | kNonIntegralMode);
    const CRect view = getViewSize();
    const CRect r(view.left + 1., view.top + 1., view.right - 2., view.bottom - 1.);
    // At each corner one pixel along each edge, into the rectangle.
    const struct
    {
        CPoint corner;
        double dx, dy;
    } corners[] = {{r.getTopLeft(), 1., 1.},
                   {r.getTopRight(), -1., 1.},
                   {r.getBottomLeft(), 1., -1.},
                   {r.getBottomRight(), -1., -1.}};
    for (const auto& c : corners) {
        context->drawLine(c.corner, {c.corner.x + c.dx, c.corner.y});
        context->drawLine(c.corner, {c.corner.x, c.corner.y + c.dy});
    }
}

CMouseEventResult DraggableParamDisplay::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!leftAlone(buttons))
        return kMouseEventNotHandled;
    // Needs exactly Control and Alt; adding Shift or Apple makes it an ordinary drag. This press
    // opens no edit and asks for no further mouse events.
    if ((buttons.getModifierState() & kDisplayDragModifiers) == (kControl | kAlt)) {
        sendAsKind(3);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    dragPosition_ = value;
    dragStartPoint_ = where;
    dragButtons_ = 0;
    if (auto* listener = getVellListener())
        listener->showTooltip(this);
    beginEdit();
    return onMouseMoved(where, buttons);
}

CMouseEventResult DraggableParamDisplay::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!leftAlone(buttons) || !isEditing())
        return kMouseEventHandled;
    // Both directions add up: 10 pixels right and 12 up count as 22, while equal moves right and
    // down cancel out.
    const auto delta = static_cast<float>((where.x - dragStartPoint_.x) + (dragStartPoint_.y - where.y));
    const auto state = static_cast<int32_t>(buttons);
    if (state != dragButtons_) {
        const float newValuePerPixel = 1.f / ((state & kShift) ? kFineDragPixels : kDragPixels);
        // The same correction as in the simple box, which keeps the value steady when Shift is
        // pressed or released in mid-drag.
        dragPosition_ += (valuePerPixel_ - newValuePerPixel) * delta;
        valuePerPixel_ = newValuePerPixel;
        dragButtons_ = state;
    }
    const float before = value;
    float v = dragPosition_ + valuePerPixel_ * delta;
    // Snapping starts from the unsnapped position, so slow movement still adds up to the next
    // step. If no step is found, the value stays as it was.
    if (getKind() == 0 && stepRange_ > 0)
        v = stepped_value::snapUp(v, stepRange_, excludedSteps).value_or(before);
    // setValue stores what it is given, so the limit to 0..1 has to be applied here.
    setValue(std::clamp(v, 0.f, 1.f));
    if (value != before) {
        valueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult DraggableParamDisplay::onMouseUp(CPoint&, const CButtonState&)
{
    if (isEditing() && !isWheelEditing()) {
        endEdit();
        dragButtons_ = 0;
    }
    return kMouseEventHandled;
}

CMouseEventResult DraggableParamDisplay::onMouseEntered(CPoint&, const CButtonState&)
{
    if (getMouseEnabled()) {
        hovered_ = true;
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult DraggableParamDisplay::onMouseExited(CPoint&, const CButtonState&)
{
    if (getMouseEnabled()) {
        hovered_ = false;
        invalid();
    }
    return kMouseEventHandled;
}

void DraggableParamDisplay::onMouseWheelEvent(MouseWheelEvent& event)
{
    // As when dragging, the step count applies only to kind 0; other kinds pass 0.
    turnWheel(event, wheel_, getKind() == 0 ? stepRange_ : 0, 1, excludedSteps);
}
