/*
 * Runs the delay page: a filter graph, the mode menu, two time displays and linked left and right
 * controls. Graph work is delegated to graph_, which is offered views, edits, parameter changes
 * and refreshes alongside the base class. Beat sync decides whether the time displays move in
 * steps, and linking extends an edit of one side's time or offset to its partner. Overrides here
 * do their own part and also call the base class.
 */
#include "source/GUI/FX/FXDelayController.h"

#include "source/GUI/FX/DelayDisplay.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <cmath>

using namespace vgui;

FXDelayController::FXDelayController(IController* parent, INorvaController* controller, int32_t moduleId,
                                     const UIDescription* description, IRunLoopService* runLoop)
    : FXModuleSubController(parent, controller, "FXDelay", moduleId, kParamLevelOut, 1, kNone, kNone, kNone,
                            description, runLoop),
      graph_(kParamFreq, kParamBW, kUIParamShowFFT)
{
    graph_.start(*this);
    // Mode and beat sync changes drive the menu text and the time displays in onParameterChanged,
    // so the page listens for both even if no control on it is bound to them.
    for (const int32_t tag : {kParamBeatSync, kParamMode})
        listenForParamChanges(nullptr, static_cast<uint32_t>(tag), false);
}

CView* FXDelayController::verifyView(CView* view, const UIAttributes& attributes,
                                     const UIDescription* description)
{
    auto* control = dynamic_cast<CControl*>(view);
    // Views that are no controls get kNone, so they match none of the tags below.
    const int32_t tag = control ? control->getTag() : kNone;
    if (graph_.bind(*this, view))
        return FXModuleSubController::verifyView(view, attributes, description);
    if (tag == kParamMode && registerView(view, modeMenu_)) {
        modeMenu_->setDisplayText(getParamValueText(kParamMode));
    } else if (tag == kParamTimeL && registerView(view, timeLeftDisplay_)) {
        // Both branches update both displays, whichever is bound first; the one still missing is
        // skipped as null.
        updateTimeDisplays();
    } else if (tag == kParamTimeR && registerView(view, timeRightDisplay_)) {
        updateTimeDisplays();
    }
    return FXModuleSubController::verifyView(view, attributes, description);
}

void FXDelayController::updateTimeDisplays()
{
    vst3::Parameter* beatSync = parameterForTag(kParamBeatSync);
    // Step range 0 stands for free, unsynced time. A missing beat sync parameter counts as off.
    const int32_t steps = beatSync && beatSync->getNormalized() >= 0.5 ? kSyncedTimeSteps : 0;
    for (BitmapTextParamDisp* display : {timeLeftDisplay_, timeRightDisplay_})
        if (display && display->getStepRange() != steps) {
            display->setStepRange(steps);
            display->invalid();
        }
}

int32_t FXDelayController::linkedPartner(int32_t tag)
{
    // The mapping is symmetric, so either side of a pair leads to the other. Every other tag has
    // no partner.
    switch (tag) {
    case kParamTimeL:
        return kParamTimeR;
    case kParamTimeR:
        return kParamTimeL;
    case kParamOffsetL:
        return kParamOffsetR;
    case kParamOffsetR:
        return kParamOffsetL;
    default:
        return kNone;
    }
}

void FXDelayController::editPartner(CControl* control, bool begin)
{
    const int32_t partner = control ? linkedPartner(control->getTag()) : kNone;
    // With linking on, starting an edit of the left time also starts one of the right time, and
    // the same holds for ending it. Begin and end calls must stay paired for the partner as for
    // the control itself.
    if (partner == kNone || getParamPlainValue(kParamLink) == 0.)
        return;
    const vst3::ParamID id = getParamIdForTag(partner);
    if (begin)
        controller_->beginEdit(id);
    else
        controller_->endEdit(id);
}

void FXDelayController::valueChanged(CControl* control)
{
    if (graph_.isGraph(control)) {
        graph_.valueChanged(*this);
    } else if (control && control->getTag() == kUIParamRockerSwitch) {
        stepParameter(kParamMode, control->getValue(), true);
    } else if (control && control->getTag() == kParamLink && control->getValue() != 0.f) {
        const vst3::ParamID timeR = getParamIdForTag(kParamTimeR);
        const vst3::ParamID offsetR = getParamIdForTag(kParamOffsetR);
        vst3::Parameter* timeL = parameterForTag(kParamTimeL);
        vst3::Parameter* offsetL = parameterForTag(kParamOffsetL);
        // Both edits are opened before either value is set and closed after both are, so each
        // change lies within its own begin and end. The ids are looked up once and reused for
        // closing.
        controller_->beginEdit(timeR);
        controller_->beginEdit(offsetR);
        setParamNormalized(kParamTimeR, timeL ? timeL->getNormalized() : 0.);
        setParamNormalized(kParamOffsetR, offsetL ? offsetL->getNormalized() : 0.);
        controller_->endEdit(timeR);
        controller_->endEdit(offsetR);
    }
    FXModuleSubController::valueChanged(control);
}

void FXDelayController::controlBeginEdit(CControl* control)
{
    if (graph_.isGraph(control))
        graph_.beginEdit(*this);
    // The partner's edit opens before the base class opens the control's own; controlEndEdit keeps
    // the same order.
    editPartner(control, true);
    FXModuleSubController::controlBeginEdit(control);
}

void FXDelayController::controlEndEdit(CControl* control)
{
    if (graph_.isGraph(control))
        graph_.endEdit(*this);
    editPartner(control, false);
    FXModuleSubController::controlEndEdit(control);
}

void FXDelayController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    // The graph is told of each change, whatever the tag, and sorts out itself which ones concern
    // it.
    graph_.parameterChanged(tag, normalized);
    if (tag == kParamMode && modeMenu_) {
        modeMenu_->setDisplayText(getParamValueText(kParamMode));
    } else if (tag == kParamBeatSync) {
        updateTimeDisplays();
    }
    FXModuleSubController::onParameterChanged(tag, normalized, parameter);
}

void FXDelayController::animate()
{
    FXModuleSubController::animate();
    graph_.animate(*this);
}

void FXDelayController::onOptionMenuPrePopup(COptionMenu* menu)
{
    if (modeMenu_ && menu == modeMenu_) {
        // The entries are rebuilt on each opening, so the check mark follows the current mode and
        // old entries do not pile up.
        menu->removeAllEntry();
        menu->setStyle(menu->getStyle() | kCheckStyle);
        const vst3::ParamID id = getParamIdForTag(kParamMode);
        const auto current = static_cast<int32_t>(getParamPlainValue(kParamMode));
        // Each entry holds a counted reference, so the controller stays alive for as long as a
        // menu item could still call it.
        auto self = vst3::IPtr<FXDelayController>::share(this);
        for (int32_t mode = 0; mode < kNumModes; ++mode) {
            // The text is looked up by normalized value, half a unit per mode: mode 1 is asked for
            // at 0.5 and mode 2 at 1. The entry's action sets the plain mode number instead.
            auto* item = new LambdaMenuItem(getParamStringByValueUtf8(id, mode * 0.5, getEditController()),
                                            [self, id, mode] {
                                                // The change is wrapped in its own begin and end
                                                // because a menu choice has no drag around it to
                                                // supply them.
                                                self->controller_->beginEdit(id);
                                                self->setParamPlainValue(kParamMode, mode);
                                                self->controller_->endEdit(id);
                                            });
            item->setChecked(current == mode);
            menu->addEntry(item);
        }
        menu->addSeparator();
        addToggleMenuItem(menu, "High Quality", kParamHQ, -1, nullptr);
    }
    FXModuleSubController::onOptionMenuPrePopup(menu);
}
