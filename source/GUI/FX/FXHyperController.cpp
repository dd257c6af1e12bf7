/*
 * Two effect pages that add a little to the common module page. One holds on to the dimension
 * stage's knob and changes the parameter tag it carries when an editor switch changes; the other
 * adds a toggle to one knob's context menu. Both read their type name, level and wet indices from
 * the effect table and pass each overridden call on to the base.
 */
#include "source/GUI/FX/FXHyperController.h"

#include "sdk/gui/controls/CControl.h"
#include "sdk/gui/controls/COptionMenu.h"
#include "source/DSP/Effects/FXType.h"
#include "source/GUI/FX/FXModuleFactory.h"

using namespace vgui;

FXHyperController::FXHyperController(IController* parent, INorvaController* controller, int32_t moduleId,
                                     const UIDescription* description, IRunLoopService* runLoop)
    : FXModuleSubController(parent, controller, fxModuleKind(kFXHyperD)->typeName, moduleId,
                            fxModuleKind(kFXHyperD)->level, fxModuleKind(kFXHyperD)->wet, kNone, kNone, kNone,
                            description, runLoop)
{
    // Without the switch's parameter no listener is added, and the knob keeps the tag its layout
    // gave it.
    if (parameterForTag(kUIParamMixOrGainDimE))
        listenForParamChanges(nullptr, uint32_t(kUIParamMixOrGainDimE), false);
}

CView* FXHyperController::verifyView(CView* view, const UIAttributes& attributes,
                                     const UIDescription* description)
{
    auto* control = dynamic_cast<CControl*>(view);
    // Either tag identifies the knob, since onParameterChanged later moves it between 8 and 9.
    if (control && (control->getTag() == kParamDimEWet || control->getTag() == kParamDimELevelOut))
        registerView(view, dimensionMixOrGainControl_);
    return FXModuleSubController::verifyView(view, attributes, description);
}

void FXHyperController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    // Zero puts the knob on the wet mix (tag 8), any other value on the output level (tag 9).
    if (tag == kUIParamMixOrGainDimE && dimensionMixOrGainControl_)
        dimensionMixOrGainControl_->setTag(normalized != 0. ? kParamDimELevelOut : kParamDimEWet);
    FXModuleSubController::onParameterChanged(tag, normalized, parameter);
}

FXBodeController::FXBodeController(IController* parent, INorvaController* controller, int32_t moduleId,
                                   const UIDescription* description, IRunLoopService* runLoop)
    : FXModuleSubController(parent, controller, fxModuleKind(kFXBode)->typeName, moduleId,
                            fxModuleKind(kFXBode)->level, fxModuleKind(kFXBode)->wet, kNone, kNone, kNone,
                            description, runLoop)
{}

COptionMenu* FXBodeController::createContextMenu(CView* view, const CPoint& where,
                                                 const CButtonState& buttons)
{
    COptionMenu* menu = FXModuleSubController::createContextMenu(view, where, buttons);
    auto* control = dynamic_cast<CControl*>(view);
    // The base may return no menu, so the toggle needs both a menu and the shift knob.
    if (menu && control && control->getTag() == kParamShift)
        addToggleMenuItem(menu, "Retrig", kParamRetrig, 1, nullptr);
    return menu;
}
