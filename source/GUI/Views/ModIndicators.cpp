/*
 * Draws how far a modulation source moves a control and lets a small handle edit that amount. Both
 * controls receive amount, polarity, bypass and a display mode from outside and mark themselves
 * dirty when one of these changes. In mode 1 the line shows the range and the handle accepts the
 * mouse. The handle reports through one value whose meaning depends on the kind set before it is
 * sent, so a drag first loads the amount into that value and then works relative to the press
 * point.
 */
#include "source/GUI/Views/ModIndicators.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/events/LegacyEvents.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/GUI/Views/VellFader.h"

#include <algorithm>

using namespace vgui;

namespace {

// Stores a changed value and marks the view dirty.
template <class T>
void update(CView& view, T& stored, T value)
{
    // Without this test a repeated update with the same data would cause a redraw each time.
    if (stored == value)
        return;
    stored = value;
    view.setDirty();
}

CColor namedColor(const VellControlBase& control, const char* name)
{
    auto* listener = control.getVellListener();
    return listener ? listener->getUIColor(name) : kWhiteCColor;
}

// Masking with these leaves out other flags in the button state, so the comparisons for the click
// gestures see just the held modifiers.
constexpr int32_t kModifiers = kShift | kControl | kAlt | kApple;

}  // namespace

// --- Modulation line -----------------------------------------------------------------------------

ModLine::ModLine(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag)
{}

void ModLine::setModulationDisplay(float amount, float outputLevel, bool bipolar, bool bypassed)
{
    update(*this, modAmount_, amount);
    update(*this, modOut_, outputLevel);
    update(*this, modBipolar_, bipolar);
    update(*this, modBypassed_, bypassed);
}

void ModLine::setModulationState(int32_t state)
{
    update(*this, modDisplayMode_, state);
}

void ModLine::draw(CDrawContext* context)
{
    CView::draw(context);
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    const CRect r = getViewSize();
    const double width = r.getWidth();
    const double height = r.getHeight();
    const CPoint centre = r.getCenter();
    // The point of a position 0..1 along the line: up from the bottom, or left from the right.
    auto at = [&](double position) {
        return vertical_ ? CPoint(centre.x, r.bottom - position * height)
                         : CPoint(r.right - position * width, centre.y);
    };
    if (modDisplayMode_ == 1) {
        // With value 0.5 and amount 0.4 the range is 0.5 to 0.9, or 0.3 to 0.7 when bipolar, since
        // both ends move down by half the amount. A negative amount puts hi below lo, which the
        // swap below puts right.
        float hi = getValue() + modAmount_;
        float lo = getValue();
        if (modBipolar_) {
            hi -= modAmount_ / 2.f;
            lo -= modAmount_ / 2.f;
        }
        if (hi < lo)
            std::swap(hi, lo);
        const float hiC = std::clamp(hi, 0.f, 1.f);
        const float loC = std::clamp(lo, 0.f, 1.f);
        context->setLineStyle(CLineStyle(CLineStyle::kLineCapSquare, CLineStyle::kLineJoinMiter));
        const double thickness = vertical_ ? width : height;
        context->setLineWidth(thickness);
        context->setFrameColor(namedColor(*this, modBypassed_ ? "ArcByp" : "ArcBlu"));
        context->drawLine(at(hiC), at(loC));
        // The second line covers the middle third of the first, leaving the outer colour as a
        // border. When bypassed both have the same colour and read as one bar.
        context->setLineWidth(thickness / 3.);
        context->setFrameColor(namedColor(*this, modBypassed_ ? "ArcByp" : "ArcWht"));
        context->drawLine(at(hiC), at(loC));
        context->setFrameColor(namedColor(*this, "kMyRedCColor"));
        // An end that the clamp moved was out of range: value 0.8 with amount 0.4 reaches 1.2, so
        // a mark is drawn at the far end.
        if (hi != hiC)
            context->drawLine(vertical_ ? CPoint(centre.x, r.top) : CPoint(r.left, centre.y),
                              vertical_ ? CPoint(centre.x, r.top + 1.) : CPoint(r.left + 1., centre.y));
        if (lo != loC)
            context->drawLine(vertical_ ? CPoint(centre.x, r.bottom) : CPoint(r.right, centre.y),
                              vertical_ ? CPoint(centre.x, r.bottom - 1.) : CPoint(r.right - 1., centre.y));
    }
    const float display = getDisplayValue();
    // A negative display value means there is no live value to show. The tick does not depend on
    // the display mode.
    if (display >= 0.f) {
        context->setLineWidth(1.);
        context->setFrameColor(namedColor(*this, "kMyWhiteCColor"));
        if (vertical_)
            context->drawLine(CPoint(r.left, r.bottom - display * height),
                              CPoint(r.right, r.bottom - display * height));
        else
            context->drawLine(CPoint(r.right - display * width, r.top),
                              CPoint(r.right - display * width, r.bottom));
    }
    setDirty(false);
}

// --- Modulation handle ---------------------------------------------------------------------------

MiniModArc::MiniModArc(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag)
{
    setAllowPopText(false);
    setViewFlag(kViewFlagNoDefaultReset, true);
}

void MiniModArc::setModulationDisplay(float amount, float outputLevel, bool bipolar, bool bypassed)
{
    update(*this, modAmount_, amount);
    update(*this, modOut_, outputLevel);
    update(*this, modBipolar_, bipolar);
    update(*this, modBypassed_, bypassed);
}

void MiniModArc::setModulationState(int32_t state)
{
    setMouseEnabled(state == 1);
    update(*this, modDisplayMode_, state);
}

void MiniModArc::draw(CDrawContext* context)
{
    auto* bitmap = getDrawBackground();
    if (bitmap && modDisplayMode_ != 0 && (!onlyDrawSelected_ || modDisplayMode_ == 1)) {
        // The bitmap holds two images, one above the other. The lower one stands for mode 2
        // without bypass; mode 1 and a bypassed modulation use the upper one. A bitmap 24 high is
        // read from 0 or from 12.
        const bool lower = modDisplayMode_ == 2 && !modBypassed_;
        bitmap->draw(context, getViewSize(), CPoint(0., lower ? bitmap->getHeight() / 2. : 0.));
    }
    setDirty(false);
}

double MiniModArc::valuePerPixel(const CButtonState& buttons) const
{
    return (getMax() - getMin()) / ((buttons & kShift) ? VellFader::kFineDragSpan : VellFader::kDragSpan);
}

void MiniModArc::setCursor(CCursorType cursor)
{
    if (auto* frame = getFrame())
        frame->setCursor(cursor);
}

void MiniModArc::onMouseDownEvent(MouseDownEvent& event)
{
    const CButtonState buttons = buttonStateFromEvent(event);
    if (buttons.getButtonState() != kLButton)
        return;
    const int32_t modifiers = buttons & kModifiers;
    if (modifiers == (kControl | kAlt)) {
        sendAsKind(3);
        event.consumed = true;
        return;
    }
    // With an amount of zero there is no polarity to toggle, and the press goes on to start a drag
    // at the fine speed because Shift is held.
    if (modifiers == (kShift | kAlt) && modAmount_ != 0.f) {
        modBipolar_ = !modBipolar_;
        value = modBipolar_ ? 1.f : 0.f;
        // The old value follows, so loading the new state into value does not itself count as a
        // change.
        setOldValue(value);
        sendAsKind(2);
        setDirty();
        event.consumed = true;
        return;
    }
    setKind(1);
    // Maps an amount of -1..1 to 0..1: -1 gives 0, no modulation gives 0.5 and 0.5 gives 0.75.
    value = (modAmount_ + 1.f) / 2.f;
    setOldValue(value);
    setCursor(kCursorVSize);
    dragPosition_ = value;
    dragStartPoint_ = lastMousePoint_ = event.mousePosition;
    dragButtons_ = buttons;
    valuePerPixel_ = valuePerPixel(buttons);
    if (auto* listener = getVellListener())
        listener->showTooltip(this);
    beginEdit();
    // The point equals lastMousePoint_, so this sets the cursor and consumes the event without
    // changing the amount.
    event.consumed = moveTo(event.mousePosition, buttons);
}

bool MiniModArc::moveTo(const CPoint& where, const CButtonState& buttons)
{
    setCursor(kCursorVSize);
    if (buttons.getButtonState() != kLButton || !isEditing() || where == lastMousePoint_)
        return true;
    lastMousePoint_ = where;
    // Up and right both raise the amount and they add up, so 30 pixels up and 27 right count as
    // 57, a quarter of the range at normal speed.
    const double delta = (dragStartPoint_.y - where.y) + (where.x - dragStartPoint_.x);
    if (buttons != dragButtons_) {
        dragButtons_ = buttons;
        const double newValuePerPixel = valuePerPixel(buttons);
        // Shifts the start so that the value at this point is the same at the new speed; otherwise
        // pressing Shift during a drag would make the amount jump.
        dragPosition_ += static_cast<float>((valuePerPixel_ - newValuePerPixel) * delta);
        valuePerPixel_ = newValuePerPixel;
    }
    const float before = value;
    value = std::clamp(static_cast<float>(dragPosition_ + valuePerPixel_ * delta), getMin(), getMax());
    if (value != before)
        valueChanged();
    if (isDirty())
        invalid();
    return true;
}

void MiniModArc::onMouseMoveEvent(MouseMoveEvent& event)
{
    event.consumed = moveTo(event.mousePosition, buttonStateFromEvent(event));
}

void MiniModArc::onMouseUpEvent(MouseUpEvent& event)
{
    // The bypass and bipolar clicks begin no edit, so their release has none to end.
    if (isEditing())
        endEdit();
    event.consumed = true;
}

void MiniModArc::onMouseExitEvent(MouseExitEvent&)
{
    setCursor(kCursorDefault);
}
