#pragma once

#include "sdk/vst3/fobject.h"

#include <array>
#include <cstdint>
#include <functional>

class ClipTriggerKeyboard;
class ControllerClipBase;
class INorvaController;
class MidiClip;

// The twelve clips (or arp patterns) a trigger keyboard stands for, observed by its page for as
// long as the page lives: their play states and content reach the keyboard, and a clip that goes
// away is no longer observed.
class TriggerKeySlots
{
public:
    static constexpr int32_t kNumSlots = 12;
    static constexpr vst3::int32 kClipGoing = 3;
    static constexpr vst3::int32 kNotesChanged = 5;
    static constexpr vst3::int32 kAutomationChanged = 10;
    static constexpr vst3::int32 kPlayStateChanged = 15;
    using ContentTest = std::function<bool(const ControllerClipBase& clip)>;

    TriggerKeySlots(vst3::IDependent* observer, const std::array<ControllerClipBase*, kNumSlots>& clips,
                    ContentTest hasContent);
    ~TriggerKeySlots();
    TriggerKeySlots(const TriggerKeySlots&) = delete;
    TriggerKeySlots& operator=(const TriggerKeySlots&) = delete;

    // Null outside 0..11 and after the clip went away.
    ControllerClipBase* clip(int32_t slot) const;
    bool hasContent(int32_t slot) const;
    // Every slot's play states and content onto the keyboard.
    void showAll(ClipTriggerKeyboard& keyboard) const;
    // A clip's change: forgets a clip that goes away, shows new play states (15) and content (5, and 10 for the lanes)
    // on the keyboard when there is one. False when the object is none of the clips.
    bool update(ClipTriggerKeyboard* keyboard, vst3::FUnknown* changed, vst3::int32 message);
    // Feeds the processor's beat position to the keyboard (nothing without either).
    static void showBeatPosition(ClipTriggerKeyboard* keyboard, INorvaController& controller);

private:
    vst3::IDependent* observer_;
    std::array<ControllerClipBase*, kNumSlots> clips_;
    ContentTest hasContent_;
};

// Whether a clip holds a note or an automation point.
bool clipHoldsEvents(const MidiClip& clip);
