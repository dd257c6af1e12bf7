/*
 * Links up to twelve clips to the keys of a ClipTriggerKeyboard. Construction subscribes the
 * observer to the clips, showAll sets the keys' first state, and the observer hands later clip
 * changes to update, which finds the slot and refreshes its key. Clips and observer are held as
 * plain pointers, so the observer must outlive this object.
 */
#include "source/GUI/Keyboards/TriggerKeySlots.h"

#include "source/Controller/Clips/ControllerClipBase.h"
#include "source/Controller/INorvaController.h"
#include "source/DSP/NorvaDSP.h"
#include "source/GUI/Keyboards/PianoKeyboards.h"

#include <algorithm>

TriggerKeySlots::TriggerKeySlots(vst3::IDependent* observer,
                                 const std::array<ControllerClipBase*, kNumSlots>& clips,
                                 ContentTest hasContent)
    : observer_(observer), clips_(clips), hasContent_(std::move(hasContent))
{
    for (ControllerClipBase* clip : clips_)
        if (clip)
            clip->addDependent(observer_);
}

TriggerKeySlots::~TriggerKeySlots()
{
    for (ControllerClipBase* clip : clips_)
        if (clip)
            clip->removeDependent(observer_);
}

ControllerClipBase* TriggerKeySlots::clip(int32_t slot) const
{
    return slot >= 0 && slot < kNumSlots ? clips_[size_t(slot)] : nullptr;
}

bool TriggerKeySlots::hasContent(int32_t slot) const
{
    const ControllerClipBase* c = clip(slot);
    return c && hasContent_(*c);
}

void TriggerKeySlots::showAll(ClipTriggerKeyboard& keyboard) const
{
    for (int32_t slot = 0; slot < kNumSlots; ++slot)
        if (const ControllerClipBase* c = clip(slot)) {
            keyboard.setClipSlotInfo(slot, c->playState(), c->spanPlayState());
            keyboard.setClipHasContent(slot, hasContent_(*c));
        }
}

bool TriggerKeySlots::update(ClipTriggerKeyboard* keyboard, vst3::FUnknown* changed, vst3::int32 message)
{
    // Both sides are compared as FUnknown pointers, since that base may have another address than
    // the clip itself. Emptied slots are skipped, so a null object matches none.
    const auto found = std::find_if(clips_.begin(), clips_.end(), [changed](ControllerClipBase* c) {
        return c && static_cast<vst3::FUnknown*>(c) == changed;
    });
    if (found == clips_.end())
        return false;
    const auto slot = static_cast<int32_t>(found - clips_.begin());
    ControllerClipBase* c = *found;
    // Emptying the slot keeps the destructor and later calls from touching a clip that is gone.
    if (message == kClipGoing) {
        c->removeDependent(observer_);
        *found = nullptr;
    } else if (keyboard && message == kPlayStateChanged) {
        keyboard->setClipSlotInfo(slot, c->playState(), c->spanPlayState());
    } else if (keyboard && (message == kNotesChanged || message == kAutomationChanged)) {
        keyboard->setClipHasContent(slot, hasContent_(*c));
    }
    // True even without a keyboard or for a message not handled here, because the object was one
    // of the clips.
    return true;
}

void TriggerKeySlots::showBeatPosition(ClipTriggerKeyboard* keyboard, INorvaController& controller)
{
    const NorvaDSPSharedData* shared = controller.getDSPSharedData();
    // A relaxed load is enough: the position is a single value for display, and no other data is
    // read on the strength of it.
    if (keyboard && shared && shared->beatPosition)
        keyboard->setPlayheadPosition(shared->beatPosition->load(std::memory_order_relaxed));
}

bool clipHoldsEvents(const MidiClip& clip)
{
    if (!clip.timeline.empty())
        return true;
    // A lane pointer may be null, which counts as an empty lane.
    return std::any_of(clip.lanes.begin(), clip.lanes.end(),
                       [](const auto& lane) { return lane && !lane->empty(); });
}
