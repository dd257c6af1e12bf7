#include "source/GUI/Views/VellKnob.h"

#include "sdk/gui/events/Events.h"

using namespace vgui;

VellKnob::VellKnob(const CRect& size, IVellControlListener* listener, int32_t tag)
    : CKnob(size, subControllerOf(listener), tag, nullptr, nullptr), VellControlBase(this, listener)
{}

void VellKnob::onMouseDownEvent(MouseDownEvent& event)
{
    if (!checkDefaultValueClick(event))
        CKnob::onMouseDownEvent(event);
}

double VellKnob::rangeFor(const CButtonState& buttons) const
{
    return kLinearRange * ((buttons & kShift) ? getZoomFactor() : 1.f);
}

CMouseEventResult VellKnob::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton)
        return kMouseEventNotHandled;
    finishWheelEditing();
    drag_.firstPoint = where;
    drag_.lastPoint = where;
    drag_.entryValue = getValue();
    drag_.coefficient = getRange() / rangeFor(buttons);
    drag_.oldButtons = buttons;
    beginEdit();
    return onMouseMoved(where, buttons);
}

CMouseEventResult VellKnob::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton || !isEditing())
        return kMouseEventNotHandled;
    if (where == drag_.lastPoint)
        return kMouseEventHandled;
    drag_.lastPoint = where;
    const double diff = (drag_.firstPoint.y - where.y) + (where.x - drag_.firstPoint.x);
    if (buttons != drag_.oldButtons) {
        // The value at this point stays; the travel from here on goes at the new speed.
        const double coefficient = getRange() / rangeFor(buttons);
        drag_.entryValue += static_cast<float>(diff * (drag_.coefficient - coefficient));
        drag_.coefficient = coefficient;
        drag_.oldButtons = buttons;
    }
    const float before = getValue();
    setValue(static_cast<float>(drag_.entryValue + diff * drag_.coefficient));
    bounceValue();
    if (getValue() != before) {
        valueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult VellKnob::onMouseUp(CPoint&, const CButtonState&)
{
    if (!isEditing())
        return kMouseEventNotHandled;
    endEdit();
    return kMouseEventHandled;
}

CMouseEventResult VellKnob::onMouseCancel()
{
    if (isEditing())
        endEdit();
    return kMouseEventHandled;
}
