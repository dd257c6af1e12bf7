/*
 * Runs the sub oscillator's page on top of OscTypeController, which handles whatever is not
 * special here. Edits pass through a filter that drops those of the initial phase control while
 * contiguous phase is on. createView supplies the shape buttons with this controller as their
 * listener, and each button picks its picture from its click value and its selected state.
 */
#include "source/GUI/Osc/SubOscController.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/uidesc/UIAttributes.h"

#include <cmath>

using namespace vgui;

SubOscShapeRadioButton::SubOscShapeRadioButton(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellRadioButton(size, listener, tag)
{}

CPoint SubOscShapeRadioButton::cellOffset() const
{
    const auto shape = static_cast<int32_t>(getClickValue());
    // Shapes run left to right, then down. Shape 3 lies at x = 36, y = 34, and at y = 135 when
    // selected.
    CPoint offset((shape % 2) * kCellWidth, (shape / 2) * kCellHeight);
    if (getValue() == getClickValue())
        offset.y += kSelectedOffset;
    return offset;
}

void SubOscShapeRadioButton::draw(CDrawContext* context)
{
    CBitmap* bitmap = getBackground();
    if (!getMouseEnabled() && getDisabledBackground())
        bitmap = getDisabledBackground();
    if (bitmap && context)
        bitmap->draw(context, getViewSize(), cellOffset(), 1.f);
    setDirty(false);
}

SubOscController::SubOscController(IController* parent, INorvaController* controller, int32_t slot,
                                   const UIDescription* description, IRunLoopService* runLoop)
    : OscTypeController(parent, controller, kOsc_Sub, "SubOsc", slot, description, runLoop)
{}

bool SubOscController::isInertPhaseControl(CControl* control)
{
    // The three edit callbacks share this test, so a whole gesture is dropped rather than just its
    // value changes, and no begin is left without its end. The contiguous parameter is read afresh
    // on each call.
    return control && control->getTag() == kInitialPhaseTag && getParamPlainValue(kContiguousPhaseTag) == 1.0;
}

void SubOscController::valueChanged(CControl* control)
{
    if (!isInertPhaseControl(control))
        OscTypeController::valueChanged(control);
}

void SubOscController::controlBeginEdit(CControl* control)
{
    if (!isInertPhaseControl(control))
        OscTypeController::controlBeginEdit(control);
}

void SubOscController::controlEndEdit(CControl* control)
{
    if (!isInertPhaseControl(control))
        OscTypeController::controlEndEdit(control);
}

CView* SubOscController::createView(const UIAttributes& attributes, const UIDescription* description)
{
    const std::string* name = attributes.getAttributeValue("custom-view-name");
    if (name && *name == "SubOscShapeRadioButton")
        return new SubOscShapeRadioButton(CRect(), this, -1);
    return OscTypeController::createView(attributes, description);
}

COptionMenu* SubOscController::createContextMenu(CView* view, const CPoint& where,
                                                 const CButtonState& buttons)
{
    COptionMenu* menu = OscTypeController::createContextMenu(view, where, buttons);
    auto* control = dynamic_cast<CControl*>(view);
    if (!menu || !control || control->getTag() != kInitialPhaseTag)
        return menu;
    addToggleMenuItem(menu, "Contiguous", kContiguousPhaseTag, 1, nullptr);
    vst3::Parameter* contiguous = parameterForTag(kContiguousPhaseTag);
    // "Wrap Phase" is offered while contiguous phase is off or its parameter is not found. The
    // separator's index moves from 2 to 3 to make room for the extra entry.
    if (!contiguous || contiguous->getNormalized() < 0.5) {
        addToggleMenuItem(menu, "Wrap Phase", kWrapPhaseTag, 2, nullptr);
        menu->addSeparator(3);
    } else {
        menu->addSeparator(2);
    }
    return menu;
}

std::string SubOscController::getParamHintText(CControl* control)
{
    if (auto* button = dynamic_cast<SubOscShapeRadioButton*>(control)) {
        vst3::Parameter* shape = parameterForTag(kShapeTag);
        if (!shape)
            return {};
        // The text is made from the button's own click value, not the parameter's current value,
        // so hovering over an unselected button names the shape it would choose.
        return getParamStringByValueUtf8(shape->getInfo().id, shape->toNormalized(button->getClickValue()),
                                         getEditController());
    }
    return OscTypeController::getParamHintText(control);
}
