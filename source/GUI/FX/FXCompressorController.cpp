/*
 * Connects the compressor page's views to its parameters and to the processor's shared meter
 * record. Views arrive through verifyView, which stores them and replays current parameter values,
 * so a view bound late still starts in the right state. From then on onParameterChanged keeps the
 * meter's parameter copy and the multiband-dependent views current, while animate polls the record
 * for levels. Edits go the other way: the meter is a single control standing for many parameters,
 * so the edit callbacks ask it which parameter is meant. Any of the three views may be absent, and
 * uses of them are guarded for that.
 */
#include "source/GUI/FX/FXCompressorController.h"

#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/uidesc/UIAttributes.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/FX/CompMeter.h"
#include "source/GUI/FX/FXModuleFactory.h"
#include "source/GUI/Views/VellControl.h"
#include "source/GUI/Views/VellControlBase.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

FXCompressorController::FXCompressorController(IController* parent, INorvaController* controller,
                                               int32_t moduleId, const UIDescription* description,
                                               IRunLoopService* runLoop)
    : FXModuleSubController(parent, controller, fxModuleKind(kFXComp)->typeName, moduleId,
                            fxModuleKind(kFXComp)->level, fxModuleKind(kFXComp)->wet, kNone, kNone, kNone,
                            description, runLoop)
{
    // Meter parameter indices double as parameter tags, running from 0 to kParamCount - 1. Tags
    // without a parameter are skipped.
    for (int32_t tag = 0; tag < CompMeter::kParamCount; ++tag)
        if (parameterForTag(tag))
            listenForParamChanges(nullptr, uint32_t(tag), false);
}

CView* FXCompressorController::verifyView(CView* view, const UIAttributes& attributes,
                                          const UIDescription* description)
{
    const std::string* name = attributes.getAttributeValue("custom-view-name");
    if (name && *name == "multiband_blackout")
        registerView(view, multibandBlackout_);
    // A newly bound meter has seen no parameter changes yet, so each existing parameter is
    // replayed through onParameterChanged to fill its copy.
    if (registerView(view, compMeter_)) {
        for (int32_t tag = 0; tag < CompMeter::kParamCount; ++tag)
            if (vst3::Parameter* parameter = parameterForTag(tag))
                onParameterChanged(tag, parameter->getNormalized(), parameter);
    } else if (auto* control = dynamic_cast<CControl*>(view);
               control && control->getTag() == VellComp::kParamRatioBelow) {
        registerView(view, ratioBelowControl_);
        // Hidden first, then shown by the multiband replay below if the mode calls for it. Without
        // a multiband parameter it stays hidden.
        control->setVisible(false);
    }
    CView* verified = FXModuleSubController::verifyView(view, attributes, description);
    // Runs after the base class has handled the view, so the visibility chosen from the multiband
    // parameter is the last one applied here.
    if (view == static_cast<CView*>(multibandBlackout_) || view == static_cast<CView*>(ratioBelowControl_))
        if (vst3::Parameter* multiband = parameterForTag(VellComp::kParamMultiband))
            onParameterChanged(VellComp::kParamMultiband, multiband->getNormalized(), multiband);
    return verified;
}

bool FXCompressorController::isMeterEdit(CControl* control) const
{
    // A negative edit parameter means the meter has no parameter under edit. Its callbacks then
    // take the base class path like those of an ordinary control.
    return control && control == static_cast<CControl*>(compMeter_) && compMeter_->getEditParam() >= 0;
}

void FXCompressorController::valueChanged(CControl* control)
{
    // The cover is only shown or hidden by this page. Its value stands for no parameter, so the
    // change stops here.
    if (control && control == static_cast<CControl*>(multibandBlackout_))
        return;
    if (isMeterEdit(control)) {
        // The meter's own value is the gain reduction drawn by animate, so the edited value has to
        // come from getEditValue. The early return keeps the base class from handling the
        // reduction as a parameter value.
        setParamNormalized(compMeter_->getEditParam(), compMeter_->getEditValue());
        markBusCustomised();
        return;
    }
    FXModuleSubController::valueChanged(control);
}

void FXCompressorController::controlBeginEdit(CControl* control)
{
    // The begin and end calls both look up the parameter through getEditParam, so the meter must
    // report the same one from the start to the end of a drag for the pair to match.
    if (isMeterEdit(control))
        controller_->beginEdit(getParamIdForTag(compMeter_->getEditParam()));
    else
        FXModuleSubController::controlBeginEdit(control);
}

void FXCompressorController::controlEndEdit(CControl* control)
{
    if (isMeterEdit(control))
        controller_->endEdit(getParamIdForTag(compMeter_->getEditParam()));
    else
        FXModuleSubController::controlEndEdit(control);
}

void FXCompressorController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    // The comparison is made in float, the precision the meter stores, so a change too small to
    // alter the stored value causes no redraw. The bounds check keeps tags outside the meter's
    // array from indexing it.
    if (compMeter_ && tag >= 0 && tag < CompMeter::kParamCount &&
        compMeter_->params[size_t(tag)] != float(normalized)) {
        compMeter_->params[size_t(tag)] = float(normalized);
        compMeter_->invalid();
    }
    if (tag == VellComp::kParamMultiband) {
        if (compMeter_)
            compMeter_->multiband = normalized >= 0.5;
        // The cover and the below-ratio control switch on exactly 0 against anything else, and are
        // opposites: at 0 the cover shows and the control hides, at 1 the reverse.
        if (multibandBlackout_)
            multibandBlackout_->setVisible(normalized == 0.);
        if (ratioBelowControl_)
            ratioBelowControl_->setVisible(normalized != 0.);
    }
    FXModuleSubController::onParameterChanged(tag, normalized, parameter);
}

bool FXCompressorController::onDrop(CView* view, DragEventData data)
{
    if (!view || view != static_cast<CView*>(compMeter_))
        return FXModuleSubController::onDrop(view, data);
    const int32_t source = getDraggedModSource(data.drag);
    // -1 stands for no modulation source in the drag, or no parameter under the drop point. Either
    // way the base class decides.
    if (source == -1 || compMeter_->getDropParam() == -1)
        return FXModuleSubController::onDrop(view, data);
    assignModSourceToTag(source, getParamIdForTag(compMeter_->getDropParam()));
    showModSourceTab(data);
    return true;
}

float FXCompressorController::meterDb(float level)
{
    // A level of 1 gives 0 dB and 0.5 about -6 dB; the sign is dropped. Zero gives minus infinity,
    // which the finite check turns into kSilentDb, as it does NaN.
    const float db = 20.f * std::log10(std::fabs(level));
    return std::isfinite(db) ? db : CompMeter::kSilentDb;
}

void FXCompressorController::animate()
{
    FXModuleSubController::animate();
    if (!compMeter_)
        return;
    const NorvaDSPSharedData* shared = controller_->getDSPSharedData();
    const auto bus = size_t(getBus());
    const auto position = size_t(getPosition());
    // Bus and position index nested containers, so both are checked before the lookup. The slot
    // itself may also hold a null pointer.
    if (!shared || bus >= shared->rackMeters.size() || position >= shared->rackMeters[bus].size())
        return;
    // The record is read as at least 11 floats: 0 is the clip report, 1 feeds the gain reduction,
    // 2 to 4 are bar levels, 5 to 7 thresholds and 8 to 10 marker levels, three bands each. The
    // writer must keep this layout.
    const auto* r = static_cast<const float*>(shared->rackMeters[bus][position]);
    if (!r)
        return;
    const bool enabled = getParamPlainValue(kEnableTag) != 0.;
    for (size_t i = 0; i < 3; ++i) {
        compMeter_->barLevels[i] = enabled ? meterDb(r[2 + i]) : CompMeter::kSilentDb;
        compMeter_->markerLevels[i] = enabled ? meterDb(r[8 + i]) : CompMeter::kSilentDb;
        compMeter_->thresholds[i] = std::isfinite(r[5 + i]) ? r[5 + i] : 0.f;
    }
    compMeter_->invalid();
    // The square root turns r[1] into an amplitude factor: 0.25 gives 1 - 0.5 = 0.5, 1 gives 0,
    // and 4 gives -1, the floor for anything larger. Negative input counts as 0, while a disabled
    // module or non-finite input shows no reduction.
    const float reduction =
        enabled && std::isfinite(r[1]) ? std::max(1.f - std::sqrt(std::max(r[1], 0.f)), -1.f) : 0.f;
    const float value = std::clamp(reduction, compMeter_->getMin(), compMeter_->getMax());
    if (value != compMeter_->getValue()) {
        compMeter_->setValue(value);
        compMeter_->invalid();
    }
    // The reset is sent on each refresh that still finds the flag set, and the flash goes out on
    // the first refresh that reads 0.
    if (r[0] != 0.f) {
        compMeter_->clipFlash = 1;
        if (sender_)
            sender_->sendResetCompClip(getModuleId());
    } else {
        compMeter_->clipFlash = 0;
    }
}

COptionMenu* FXCompressorController::createContextMenu(CView* view, const CPoint& where,
                                                       const CButtonState& buttons)
{
    COptionMenu* menu = FXModuleSubController::createContextMenu(view, where, buttons);
    auto* control = dynamic_cast<CControl*>(view);
    // Without a base menu there is nothing to extend, and a view that is no control has no tag to
    // choose entries by.
    if (!menu || !control)
        return menu;
    if (control->getTag() == VellComp::kParamRatio)
        addToggleMenuItem(menu, "Limiter Latency Comp.", VellComp::kParamLimiterLatencyComp, 1, nullptr);
    // Offered only in multiband mode, as last stored in the meter by onParameterChanged, so it
    // also needs a bound meter.
    if (control->getTag() == VellComp::kParamWet && compMeter_ && compMeter_->multiband)
        addToggleMenuItem(menu, "Compensated Wet/Dry", VellComp::kParamCompensatedWetDry, 1, nullptr);
    return menu;
}
