/*
 * Translates X11 core event fields and keysyms into the toolkit's modifiers, buttons, wheel deltas
 * and virtual keys, and counts repeated clicks. The translation functions are stateless: a state
 * field goes through bit tests, a button detail through a switch, and a keysym through a table
 * scan. Only the click counter keeps data between calls, so it has to see presses in the order
 * they happen.
 */
#include "sdk/gui/x11/X11Input.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vgui::X11 {
namespace {

// Core protocol state bits.
constexpr uint16_t kShiftMask = 1 << 0;
// Bit 1, the Lock modifier, has no constant here, so an active Caps Lock does not change the
// modifiers reported.
constexpr uint16_t kControlMask = 1 << 2;
constexpr uint16_t kMod1Mask = 1 << 3;
constexpr uint16_t kMod4Mask = 1 << 6;
// Button bits start at bit 8, so button 1 is 0x100, button 2 is 0x200 and button 3 is 0x400.
constexpr uint16_t kButton1Mask = 1 << 8;
constexpr uint16_t kButton2Mask = 1 << 9;
constexpr uint16_t kButton3Mask = 1 << 10;

struct KeysymEntry
{
	uint32_t keysym;
	VirtualKey key;
};

// Searched from the top, so the first entry for a keysym wins. Several keysyms may share one key:
// Shift+Tab usually arrives as ISO_Left_Tab and still has to give Tab. The keypad is listed twice
// because Num Lock changes the keysym: the same key gives KP_7 (NumPad7) or KP_Home (Home). Space
// and equals are the printable main-block characters with an entry.
constexpr KeysymEntry kKeysyms[] = {
	{XKB_KEY_space, VirtualKey::Space},
	{XKB_KEY_equal, VirtualKey::Equals},
	{XKB_KEY_ISO_Left_Tab, VirtualKey::Tab},
	{XKB_KEY_BackSpace, VirtualKey::Back},
	{XKB_KEY_Tab, VirtualKey::Tab},
	{XKB_KEY_Clear, VirtualKey::Clear},
	{XKB_KEY_Return, VirtualKey::Return},
	{XKB_KEY_Pause, VirtualKey::Pause},
	{XKB_KEY_Scroll_Lock, VirtualKey::Scroll},
	{XKB_KEY_Escape, VirtualKey::Escape},
	{XKB_KEY_Home, VirtualKey::Home},
	{XKB_KEY_Left, VirtualKey::Left},
	{XKB_KEY_Up, VirtualKey::Up},
	{XKB_KEY_Right, VirtualKey::Right},
	{XKB_KEY_Down, VirtualKey::Down},
	{XKB_KEY_Page_Up, VirtualKey::PageUp},
	{XKB_KEY_Page_Down, VirtualKey::PageDown},
	{XKB_KEY_End, VirtualKey::End},
	{XKB_KEY_Select, VirtualKey::Select},
	{XKB_KEY_Print, VirtualKey::Print},
	{XKB_KEY_Execute, VirtualKey::Enter},
	{XKB_KEY_Insert, VirtualKey::Insert},
	{XKB_KEY_Help, VirtualKey::Help},
	{XKB_KEY_Num_Lock, VirtualKey::NumLock},
	{XKB_KEY_KP_Space, VirtualKey::Space},
	{XKB_KEY_KP_Tab, VirtualKey::Tab},
	{XKB_KEY_KP_Enter, VirtualKey::Enter},
	{XKB_KEY_KP_Home, VirtualKey::Home},
	{XKB_KEY_KP_Left, VirtualKey::Left},
	{XKB_KEY_KP_Up, VirtualKey::Up},
	{XKB_KEY_KP_Right, VirtualKey::Right},
	{XKB_KEY_KP_Down, VirtualKey::Down},
	{XKB_KEY_KP_Page_Up, VirtualKey::PageUp},
	{XKB_KEY_KP_Page_Down, VirtualKey::PageDown},
	{XKB_KEY_KP_End, VirtualKey::End},
	{XKB_KEY_KP_Insert, VirtualKey::Insert},
	{XKB_KEY_KP_Delete, VirtualKey::Delete},
	{XKB_KEY_KP_Equal, VirtualKey::Equals},
	{XKB_KEY_KP_Multiply, VirtualKey::Multiply},
	{XKB_KEY_KP_Add, VirtualKey::Add},
	{XKB_KEY_KP_Separator, VirtualKey::Separator},
	{XKB_KEY_KP_Subtract, VirtualKey::Subtract},
	{XKB_KEY_KP_Decimal, VirtualKey::Decimal},
	{XKB_KEY_KP_Divide, VirtualKey::Divide},
	{XKB_KEY_KP_0, VirtualKey::NumPad0},
	{XKB_KEY_KP_1, VirtualKey::NumPad1},
	{XKB_KEY_KP_2, VirtualKey::NumPad2},
	{XKB_KEY_KP_3, VirtualKey::NumPad3},
	{XKB_KEY_KP_4, VirtualKey::NumPad4},
	{XKB_KEY_KP_5, VirtualKey::NumPad5},
	{XKB_KEY_KP_6, VirtualKey::NumPad6},
	{XKB_KEY_KP_7, VirtualKey::NumPad7},
	{XKB_KEY_KP_8, VirtualKey::NumPad8},
	{XKB_KEY_KP_9, VirtualKey::NumPad9},
	{XKB_KEY_F1, VirtualKey::F1},
	{XKB_KEY_F2, VirtualKey::F2},
	{XKB_KEY_F3, VirtualKey::F3},
	{XKB_KEY_F4, VirtualKey::F4},
	{XKB_KEY_F5, VirtualKey::F5},
	{XKB_KEY_F6, VirtualKey::F6},
	{XKB_KEY_F7, VirtualKey::F7},
	{XKB_KEY_F8, VirtualKey::F8},
	{XKB_KEY_F9, VirtualKey::F9},
	{XKB_KEY_F10, VirtualKey::F10},
	{XKB_KEY_F11, VirtualKey::F11},
	{XKB_KEY_F12, VirtualKey::F12},
	{XKB_KEY_Shift_L, VirtualKey::ShiftModifier},
	{XKB_KEY_Shift_R, VirtualKey::ShiftModifier},
	{XKB_KEY_Control_L, VirtualKey::ControlModifier},
	{XKB_KEY_Control_R, VirtualKey::ControlModifier},
	{XKB_KEY_Alt_L, VirtualKey::AltModifier},
	{XKB_KEY_Alt_R, VirtualKey::AltModifier},
	{XKB_KEY_Delete, VirtualKey::Delete},
};

} // namespace

Modifiers modifiersFromState (uint16_t state)
{
	Modifiers mods;
	if (state & kShiftMask)
		mods.add (ModifierKey::Shift);
	if (state & kControlMask)
		mods.add (ModifierKey::Control);
	if (state & kMod1Mask)
		mods.add (ModifierKey::Alt);
	if (state & kMod4Mask)
		mods.add (ModifierKey::Super);
	return mods;
}

// In a core button event the state field describes the moment just before the event. The press of
// button 1 therefore does not yet show Left here, while its release still does; the changed button
// comes from buttonFromDetail.
MouseEventButtonState buttonsFromState (uint16_t state)
{
	MouseEventButtonState buttons;
	if (state & kButton1Mask)
		buttons.add (MouseButton::Left);
	if (state & kButton2Mask)
		buttons.add (MouseButton::Middle);
	if (state & kButton3Mask)
		buttons.add (MouseButton::Right);
	return buttons;
}

CButtonState buttonStateFromState (uint16_t state)
{
	// The raw button bits are used directly as the low part of the mask, so they must keep the
	// same values as the CButtonState button flags. A state of 0x0105 gives Left from 0x100, then
	// kShift from 0x1 and kControl from 0x4.
	int32_t bits = static_cast<int32_t> (buttonsFromState (state).raw ());
	auto mods = modifiersFromState (state);
	if (mods.has (ModifierKey::Shift))
		bits |= kShift;
	if (mods.has (ModifierKey::Control))
		bits |= kControl;
	if (mods.has (ModifierKey::Alt))
		bits |= kAlt;
	// Super is reported through the kApple flag, as the classic mask is given no separate Super
	// bit here.
	if (mods.has (ModifierKey::Super))
		bits |= kApple;
	return bits;
}

// Complements wheelDeltaFromDetail: no detail value gives a result in both, so a caller can try
// one and then the other.
MouseButton buttonFromDetail (uint8_t detail)
{
	switch (detail)
	{
		case 1:
			return MouseButton::Left;
		case 2:
			return MouseButton::Middle;
		case 3:
			return MouseButton::Right;
		case 8:
			return MouseButton::Fourth;
		case 9:
			return MouseButton::Fifth;
		default:
			return MouseButton::None;
	}
}

std::optional<CPoint> wheelDeltaFromDetail (uint8_t detail)
{
	switch (detail)
	{
		case 4:
			return CPoint (0., 1.);
		case 5:
			return CPoint (0., -1.);
		case 6:
			return CPoint (1., 0.);
		case 7:
			return CPoint (-1., 0.);
		// An empty result means the press was not a wheel step, which differs from a delta of
		// zero.
		default:
			return std::nullopt;
	}
}

VirtualKey virtualKeyFromKeysym (uint32_t keysym)
{
	auto it = std::find_if (std::begin (kKeysyms), std::end (kKeysyms),
							[keysym] (const KeysymEntry& e) { return e.keysym == keysym; });
	if (it != std::end (kKeysyms))
		return it->key;
	return VirtualKey::None;
}

// Relies on the modifier keysyms being one consecutive block, which also holds Caps Lock, Meta,
// Super and Hyper. Num Lock lies outside it and gives false.
bool isModifierKeysym (uint32_t keysym)
{
	return keysym >= XKB_KEY_Shift_L && keysym <= XKB_KEY_Hyper_R;
}

uint32_t ClickCounter::press (MouseButton button, const CPoint& where, uint64_t timeMs)
{
	// Time and distance are measured from the previous press, not the first, so a long sequence
	// may drift. Both limits are inclusive: after a press at 1000 ms, one at 1400 continues and
	// one at 1401 starts over. Each axis is tested alone, so a move of 4 by 4 still counts. The
	// order test on the times guards the unsigned subtraction, and a count of zero after reset
	// forces a new sequence.
	const bool continues = count > 0 && button == lastButton && timeMs >= lastTime &&
						   timeMs - lastTime <= kDoubleClickMs && std::abs (where.x - lastPosition.x) <= kMaxDistance &&
						   std::abs (where.y - lastPosition.y) <= kMaxDistance;
	count = continues ? count + 1 : 1;
	// Stored for a restarted sequence too, so that this press becomes the reference for the next
	// one.
	lastButton = button;
	lastPosition = where;
	lastTime = timeMs;
	return count;
}

} // namespace vgui::X11
