#pragma once

#include "sdk/gui/base/CButtonState.h"
#include "sdk/gui/events/Events.h"

#include <cstdint>

namespace vgui {

// The key of the classic key calls: a character or a virtual key, and modifier bits.
struct VstKeyCode
{
	int32_t character {0};
	uint8_t virt {0};
	uint8_t modifier {0};

	constexpr bool operator== (const VstKeyCode&) const = default;
};

enum VstModifierKey : uint8_t
{
	MODIFIER_SHIFT = 1 << 0,
	MODIFIER_ALTERNATE = 1 << 1,
	MODIFIER_COMMAND = 1 << 2, // the Super key on X11
	MODIFIER_CONTROL = 1 << 3
};

enum CMouseWheelAxis
{
	kMouseWheelAxisX = 0,
	kMouseWheelAxisY
};

// Buttons, modifiers and the double-click bit of a mouse event as one classic mask.
CButtonState buttonStateFromEvent (const MouseEvent& event);
CButtonState buttonStateFromEvent (const MouseDownUpMoveEvent& event);
// Modifiers and kMouseWheelInverted.
CButtonState buttonStateFromEvent (const MouseWheelEvent& event);
// Only the modifier bits.
CButtonState buttonStateFromModifiers (const Modifiers& modifiers);
// Splits a classic mask into the fields of a mouse event; kDoubleClick gives a click count of 2.
void applyButtonState (const CButtonState& buttons, MouseEvent& event);
void applyButtonState (const CButtonState& buttons, MouseDownUpMoveEvent& event);
Modifiers modifiersFromButtonState (const CButtonState& buttons);

VstKeyCode toVstKeyCode (const KeyboardEvent& event);
KeyboardEvent toKeyboardEvent (const VstKeyCode& key, bool down = true);

// What a classic mouse result means for the event it answered. Not handled and not implemented
// leave it unconsumed; 3 and 4 also end the tracking.
void applyMouseResult (CMouseEventResult result, MouseDownUpMoveEvent& event);
// The classic result for an event after a new-style handler ran.
CMouseEventResult mouseResultFromEvent (const MouseDownUpMoveEvent& event);

} // namespace vgui
