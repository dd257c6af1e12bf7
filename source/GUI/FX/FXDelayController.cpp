#include "source/GUI/FX/FXDelayController.h"

#include "source/GUI/FX/DelayDisplay.h"
#include "source/GUI/FX/FXScopeSpectrum.h"
#include "source/GUI/Views/BitmapTextParamDisp.h"
#include "source/GUI/Views/TextControls.h"
#include "source/GUI/Views/VellOptionMenu.h"

#include <cmath>

using namespace vgui;

FXDelayController::FXDelayController(IController* parent, INorvaController* controller, int32_t moduleId,
                                     const UIDescription* description, IRunLoopService* runLoop)
    : FXModuleSubController(parent, controller, "FXDelay", moduleId, kParamLevelOut, 1, kNone, kNone, kNone,
                            description, runLoop)
{
    showFFT_ = getParamPlainValue(kUIParamShowFFT) != 0.;
    for (const int32_t tag : {kParamFreq, kParamBW, kParamBeatSync, kParamMode})
        listenForParamChanges(nullptr, static_cast<uint32_t>(tag), false);
}

CView* FXDelayController::verifyView(CView* view, const UIAttributes& attributes,
                                     const UIDescription* description)
{
    auto* control = dynamic_cast<CControl*>(view);
    const int32_t tag = control ? control->getTag() : kNone;
    if (registerView(view, filterGraph_)) {
        filterGraph_->showSpectrum = showFFT_;
        for (const int32_t shown : {kParamFreq, kParamBW})
            if (vst3::Parameter* parameter = parameterForTag(shown))
                onParameterChanged(shown, parameter->getNormalized(), parameter);
    } else if (tag == kParamMode && registerView(view, modeMenu_)) {
        modeMenu_->setDisplayText(getParamValueText(kParamMode));
    } else if (tag == kParamTimeL && registerView(view, timeLeftDisplay_)) {
        updateTimeDisplays();
    } else if (tag == kParamTimeR && registerView(view, timeRightDisplay_)) {
        updateTimeDisplays();
    }
    return FXModuleSubController::verifyView(view, attributes, description);
}

void FXDelayController::updateTimeDisplays()
{
    vst3::Parameter* beatSync = parameterForTag(kParamBeatSync);
    const int32_t steps = beatSync && beatSync->getNormalized() >= 0.5 ? kSyncedTimeSteps : 0;
    for (BitmapTextParamDisp* display : {timeLeftDisplay_, timeRightDisplay_})
        if (display && display->getStepRange() != steps) {
            display->setStepRange(steps);
            display->invalid();
        }
}

int32_t FXDelayController::linkedPartner(int32_t tag)
{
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
    if (filterGraph_ && control == filterGraph_) {
        setParamNormalized(kParamFreq, filterGraph_->frequency);
        setParamNormalized(kParamBW, filterGraph_->bandwidth);
    } else if (control && control->getTag() == kUIParamRockerSwitch) {
        stepParameter(kParamMode, control->getValue(), true);
    } else if (control && control->getTag() == kParamLink && control->getValue() != 0.f) {
        const vst3::ParamID timeR = getParamIdForTag(kParamTimeR);
        const vst3::ParamID offsetR = getParamIdForTag(kParamOffsetR);
        vst3::Parameter* timeL = parameterForTag(kParamTimeL);
        vst3::Parameter* offsetL = parameterForTag(kParamOffsetL);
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
    if (filterGraph_ && control == filterGraph_) {
        controller_->beginEdit(getParamIdForTag(kParamFreq));
        controller_->beginEdit(getParamIdForTag(kParamBW));
    }
    editPartner(control, true);
    FXModuleSubController::controlBeginEdit(control);
}

void FXDelayController::controlEndEdit(CControl* control)
{
    if (filterGraph_ && control == filterGraph_) {
        controller_->endEdit(getParamIdForTag(kParamFreq));
        controller_->endEdit(getParamIdForTag(kParamBW));
    }
    editPartner(control, false);
    FXModuleSubController::controlEndEdit(control);
}

void FXDelayController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    if (filterGraph_ && (tag == kParamFreq || tag == kParamBW)) {
        float& value = tag == kParamFreq ? filterGraph_->frequency : filterGraph_->bandwidth;
        if (value != static_cast<float>(normalized)) {
            value = static_cast<float>(normalized);
            filterGraph_->invalid();
        }
    } else if (tag == kParamMode && modeMenu_) {
        modeMenu_->setDisplayText(getParamValueText(kParamMode));
    } else if (tag == kParamBeatSync) {
        updateTimeDisplays();
    }
    FXModuleSubController::onParameterChanged(tag, normalized, parameter);
}

void FXDelayController::animate()
{
    FXModuleSubController::animate();
    if (!filterGraph_)
        return;
    for (const int32_t tag : {kParamFreq, kParamBW}) {
        float& value = tag == kParamFreq ? filterGraph_->frequency : filterGraph_->bandwidth;
        const auto modulated = static_cast<float>(getModulatedValue(tag));
        if (value != modulated) {
            value = modulated;
            filterGraph_->invalid();
        }
    }
    if (filterGraph_->showSpectrum != showFFT_) {
        showFFT_ = filterGraph_->showSpectrum;
        setParamPlainValue(kUIParamShowFFT, showFFT_ ? 1. : 0.);
    }
    if (showFFT_ && analyseFXScope(controller_->getDSPSharedData(), getBus(), getPosition(), spectrumHistory_,
                                   filterGraph_->spectra))
        filterGraph_->invalid();
}

void FXDelayController::onOptionMenuPrePopup(COptionMenu* menu)
{
    if (modeMenu_ && menu == modeMenu_) {
        menu->removeAllEntry();
        menu->setStyle(menu->getStyle() | kCheckStyle);
        const vst3::ParamID id = getParamIdForTag(kParamMode);
        const auto current = static_cast<int32_t>(getParamPlainValue(kParamMode));
        auto self = vst3::IPtr<FXDelayController>::share(this);
        for (int32_t mode = 0; mode < kNumModes; ++mode) {
            auto* item = new LambdaMenuItem(getParamStringByValueUtf8(id, mode * 0.5, getEditController()),
                                            [self, id, mode] {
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
