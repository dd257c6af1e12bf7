/*
 * Translates in both directions between event structs and flag-style button states, key codes and
 * mouse results. Two tables pair buttons and modifiers with their bits, and the same rows serve
 * both directions, so an entry added to a table reaches every conversion that loops over it. What
 * the other side cannot express is lost on the way.
 */
#include "sdk/gui/events/LegacyEvents.h"

namespace vgui {
namespace {

constexpr struct
{
	MouseButton button;
	int32_t bit;
} kButtonBits[] = {
	{MouseButton::Left, kLButton},   {MouseButton::Middle, kMButton}, {MouseButton::Right, kRButton},
	{MouseButton::Fourth, kButton4}, {MouseButton::Fifth, kButton5},
};

constexpr struct
{
	ModifierKey key;
	int32_t bit;
	uint8_t vstBit;
} kModifierBits[] = {
	{ModifierKey::Shift, kShift, MODIFIER_SHIFT},
	{ModifierKey::Alt, kAlt, MODIFIER_ALTERNATE},
	{ModifierKey::Control, kControl, MODIFIER_CONTROL},
	{ModifierKey::Super, kApple, MODIFIER_COMMAND},
};

} // namespace

CButtonState buttonStateFromModifiers (const Modifiers& modifiers)
{
	CButtonState state;
	for (const auto& m : kModifierBits)
		if (modifiers.has (m.key))
			state |= m.bit;
	return state;
}

Modifiers modifiersFromButtonState (const CButtonState& buttons)
{
	Modifiers mods;
	for (const auto& m : kModifierBits)
		if (buttons & m.bit)
			mods.add (m.key);
	return mods;
}

CButtonState buttonStateFromEvent (const MouseEvent& event)
{
	CButtonState state = buttonStateFromModifiers (event.modifiers);
	for (const auto& b : kButtonBits)
		if (event.buttonState.has (b.button))
			state |= b.bit;
	return state;
}

CButtonState buttonStateFromEvent (const MouseWheelEvent& event)
{
	// The cast picks the MouseEvent overload; without it this function would call itself without
	// end.
	auto state = buttonStateFromEvent (static_cast<const MouseEvent&> (event));
	if (event.flags & MouseWheelEvent::DirectionInvertedFromDevice)
		state |= kMouseWheelInverted;
	return state;
}

CButtonState buttonStateFromEvent (const MouseDownUpMoveEvent& event)
{
	auto state = buttonStateFromEvent (static_cast<const MouseEvent&> (event));
	// Any count above one becomes the same flag, so a triple click comes back from
	// applyButtonState as 2, and a count of 0 as 1.
	if (event.clickCount > 1)
		state |= kDoubleClick;
	return state;
}

void applyButtonState (const CButtonState& buttons, MouseEvent& event)
{
	// Modifiers and buttons are replaced, not added to, so nothing the event held before survives.
	event.modifiers = modifiersFromButtonState (buttons);
	event.buttonState.clear ();
	for (const auto& b : kButtonBits)
		if (buttons & b.bit)
			event.buttonState.add (b.button);
}

void applyButtonState (const CButtonState& buttons, MouseDownUpMoveEvent& event)
{
	applyButtonState (buttons, static_cast<MouseEvent&> (event));
	event.clickCount = buttons.isDoubleClick () ? 2 : 1;
}

VstKeyCode toVstKeyCode (const KeyboardEvent& event)
{
	VstKeyCode key;
	key.character = static_cast<int32_t> (event.character);
	// The key crosses by number alone, cut to eight bits. isRepeat is not carried over, so it is
	// false after a round trip.
	key.virt = static_cast<uint8_t> (event.virt);
	for (const auto& m : kModifierBits)
		if (event.modifiers.has (m.key))
			key.modifier |= m.vstBit;
	return key;
}

KeyboardEvent toKeyboardEvent (const VstKeyCode& key, bool down)
{
	KeyboardEvent event (down ? EventType::KeyDown : EventType::KeyUp);
	event.character = static_cast<char32_t> (key.character);
	event.virt = static_cast<VirtualKey> (key.virt);
	for (const auto& m : kModifierBits)
		if (key.modifier & m.vstBit)
			event.modifiers.add (m.key);
	return event;
}

void applyMouseResult (CMouseEventResult result, MouseDownUpMoveEvent& event)
{
	switch (result)
	{
		case kMouseEventHandled:
			event.consumed = true;
			break;
		case kMouseDownEventHandledButDontNeedMovedOrUpEvents:
		case kMouseMoveEventHandledButDontNeedMoreEvents:
			event.consumed = true;
			event.ignoreFollowUpMoveAndUpEvents (true);
			break;
		// These leave the event untouched, so a consumed flag set earlier stays set.
		case kMouseEventNotImplemented:
		case kMouseEventNotHandled:
			break;
	}
}

CMouseEventResult mouseResultFromEvent (const MouseDownUpMoveEvent& event)
{
	if (!event.consumed)
		return kMouseEventNotHandled;
	// The ignore flag counts only on a consumed event. The event's type picks the constant, so an
	// up event shares the one for down, whichever result was applied before.
	if (event.ignoreFollowUpMoveAndUpEvents ())
		return event.type == EventType::MouseMove ? kMouseMoveEventHandledButDontNeedMoreEvents
												  : kMouseDownEventHandledButDontNeedMovedOrUpEvents;
	return kMouseEventHandled;
}

} // namespace vgui
