/*
 * Turns pointer drags into knob values and values into film strip frames. The linear drag is a
 * helper that remembers the press and sets the control's value as the pointer moves; the knob
 * around it opens the edit, tells a change and closes the edit on release. The film strip knobs
 * either use that helper or pass the press to the toolkit, and a flag set at the press keeps later
 * moves and the release on the same path. A press meets the default-value check first, so a reset
 * does not also begin a drag.
 */
#include "source/GUI/Views/VellKnob.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/events/Events.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

// --- Linear drag ---------------------------------------------------------------------------------

double LinearKnobDrag::rangeFor(const CButtonState& buttons, float zoomFactor)
{
    return kRange * ((buttons & kShift) ? zoomFactor : 1.f);
}

// Must run before move(), which measures from the press point and the value kept here.
void LinearKnobDrag::begin(const CControl& control, const CPoint& where, const CButtonState& buttons,
                           float zoomFactor)
{
    firstPoint_ = where;
    lastPoint_ = where;
    entryValue_ = control.getValue();
    coefficient_ = control.getRange() / rangeFor(buttons, zoomFactor);
    oldButtons_ = buttons;
}

bool LinearKnobDrag::move(CControl& control, const CPoint& where, const CButtonState& buttons,
                          float zoomFactor)
{
    if (where == lastPoint_)
        return false;
    lastPoint_ = where;
    // Up and right both count: 10 pixels up and 5 to the right make 15.
    const double diff = (firstPoint_.y - where.y) + (where.x - firstPoint_.x);
    if (buttons != oldButtons_) {
        // The value at this point stays; the travel from here on goes at the new speed.
        const double coefficient = control.getRange() / rangeFor(buttons, zoomFactor);
        // With a travel of 50 pixels and a change from 0.005 to 0.001 per pixel the entry value
        // gains 0.2; the same pixels at the new speed add 0.05, together the 0.25 they gave
        // before.
        entryValue_ += static_cast<float>(diff * (coefficient_ - coefficient));
        coefficient_ = coefficient;
        oldButtons_ = buttons;
    }
    const float before = control.getValue();
    control.setValue(static_cast<float>(entryValue_ + diff * coefficient_));
    // Brings the value back into its range before the comparison, so a drag beyond the end reports
    // no change.
    control.bounceValue();
    return control.getValue() != before;
}

// --- VellKnob ------------------------------------------------------------------------------------

VellKnob::VellKnob(const CRect& size, IVellControlListener* listener, int32_t tag)
    : CKnob(size, subControllerOf(listener), tag, nullptr, nullptr), VellControlBase(this, listener)
{}

void VellKnob::onMouseDownEvent(MouseDownEvent& event)
{
    if (!checkDefaultValueClick(event))
        CKnob::onMouseDownEvent(event);
}

CMouseEventResult VellKnob::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton)
        return kMouseEventNotHandled;
    finishWheelEditing();
    drag_.begin(*this, where, buttons, getZoomFactor());
    beginEdit();
    return onMouseMoved(where, buttons);
}

CMouseEventResult VellKnob::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton || !isEditing())
        return kMouseEventNotHandled;
    if (drag_.move(*this, where, buttons, getZoomFactor())) {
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

// --- VellAnimKnob --------------------------------------------------------------------------------

VellAnimKnob::VellAnimKnob(const CRect& size, IVellControlListener* listener, int32_t tag, bool linear)
    : CAnimKnob(size, subControllerOf(listener), tag, nullptr), VellControlBase(this, listener),
      linear_(linear)
{}

CCoord VellAnimKnob::stripOffset() const
{
    const CBitmap* bitmap = getDrawBackground();
    const CCoord h = getHeightOfOneImage(bitmap);
    const int32_t n = getImageCount(bitmap);
    double v = getValueNormalized();
    if (getInverseBitmap())
        v = 1. - v;
    // A height under 1 would make the remainder below divide by zero.
    if (v < 0. || std::floor(h) <= 0.)
        return 0.;
    // Five frames of 40 at 0.7: 0.7 × 40 × 4 is 112, and dropping the remainder of 32 gives 80,
    // the top of the third frame. The last frame, at 160, appears only at 1.
    CCoord y = std::floor(v * h * (n - 1));
    return y - std::fmod(y, std::floor(h));
}

void VellAnimKnob::draw(CDrawContext* context)
{
    if (auto* bitmap = getDrawBackground())
        bitmap->draw(context, getViewSize(), CPoint(0., stripOffset()));
    setDirty(false);
}

void VellAnimKnob::onMouseDownEvent(MouseDownEvent& event)
{
    if (!checkDefaultValueClick(event))
        CAnimKnob::onMouseDownEvent(event);
}

CMouseEventResult VellAnimKnob::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton)
        return kMouseEventNotHandled;
    if (!linear_) {
        // Cleared before the call, so moves and the release of this press go to the toolkit's
        // handling.
        linearDrag_ = false;
        const CMouseEventResult result = CAnimKnob::onMouseDown(where, buttons);
        if (result == kMouseEventHandled)
            if (auto* listener = getVellListener())
                listener->showTooltip(this);
        return result;
    }
    finishWheelEditing();
    drag_.begin(*this, where, buttons, getZoomFactor());
    linearDrag_ = true;
    if (auto* listener = getVellListener())
        listener->showTooltip(this);
    beginEdit();
    return onMouseMoved(where, buttons);
}

CMouseEventResult VellAnimKnob::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!linearDrag_)
        return CAnimKnob::onMouseMoved(where, buttons);
    if (buttons.getButtonState() != kLButton || !isEditing())
        return kMouseEventNotHandled;
    if (drag_.move(*this, where, buttons, getZoomFactor())) {
        valueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult VellAnimKnob::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    if (!linearDrag_)
        return CAnimKnob::onMouseUp(where, buttons);
    linearDrag_ = false;
    if (isEditing())
        endEdit();
    return kMouseEventHandled;
}

// --- Fractional film strip -----------------------------------------------------------------------

CFracAnimKnob::CFracAnimKnob(const CRect& size, IVellControlListener* listener, int32_t tag, bool linear)
    : VellAnimKnob(size, listener, tag, linear)
{
    setNumSubPixmaps(kFrames);
    invalid();
    // The base was built without a bitmap, so this call leaves the frame count at kFrames.
    setHeightOfOneImage(kFrameHeight);
}

void CFracAnimKnob::setHeightOfOneImage(CCoord height)
{
    VellAnimKnob::setHeightOfOneImage(height);
    const CBitmap* bitmap = getDrawBackground();
    // A bitmap 1350 high with frames of 100 gives 13; the rest at the bottom is ignored. A height
    // of 0 or less keeps the old count and avoids a division by zero.
    if (bitmap && height > 0.)
        setNumSubPixmaps(static_cast<int32_t>(bitmap->getHeight() / height));
}

int32_t CFracAnimKnob::frameIndex() const
{
    const float value = getValue();
    const int32_t frames = getNumSubPixmaps();
    // Written as a negation so that NaN, for which >= is false, also shows the first frame.
    if (!(value >= 0.f) || getHeightOfOneImage() <= 0. || frames <= 0)
        return 0;
    // The value is 0 to 1; a larger one still shows the last frame.
    return static_cast<int32_t>(std::floor((frames - 1) * std::min(value, 1.f)));
}

void CFracAnimKnob::draw(CDrawContext* context)
{
    if (auto* bitmap = getDrawBackground())
        bitmap->draw(context, getViewSize(), CPoint(0., frameIndex() * getHeightOfOneImage()));
    setDirty(false);
}

CMouseEventResult CFracAnimKnob::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() == kLButton)
        if (auto* listener = getVellListener())
            listener->showTooltip(this);
    return VellAnimKnob::onMouseDown(where, buttons);
}

// --- Pitch bender --------------------------------------------------------------------------------

PitchBender::PitchBender(const CRect& size, IVellControlListener* listener, int32_t tag)
    : CFracAnimKnob(size, listener, tag, true)
{
    setViewFlag(kViewFlagAllowPopText, false);
    setInsetValue(0.);
}

CMouseEventResult PitchBender::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    // The return to the middle is told before the base class ends the edit, so a bend at 0.8
    // closes at 0.5 within the same edit. Exactly Shift+Alt at the release leaves the bend where
    // it is.
    if (isEditing() && buttons.getModifierState() != (kShift | kAlt) && value != 0.5f) {
        value = 0.5f;
        invalid();
        valueChanged();
    }
    return CFracAnimKnob::onMouseUp(where, buttons);
}
