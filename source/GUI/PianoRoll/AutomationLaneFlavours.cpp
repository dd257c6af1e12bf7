#include "source/GUI/PianoRoll/AutomationLaneFlavours.h"

#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/NorvaController.h"
#include "source/GUI/PianoRoll/AttributeLane.h"
#include "source/GUI/PianoRoll/AutomationLane.h"
#include "source/GUI/PianoRoll/AutomationLaneRuler.h"
#include "source/GUI/PianoRoll/ExpressionLane.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

// --- clip player ----------------------------------------------------------------------------------

ClipPlayerAutomationLaneController::ClipPlayerAutomationLaneController(IController* parent,
                                                                       INorvaController* controller,
                                                                       const UIDescription* description,
                                                                       IRunLoopService* runLoop)
    : PianoRollControllerBase(parent, controller, description, runLoop, clipPlayerConfig(controller))
{
    startListening();
    for (const int32_t role : {PianoRollConfig::kRecord, PianoRollConfig::kShowMacroAutomation})
        if (roleParameter(role))
            listenForParamChanges(nullptr, uint32_t(config().paramIds[size_t(role)]), true);
    if (controller_ && controller_->getParameterObject(kShowMacrosId))
        listenForParamChanges(nullptr, kShowMacrosId, true);
    if (auto* norva = norvaController()) {
        recordingClip_ = &norva->recordingClip();
        recordingClip_->addDependent(this);
    }
}

ClipPlayerAutomationLaneController::~ClipPlayerAutomationLaneController()
{
    if (recordingClip_)
        recordingClip_->removeDependent(this);
}

CView* ClipPlayerAutomationLaneController::verifyView(CView* view, const UIAttributes& attributes,
                                                      const UIDescription* description)
{
    auto* result = AutomationLaneController::verifyView(view, attributes, description);
    if (dynamic_cast<AutomationLane*>(view))
        applyRecordSwitch();
    return result;
}

void ClipPlayerAutomationLaneController::applyRecordSwitch()
{
    const bool on = roleValue(PianoRollConfig::kRecord) == 1.0;
    for (auto* lane : getAutomationLanes())
        if (lane->showRecording != on) {
            lane->showRecording = on;
            lane->invalid();
        }
}

void ClipPlayerAutomationLaneController::onParameterChanged(int32_t tag, double normalized,
                                                            vst3::Parameter* parameter)
{
    if (tag == config().paramIds[PianoRollConfig::kRecord])
        applyRecordSwitch();
    AutomationLaneController::onParameterChanged(tag, normalized, parameter);
}

void ClipPlayerAutomationLaneController::update(vst3::FUnknown* changedUnknown, vst3::int32 message)
{
    if (recordingClip_ && changedUnknown == static_cast<vst3::FUnknown*>(recordingClip_)) {
        if (message == vst3::IDependent::kWillDestroy) {
            recordingClip_->removeDependent(this);
            recordingClip_ = nullptr;
            return;
        }
        redrawLanes(false, true, true);
        return;
    }
    AutomationLaneController::update(changedUnknown, message);
}

// --- arpeggiator ----------------------------------------------------------------------------------

ArpAutomationLaneController::ArpAutomationLaneController(IController* parent, INorvaController* controller,
                                                         const UIDescription* description,
                                                         IRunLoopService* runLoop)
    : PianoRollControllerBase(parent, controller, description, runLoop, arpConfig(controller))
{
    startListening();
    for (int32_t slot = 0; slot < PianoRollConfig::kNumClips; ++slot)
        for (int32_t n = kFirstBipolarMacroFlag; n <= kLastBipolarMacroFlag; ++n)
            if (controller_ && controller_->getParameterObject(slotParamId(slot, n)))
                listenForParamChanges(nullptr, slotParamId(slot, n), true);
}

void ArpAutomationLaneController::onParameterChanged(int32_t tag, double normalized,
                                                     vst3::Parameter* parameter)
{
    const int32_t offset = tag - 113000000;
    const int32_t slot = offset / 1000;
    const int32_t n = offset % 1000;
    if (offset >= 0 && slot < PianoRollConfig::kNumClips && n >= kFirstBipolarMacroFlag &&
        n <= kLastBipolarMacroFlag) {
        redrawLanes(false, true, false);
        if (auto* ruler = getRuler())
            ruler->invalid();
    }
    AutomationLaneController::onParameterChanged(tag, normalized, parameter);
}

double ArpAutomationLaneController::getAttributeDisplayValue(int32_t attribute, double value)
{
    switch (std::clamp(attribute, 0, kNumNoteAttributes - 1)) {
    case 0:
        return 200.0 * value;
    case 3:
        return std::ceil(4.0 * value);
    case 5:
        return std::trunc(24.0 * value - 12.0);
    case 7:
        return AutomationLaneController::getAttributeDisplayValue(attribute, value);
    default:
        return 100.0 * value;
    }
}

std::string ArpAutomationLaneController::getLaneName(const Lane& lane)
{
    if (lane.kind == ControllerClipBase::LaneKind::Attribute && lane.index == 3)
        return "Oct Rand";
    return AutomationLaneController::getLaneName(lane);
}

std::string ArpAutomationLaneController::valueText(const Lane& lane, double value)
{
    if (lane.kind == ControllerClipBase::LaneKind::Attribute && lane.index == 0) {
        const double v = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
        return std::to_string(int32_t(std::round(200.0 * v))) + "%";
    }
    return AutomationLaneController::valueText(lane, value);
}
