/*
 * Runs a keyboard whose keys launch clips, and mirrors clip and recording state on it. A press
 * goes from valueChanged() to trigger(), which splits on the clip's slot mode: mode 0 sends start
 * and stop events to the DSP, other modes move the span clip parameter. Changes come back through
 * onParameterChanged() for parameters and update() for what slots_ handles. The span clip choice
 * is held twice, in the parameter and in the context's sticky value, and both are written together
 * here.
 */
#include "source/GUI/Keyboards/ClipPlayerKeysController.h"

#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/ControllerContext.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/Core/Messages/MessageRecords.h"
#include "source/GUI/Keyboards/KeyboardParams.h"
#include "source/GUI/Keyboards/PianoKeyboards.h"

#include <algorithm>
#include <cmath>
#include <span>

using namespace vgui;
namespace kp = keyboard_params;

namespace {

// Slot parameters lie 1000 apart, so slot 2 has id 111002006. onParameterChanged() inverts this
// formula and must change with it.
vst3::ParamID spanModeID(int32_t slot)
{
    return 111000006 + 1000 * static_cast<vst3::ParamID>(slot);
}

std::array<ControllerClipBase*, TriggerKeySlots::kNumSlots> midiClipsOf(NorvaController* norva)
{
    std::array<ControllerClipBase*, TriggerKeySlots::kNumSlots> clips{};
    if (norva)
        for (int32_t slot = 0; slot < TriggerKeySlots::kNumSlots; ++slot)
            clips[size_t(slot)] = norva->midiClipBank().clip(slot);
    return clips;
}

}  // namespace

ClipPlayerKeysController::ClipPlayerKeysController(IController* parent, INorvaController* controller,
                                                   const UIDescription* description, IRunLoopService* runLoop)
    : NorvaSubController(parent, controller, description, runLoop),
      slots_(std::make_unique<TriggerKeySlots>(
          this, midiClipsOf(norva_), [](const ControllerClipBase& clip) { return clipHoldsEvents(clip); }))
{
    // These registrations can report current values at once, while keyboard_ is still null.
    // following_ is set last so that a slot mode of 0 reported here doesn't wipe the stored span
    // clip.
    for (int32_t slot = 0; slot < kp::kNumSlots; ++slot)
        listenForParamChanges(nullptr, spanModeID(slot), true);
    listenForParamChanges(nullptr, kp::kSpanClipID, true);
    listenForParamChanges(nullptr, kp::kRecordID, true);
    following_ = true;
}

ClipPlayerKeysController::~ClipPlayerKeysController()
{
    // Leaves slots_ null while the helper is being deleted, which the null test in update() relies
    // on.
    slots_.reset();
}

int32_t ClipPlayerKeysController::recordingSlot()
{
    return kp::normalizedOf(*controller_, kp::kRecordID) > 0.0
               ? static_cast<int32_t>(kp::plainOf(*controller_, kp::kSelectedClipID))
               : -1;
}

CView* ClipPlayerKeysController::verifyView(CView* view, const UIAttributes& attributes,
                                            const UIDescription* description)
{
    if (registerView(view, keyboard_)) {
        // Parameter changes that came before the view existed were not shown, so its whole state
        // is loaded here.
        slots_->showAll(*keyboard_);
        for (int32_t slot = 0; slot < kp::kNumSlots; ++slot)
            if (const ControllerClipBase* clip = slots_->clip(slot))
                keyboard_->setClipSlotKind(slot, clip->getClipSlotMode());
        keyboard_->setSpanClip(static_cast<int32_t>(kp::plainOf(*controller_, kp::kSpanClipID)));
        keyboard_->setThreeRowImage(true);
        keyboard_->setRecordingClip(recordingSlot());
    }
    return NorvaSubController::verifyView(view, attributes, description);
}

void ClipPlayerKeysController::valueChanged(CControl* control)
{
    if (control == keyboard_ && keyboard_->getHeldKey() != -1)
        trigger(keyboard_->getHeldKey() - keyboard_->getBaseNote());
    NorvaSubController::valueChanged(control);
}

void ClipPlayerKeysController::trigger(int32_t slot)
{
    // There is no range check on the slot here; a slot that yields no clip is ignored.
    ControllerClipBase* clip = slots_->clip(slot);
    if (!clip)
        return;
    CFrame* frame = keyboard_->getFrame();
    const bool shift = frame && (frame->getCurrentMouseButtons().getModifierState() & kShift) != 0;
    const bool recording = kp::normalizedOf(*controller_, kp::kRecordID) > 0.0;
    if (clip->getClipSlotMode() == 0) {
        // Without Shift, a clip with a non-zero play state is stopped. If it is the selected clip
        // during recording, the record parameter is cleared instead and no stop event is sent.
        if (!shift && clip->playState() != 0) {
            // With Shift, or with play state 0, the press is a start, refused only when recording
            // and the mono trigger parameter are both on.
            if (recording && slot == static_cast<int32_t>(kp::plainOf(*controller_, kp::kSelectedClipID)))
                NorvaSubController::setParamNormalized(static_cast<int32_t>(kp::kRecordID), 0.0);
            else
                sendClipEvent(slot, false);
        } else if (!(recording && kp::normalizedOf(*controller_, kp::kMonoClipTriggerID) != 0.0)) {
            sendClipEvent(slot, true);
        }
        return;
    }
    // A reference into the shared context, so the assignment below updates the context itself.
    int32_t& sticky = context_->stickySpanKeyboardClip;
    // Pressing the current span clip's key clears it, even during recording. Choosing one is
    // blocked while recording, and Shift on the current one sets it again instead of clearing it.
    if (!shift && static_cast<int32_t>(kp::plainOf(*controller_, kp::kSpanClipID)) == slot) {
        clearSpanClip();
    } else if (!recording) {
        kp::setPlainAsGesture(*controller_, kp::kSpanClipID, slot);
        sticky = slot;
    }
}

void ClipPlayerKeysController::clearSpanClip()
{
    kp::setPlainAsGesture(*controller_, kp::kSpanClipID, -1);
    context_->stickySpanKeyboardClip = -1;
}

void ClipPlayerKeysController::sendClipEvent(int32_t slot, bool start)
{
    if (!sender_)
        return;
    ClipEvent event;
    event.slot = slot;
    if (start) {
        const float value = std::clamp(keyboard_->getValue(), 0.f, 1.f);
        // Maps 0..1 to the steps 1/127 to 127/127: 0 gives 1/127, 0.25 gives floor(31.5) + 1 = 32,
        // so 32/127, and 1 gives 1. A start therefore never carries velocity 0.
        event.velocity = static_cast<float>((std::floor(value * 126.0) + 1.0) / 127.0);
        CFrame* frame = keyboard_->getFrame();
        event.flag = frame && (frame->getCurrentMouseButtons().getModifierState() & kAlt) != 0 ? 1 : 0;
    } else {
        event.flag2 = 1;
    }
    sender_->sendClipEvent(std::as_bytes(std::span<const ClipEvent, 1>(&event, 1)));
}

void ClipPlayerKeysController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    const vst3::ParamID id = parameter ? parameter->getInfo().id : static_cast<vst3::ParamID>(tag);
    // Only ids a whole multiple of 1000 above slot 0's id are slot modes; the range test keeps the
    // unsigned subtraction from wrapping.
    if (id >= spanModeID(0) && id <= spanModeID(kp::kNumSlots - 1) && (id - spanModeID(0)) % 1000 == 0) {
        const auto slot = static_cast<int32_t>((id - spanModeID(0)) / 1000);
        // A slot that falls back to mode 0 can't remain the span clip, so the choice is dropped in
        // both places.
        if (following_ && normalized == 0.0 &&
            static_cast<int32_t>(kp::plainOf(*controller_, kp::kSpanClipID)) == slot)
            clearSpanClip();
        // Adding 0.5 before the cast rounds to the nearest mode, so 1.6 becomes 2; the clamp keeps
        // the result in 0..3.
        if (keyboard_ && parameter)
            keyboard_->setClipSlotKind(
                slot, std::clamp(static_cast<int32_t>(parameter->toPlain(normalized) + 0.5), 0, 3));
    } else if (id == kp::kSpanClipID && keyboard_ && parameter) {
        keyboard_->setSpanClip(static_cast<int32_t>(parameter->toPlain(normalized)));
    } else if (id == kp::kRecordID && keyboard_) {
        keyboard_->setRecordingClip(recordingSlot());
    }
    NorvaSubController::onParameterChanged(tag, normalized, parameter);
}

void ClipPlayerKeysController::update(vst3::FUnknown* changedUnknown, vst3::int32 message)
{
    // The base class sees only messages that slots_ did not take.
    if (!slots_ || !slots_->update(keyboard_, changedUnknown, message))
        NorvaSubController::update(changedUnknown, message);
}

void ClipPlayerKeysController::animate()
{
    TriggerKeySlots::showBeatPosition(keyboard_, *controller_);
    NorvaSubController::animate();
}
