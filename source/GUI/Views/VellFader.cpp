/*
 * Runs a fader whose one value field holds its own setting or, for the length of an edit, a
 * modulation setting. A press or wheel turn picks the mode from the modifiers; moves then work on
 * whatever the field holds. At the end of the edit the listener hears it while kind and setting
 * still stand, and then the saved value returns. So the saved value must be filled before the kind
 * leaves 0, and a change of mode during a gesture goes through an end and a new begin.
 */
#include "source/GUI/Views/VellFader.h"

#include "sdk/gui/events/Events.h"
#include "sdk/gui/events/LegacyEvents.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

constexpr int32_t kModifiers = kShift | kControl | kAlt | kApple;

int32_t modifiersOf(const CButtonState& buttons)
{
    return buttons & kModifiers;
}

}  // namespace

VellFader::VellFader(const CRect& size, IVellControlListener* listener, int32_t tag)
    : CSlider(size, subControllerOf(listener), tag, 0, 0, nullptr, nullptr, CPoint(), kVertical | kLeft),
      VellControlBase(this, listener)
{}

void VellFader::setModulationDisplay(float amount, float outputLevel, bool bipolar, bool bypassed)
{
    modAmount_ = amount;
    modOut_ = outputLevel;
    modBipolar_ = bipolar;
    modBypassed_ = bypassed;
}

void VellFader::setModulationState(int32_t state)
{
    modDisplayMode_ = state;
}

void VellFader::startAmountEdit()
{
    savedValue_ = value;
    setKind(1);
    // Maps the amount from -1..1 to 0..1: -0.5 becomes 0.25.
    value = (modAmount_ + 1.f) / 2.f;
    setOldValue(value);
}

void VellFader::stopAmountEdit()
{
    // After endEdit() the kind is already 0 and the value restored, so a second restore is
    // skipped.
    if (getKind() != 1)
        return;
    setKind(0);
    value = savedValue_;
    setOldValue(value);
}

double VellFader::valuePerPixel(const CButtonState& buttons) const
{
    // With a range of 1, 57 pixels move the value by 0.25, with Shift by 0.0625.
    return (getMax() - getMin()) / ((buttons & kShift) ? kFineDragSpan : kDragSpan);
}

void VellFader::endEdit()
{
    // Runs first, so listeners hear the end with the kind and the setting still in place.
    CSlider::endEdit();
    if (getKind() != 0) {
        value = savedValue_;
        setOldValue(value);
        setKind(0);
        invalid();
    }
    // The next wheel turn with Alt then differs from this and opens a new amount edit.
    dragButtons_ = 0;
}

void VellFader::draw(CDrawContext* context)
{
    // The handle shows the fader's own value while the value holds a modulation setting.
    const bool swapped = getKind() != 0;
    if (swapped)
        std::swap(value, savedValue_);
    CSlider::draw(context);
    if (swapped)
        std::swap(value, savedValue_);
}

CMouseEventResult VellFader::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton)
        return kMouseEventNotImplemented;
    finishWheelEditing();
    if (isEditing())
        endEdit();
    const int32_t modifiers = modifiersOf(buttons);
    if (modifiers == (kControl | kAlt)) {
        // The page toggles the slot's bypass; the handle stays.
        savedValue_ = value;
        sendAsKind(3);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (modDisplayMode_ == 1) {
        if (modifiers == (kShift | kAlt) && modAmount_ != 0.f) {
            savedValue_ = value;
            modBipolar_ = !modBipolar_;
            value = modBipolar_ ? 1.f : 0.f;
            setOldValue(value);
            // The end of the edit brings the fader's own value back.
            sendAsKind(2);
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        if (modifiers & kAlt)
            startAmountEdit();
    }
    dragStartPoint_ = lastMousePoint_ = where;
    dragPosition_ = value;
    valuePerPixel_ = valuePerPixel(buttons);
    dragButtons_ = buttons;
    if (auto* listener = getVellListener())
        listener->showTooltip(this);
    beginEdit();
    // The point equals lastMousePoint_, so this moves nothing and only returns the handled result.
    return onMouseMoved(where, buttons);
}

CMouseEventResult VellFader::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton || !isEditing() || where == lastMousePoint_)
        return kMouseEventHandled;
    lastMousePoint_ = where;
    double delta = (dragStartPoint_.y - where.y) + (where.x - dragStartPoint_.x);
    if (buttons != dragButtons_) {
        const bool alt = (static_cast<int32_t>(buttons) & kAlt) != 0;
        if (modDisplayMode_ == 1 && ((alt && getKind() == 0) || (!alt && getKind() == 1))) {
            // Alt was pressed or let go during the drag: the old setting's edit must close before
            // the value field changes its meaning.
            endEdit();
            alt ? startAmountEdit() : stopAmountEdit();
            dragPosition_ = value;
            dragStartPoint_ = where;
            if (auto* listener = getVellListener())
                listener->showTooltip(this);
            beginEdit();
            delta = 0.;
        }
        // Re-anchored to the new speed, so the value does not jump.
        const double newValuePerPixel = valuePerPixel(buttons);
        // 57 pixels at 1/228 gave 0.25; with Shift they would give 0.0625, so the start position
        // gains 0.1875 and the sum stays.
        dragPosition_ += static_cast<float>((valuePerPixel_ - newValuePerPixel) * delta);
        valuePerPixel_ = newValuePerPixel;
        dragButtons_ = buttons;
    }
    const float before = value;
    // Computed from the start of the drag and not from the last value, so a pointer pulled past
    // the end must come back before the value moves again.
    value = std::clamp(static_cast<float>(dragPosition_ + valuePerPixel_ * delta), getMin(), getMax());
    if (value != before)
        valueChanged();
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult VellFader::onMouseUp(CPoint&, const CButtonState&)
{
    return onMouseCancel();
}

CMouseEventResult VellFader::onMouseCancel()
{
    // A release or cancel leaves a wheel edit open; that one ends when the wheel rests.
    if (!isEditing() || isWheelEditing())
        return kMouseEventNotHandled;
    endEdit();
    return kMouseEventHandled;
}

void VellFader::onMouseWheelEvent(MouseWheelEvent& event)
{
    if (!std::isfinite(event.deltaY))
        return;
    const CButtonState buttons = buttonStateFromEvent(event) & (kShift | kControl | kAlt);
    // Only Alt decides which setting is edited, so a change of Shift alone keeps the edit open and
    // just alters the step.
    if (buttons != dragButtons_ && ((buttons ^ dragButtons_) & kAlt)) {
        finishWheelEditing();
        if (isEditing())
            endEdit();
        if (modDisplayMode_ == 1)
            (buttons & kAlt) ? startAmountEdit() : stopAmountEdit();
    }
    dragButtons_ = buttons;
    onMouseWheelEditing(this);
    const float before = value;
    const double step = getWheelInc() * event.deltaY * ((buttons & kShift) ? 0.1 : 1.);
    setValueNormalized(static_cast<float>(std::clamp(getValueNormalized() + step, 0., 1.)));
    if (value != before)
        valueChanged();
    invalid();
    event.consumed = true;
}
