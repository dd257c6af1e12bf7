/*
 * Joins toolkit controls to the mixin the editor's controls share, and adds the drawing, wheel and
 * range rules they need. The constructors hand the mixin the listener and the toolkit that
 * listener's page controller, except for the parameter display, which gives the toolkit no
 * listener. Wheel turns and typed values pass through the toolkit's setters, and redrawing or
 * telling follows only when the value really changed.
 */
#include "source/GUI/Views/VellControl.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/events/Events.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

void drawBackgroundFrame(CControl& control, CDrawContext* context, CCoord offsetY)
{
    if (auto* bitmap = control.getDrawBackground())
        bitmap->draw(context, control.getViewSize(), CPoint(0., offsetY), 1.f);
    control.setDirty(false);
}

VellControl::VellControl(const CRect& size, IVellControlListener* listener, int32_t tag)
    : CControl(size, subControllerOf(listener), tag), VellControlBase(this, listener)
{}

VellKickButton::VellKickButton(const CRect& size, IVellControlListener* listener, int32_t tag,
                               CBitmap* background)
    : CKickButton(size, subControllerOf(listener), tag, background), VellControlBase(this, listener)
{}

VellOnOffButton::VellOnOffButton(const CRect& size, IVellControlListener* listener, int32_t tag)
    : COnOffButton(size, subControllerOf(listener), tag, nullptr), VellControlBase(this, listener)
{}

void VellOnOffButton::draw(CDrawContext* context)
{
    const CBitmap* bitmap = getDrawBackground();
    // A bitmap 80 high holds two images of 40: a value of 0.5 or more gives offset 40, a lower one
    // 0.
    const bool lower = getValueNormalized() >= 0.5f;
    drawBackgroundFrame(*this, context, bitmap && lower ? bitmap->getHeight() / 2. : 0.);
}

VellParamDisplay::VellParamDisplay(const CRect& size, IVellControlListener* listener)
    : CParamDisplay(size, nullptr), VellControlBase(this, listener)
{}

bool VellParamDisplay::takesWheel(const MouseWheelEvent& event) const
{
    return getMouseEnabled() && std::isfinite(event.deltaY) && event.deltaY != 0. && getWheelInc() != 0.f;
}

void VellParamDisplay::turnWheel(MouseWheelEvent& event, stepped_value::WheelSteps& wheel, int32_t steps,
                                 int32_t positionsPerNotch, const std::vector<bool>& excluded)
{
    if (!takesWheel(event))
        return;
    // Opened before the value moves, so that the change told below falls inside an edit.
    onMouseWheelEditing(this);
    const bool shift = event.modifiers.has(ModifierKey::Shift);
    const float before = value;
    if (const auto turned = wheel.apply(getValueNormalized(), event.deltaY, shift, getWheelInc(), steps,
                                        positionsPerNotch, excluded))
        setValueNormalized(*turned);
    if (value != before) {
        invalid();
        valueChanged();
    }
    // Consumed even when the value stayed, for instance at the end of its range.
    event.consumed = true;
}

VellTextEdit::VellTextEdit(const CRect& size, IVellControlListener* listener, int32_t tag)
    : CTextEdit(size, subControllerOf(listener), tag), VellControlBase(this, listener)
{}

void VellTextEdit::setValue(float value)
{
    // The clamp below would let such a value through, since its comparisons with NaN are false.
    if (std::isnan(value))
        return;
    const float before = getValue();
    CTextEdit::setValue(std::min(std::max(value, getMin()), getMax()));
    if (getValue() != before)
        setDirty();
}
