/*
 * Packs mouse buttons, modifier keys and click flags into one 32-bit mask, and wraps it in a small
 * value type that splits the groups apart again. The result codes and cursor shapes below are
 * plain enumerations.
 */
#pragma once

#include <cstdint>

namespace vgui {

// Mouse buttons and modifier keys of the classic mouse calls, as one bit mask.
enum CButton : int32_t
{
	kLButton = 1 << 1,
	kMButton = 1 << 2,
	kRButton = 1 << 3,
	kShift = 1 << 4,
	kControl = 1 << 5,
	kAlt = 1 << 6,
	kApple = 1 << 7, // the Super key on X11
	kButton4 = 1 << 8,
	kButton5 = 1 << 9,
	kDoubleClick = 1 << 10,
	kMouseWheelInverted = 1 << 11
};

class CButtonState
{
public:
	// kDoubleClick and kMouseWheelInverted belong to neither mask, so both getters drop them. Left
	// button with Shift is 2 | 16 = 18, which splits into 2 and 16.
	static constexpr int32_t kButtonMask = kLButton | kMButton | kRButton | kButton4 | kButton5;
	static constexpr int32_t kModifierMask = kShift | kControl | kAlt | kApple;

	constexpr CButtonState (int32_t state = 0) : state (state) {}

	constexpr int32_t getButtonState () const { return state & kButtonMask; }
	constexpr int32_t getModifierState () const { return state & kModifierMask; }
	// Tests one bit and ignores the rest, so a left press with Shift or a double-click flag passes
	// here but fails isLeftAlone.
	constexpr bool isLeftButton () const { return (state & kLButton) != 0; }
	constexpr bool isRightButton () const { return (state & kRButton) != 0; }
	constexpr bool isDoubleClick () const { return (state & kDoubleClick) != 0; }
	// Exactly the left button, with no modifier and no other button.
	constexpr bool isLeftAlone () const { return state == kLButton; }

	constexpr operator int32_t () const { return state; }
	constexpr CButtonState& operator|= (int32_t bits)
	{
		state |= bits;
		return *this;
	}
	constexpr CButtonState& operator&= (int32_t bits)
	{
		state &= bits;
		return *this;
	}
	constexpr CButtonState operator| (int32_t bits) const { return state | bits; }
	constexpr CButtonState operator& (int32_t bits) const { return state & bits; }
	// Meant for clearing bits: 18 & ~16 leaves 2.
	constexpr CButtonState operator~() const { return ~state; }
	constexpr bool operator== (const CButtonState&) const = default;

private:
	int32_t state;
};

// Consecutive codes, not bits: 3 is not a union of 1 and 2, so compare them for equality.
enum CMouseEventResult : int32_t
{
	kMouseEventNotImplemented = 0,
	kMouseEventHandled = 1,
	kMouseEventNotHandled = 2,
	kMouseDownEventHandledButDontNeedMovedOrUpEvents = 3,
	kMouseMoveEventHandledButDontNeedMoreEvents = 4
};

enum CCursorType : int32_t
{
	kCursorDefault = 0,
	kCursorWait = 1,
	kCursorHSize = 2,
	kCursorVSize = 3,
	kCursorSizeAll = 4,
	kCursorNESWSize = 5,
	kCursorNWSESize = 6,
	kCursorCopy = 7,
	kCursorNotAllowed = 8,
	kCursorHand = 9,
	kCursorIBeam = 10
};

} // namespace vgui
