#include "source/GUI/Views/VellSwitches.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/events/Events.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

// --- Radio button --------------------------------------------------------------------------------

VellRadioButton::VellRadioButton(const CRect& size, IVellControlListener* listener, int32_t tag)
    : COnOffButton(size, subControllerOf(listener), tag, nullptr), VellControlBase(this, listener)
{}

bool VellRadioButton::isSelected() const
{
    return std::fabs(getValue() - clickValue_) < kTolerance;
}

void VellRadioButton::draw(CDrawContext* context)
{
    if (auto* bitmap = getDrawBackground())
        bitmap->draw(context, getViewSize(), CPoint(0., isSelected() ? bitmap->getHeight() * 0.5 : 0.));
    setDirty(false);
}

void VellRadioButton::onMouseDownEvent(MouseDownEvent& event)
{
    if (!checkDefaultValueClick(event))
        COnOffButton::onMouseDownEvent(event);
}

CMouseEventResult VellRadioButton::onMouseDown(CPoint&, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    const bool selected = isSelected();
    if (selected && toggleValue_ == -1.f)
        return kMouseEventNotHandled;
    beginEdit();
    setValue(selected ? toggleValue_ : clickValue_);
    valueChanged();
    endEdit();
    invalid();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// --- Film-strip switches -------------------------------------------------------------------------

VellVerticalSwitch::VellVerticalSwitch(const CRect& size, IVellControlListener* listener, int32_t tag)
    : CVerticalSwitch(size, subControllerOf(listener), tag, nullptr), VellControlBase(this, listener)
{}

void VellVerticalSwitch::onMouseDownEvent(MouseDownEvent& event)
{
    if (!checkDefaultValueClick(event))
        CVerticalSwitch::onMouseDownEvent(event);
}

CMouseEventResult VellVerticalSwitch::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (buttons.isLeftButton())
        if (auto* listener = getVellListener())
            listener->showTooltip(this);
    return CVerticalSwitch::onMouseDown(where, buttons);
}

VellHorizontalSwitch::VellHorizontalSwitch(const CRect& size, IVellControlListener* listener, int32_t tag)
    : CHorizontalSwitch(size, subControllerOf(listener), tag, nullptr), VellControlBase(this, listener)
{}

void VellHorizontalSwitch::onMouseDownEvent(MouseDownEvent& event)
{
    if (!checkDefaultValueClick(event))
        CHorizontalSwitch::onMouseDownEvent(event);
}

// --- Rocker --------------------------------------------------------------------------------------

VellRockerSwitch::VellRockerSwitch(const CRect& size, IVellControlListener* listener, int32_t tag)
    : CRockerSwitch(size, subControllerOf(listener), tag, nullptr, kHorizontal),
      VellControlBase(this, listener)
{
    setViewFlag(kViewFlagNoDefaultReset, true);
}

VellRockerSwitch::~VellRockerSwitch()
{
    if (returnTimer_)
        returnTimer_->stop();
}

void VellRockerSwitch::setValue(float value)
{
    const float before = getValue();
    CRockerSwitch::setValue(std::clamp(value, getMin(), getMax()));
    if (getValue() != before)
        setDirty();
}

void VellRockerSwitch::onMouseWheelEvent(MouseWheelEvent& event)
{
    if (getWheelInc() == 0.f || event.deltaY == 0.)
        return;
    setValue(event.deltaY > 0. ? getMin() : getMax());
    if (isDirty()) {
        invalid();
        if (!isEditing())
            beginEdit();
        valueChanged();
    }
    if (auto* runLoop = getRunLoop()) {
        if (returnTimer_) {
            returnTimer_->stop();
            returnTimer_->setFireTime(kWheelReturnMs);
            returnTimer_->start();
        } else {
            returnTimer_ = makeOwned<CVSTGUITimer>(
                runLoop, [this](CVSTGUITimer*) { springBack(); }, kWheelReturnMs);
        }
    }
    event.consumed = true;
}

void VellRockerSwitch::springBack()
{
    if (returnTimer_)
        returnTimer_->stop();
    const float before = getValue();
    setValue((getMin() + getMax()) / 2.f);
    if (getValue() != before) {
        valueChanged();
        invalid();
    }
    if (isEditing())
        endEdit();
}

bool VellRockerSwitch::removed(CView* parent)
{
    // A wheel edit still open ends with the rocker at rest.
    if (returnTimer_ && returnTimer_->isRunning())
        springBack();
    return CRockerSwitch::removed(parent);
}
