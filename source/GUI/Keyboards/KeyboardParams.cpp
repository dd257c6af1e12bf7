/*
 * Looks each parameter up by ID on every call and converts between its normalized and plain
 * values. A lookup that finds nothing yields 0 or no action, so callers need no existence check.
 * Recording builds on the same reads: the selected clip picks the slot, and the slot picks the
 * play position sent with the value.
 */
#include "source/GUI/Keyboards/KeyboardParams.h"

#include "source/Core/Messages/DSPMessageSender.h"
#include "source/DSP/NorvaDSP.h"

#include <algorithm>
#include <cmath>

namespace keyboard_params {

double normalizedOf(INorvaController& controller, vst3::ParamID id)
{
    vst3::Parameter* parameter = controller.getParameterObject(id);
    return parameter ? parameter->getNormalized() : 0.0;
}

double plainOf(INorvaController& controller, vst3::ParamID id)
{
    vst3::Parameter* parameter = controller.getParameterObject(id);
    return parameter ? parameter->toPlain(parameter->getNormalized()) : 0.0;
}

double toNormalized(INorvaController& controller, vst3::ParamID id, double plain)
{
    vst3::Parameter* parameter = controller.getParameterObject(id);
    return parameter ? parameter->toNormalized(plain) : 0.0;
}

int32_t recordedSlot(INorvaController& controller)
{
    // The cast drops the fraction before the clamp, so 11.7 gives slot 11 and 14.0 also ends at
    // 11. A missing parameter gives slot 0.
    return std::clamp(static_cast<int32_t>(plainOf(controller, kSelectedClipID)), 0, kNumSlots - 1);
}

void sendRecordEvent(INorvaController& controller, const DSPMessageSender* sender, int32_t lane, double value)
{
    if (!sender)
        return;
    const int32_t slot = recordedSlot(controller);
    const NorvaDSPSharedData* shared = controller.getDSPSharedData();
    // Without shared data or its position array the event is sent at position 0 instead of being
    // dropped.
    const double position = shared && shared->clipSlotPositions
                                ? shared->clipSlotPositions[slot].load(std::memory_order_relaxed)
                                : 0.0;
    sender->sendClipPlayerRecordEvent(slot, lane, position, value);
}

}  // namespace keyboard_params

namespace keyboard_params {

void setPlainAsGesture(INorvaController& controller, vst3::ParamID id, double plain)
{
    vst3::Parameter* parameter = controller.getParameterObject(id);
    if (!parameter)
        return;
    controller.beginEdit(id);
    controller.setParamAndPerformEdit(id, parameter->toNormalized(plain));
    controller.endEdit(id);
}

}  // namespace keyboard_params
