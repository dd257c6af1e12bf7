/*
 * Turns presses on a trigger keyboard into changes of the active arp clip parameter and feeds clip
 * state back to the keys. A press arrives in valueChanged(), which maps the held key to a slot and
 * then sets the parameter or asks the sender for a retrigger. In the other direction
 * onParameterChanged() handles shape changes, while update() offers each message to slots_ before
 * the base class. The keyboard pointer is null until verifyView() registers the view, so shape
 * changes before that go no further than the base class.
 */
#include "source/GUI/Keyboards/ArpKeysController.h"

#include "sdk/gui/frame/CFrame.h"
#include "source/Controller/Clips/ControllerClips.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/Messages/DSPMessageSender.h"
#include "source/GUI/Keyboards/KeyboardParams.h"
#include "source/GUI/Keyboards/PianoKeyboards.h"

using namespace vgui;
namespace kp = keyboard_params;

namespace {

std::array<ControllerClipBase*, TriggerKeySlots::kNumSlots> arpClipsOf(NorvaController* norva)
{
    // Value-initialised, so without a controller every slot is a null pointer.
    std::array<ControllerClipBase*, TriggerKeySlots::kNumSlots> clips{};
    if (norva)
        for (int32_t slot = 0; slot < TriggerKeySlots::kNumSlots; ++slot)
            clips[size_t(slot)] = norva->arpClipBank().clip(slot);
    return clips;
}

// A shape other than kShapePattern counts as content even when the clip holds no events; a clip of
// another type is judged by its events alone.
bool patternHasContent(const ControllerClipBase& clip)
{
    const auto* arp = dynamic_cast<const ControllerArpClip*>(&clip);
    return clipHoldsEvents(clip) || (arp && arp->getShape() != ControllerArpClip::kShapePattern);
}

}  // namespace

ArpKeysController::ArpKeysController(IController* parent, INorvaController* controller,
                                     const UIDescription* description, IRunLoopService* runLoop)
    : KeyboardController(parent, controller, description, runLoop),
      slots_(std::make_unique<TriggerKeySlots>(this, arpClipsOf(norva_), patternHasContent))
{
    for (int32_t slot = 0; slot < kp::kNumSlots; ++slot)
        listenForParamChanges(nullptr, kFirstShapeID + 1000 * static_cast<vst3::ParamID>(slot), true);
}

ArpKeysController::~ArpKeysController()
{
    // reset() nulls the pointer before it deletes the object, so an update() arriving during that
    // deletion takes the base class path.
    slots_.reset();
}

CView* ArpKeysController::verifyView(CView* view, const UIAttributes& attributes,
                                     const UIDescription* description)
{
    if (registerView(view, triggerKeyboard_))
        slots_->showAll(*triggerKeyboard_);
    return NorvaSubController::verifyView(view, attributes, description);
}

void ArpKeysController::valueChanged(CControl* control)
{
    if (control == triggerKeyboard_ && triggerKeyboard_->getHeldKey() != -1) {
        // Keys count from the keyboard's base note: with base 36, held key 38 is slot 2. Keys
        // outside the slots are ignored.
        const int32_t slot = triggerKeyboard_->getHeldKey() - triggerKeyboard_->getBaseNote();
        if (slot >= 0 && slot < kp::kNumSlots) {
            CFrame* frame = triggerKeyboard_->getFrame();
            const bool shift = frame && (frame->getCurrentMouseButtons().getModifierState() & kShift) != 0;
            if (static_cast<int32_t>(kp::plainOf(*controller_, kp::kActiveArpClipID)) == slot && shift) {
                if (sender_)
                    sender_->sendRetriggerActiveArpClip();
            } else {
                kp::setPlainAsGesture(*controller_, kp::kActiveArpClipID, slot);
            }
        }
    }
    NorvaSubController::valueChanged(control);
}

void ArpKeysController::onParameterChanged(int32_t tag, double normalized, vst3::Parameter* parameter)
{
    const vst3::ParamID id = parameter ? parameter->getInfo().id : static_cast<vst3::ParamID>(tag);
    const vst3::ParamID lastShapeID = kFirstShapeID + 1000 * (kp::kNumSlots - 1);
    // Shape ids lie 1000 apart: 113001000 is slot 1, while 113001001 leaves a remainder and is
    // passed over. The lower bound comes first because the subtraction is unsigned.
    if (triggerKeyboard_ && slots_ && id >= kFirstShapeID && id <= lastShapeID &&
        (id - kFirstShapeID) % 1000 == 0) {
        const auto slot = static_cast<int32_t>((id - kFirstShapeID) / 1000);
        triggerKeyboard_->setClipHasContent(slot, slots_->hasContent(slot));
    }
    KeyboardController::onParameterChanged(tag, normalized, parameter);
}

void ArpKeysController::update(vst3::FUnknown* changedUnknown, vst3::int32 message)
{
    if (!slots_ || !slots_->update(triggerKeyboard_, changedUnknown, message))
        KeyboardController::update(changedUnknown, message);
}

void ArpKeysController::animate()
{
    TriggerKeySlots::showBeatPosition(triggerKeyboard_, *controller_);
    KeyboardController::animate();
}
