#pragma once

#include "sdk/gui/base/CButtonState.h"
#include "sdk/gui/base/CPoint.h"
#include "sdk/gui/events/Events.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace vgui::X11 {

// What the X server reports, turned into the toolkit's input terms. Nothing here talks to a
// server, so the tables are checked without one.

// The modifier keys of a core event's state field (Shift, Control, Mod1 = Alt, Mod4 = Super).
Modifiers modifiersFromState (uint16_t state);
// The buttons held, from a core event's state field.
MouseEventButtonState buttonsFromState (uint16_t state);
// Buttons and modifiers of the state field in the classic bit mask.
CButtonState buttonStateFromState (uint16_t state);
// A pressed or released button (1 left, 2 middle, 3 right, 8 and 9 the side buttons); None for
// the wheel buttons 4 to 7 and anything else.
MouseButton buttonFromDetail (uint8_t detail);
// The wheel step of buttons 4 to 7 (up, down, left, right) as deltas in the toolkit's sense:
// positive y is up, positive x is left.
std::optional<CPoint> wheelDeltaFromDetail (uint8_t detail);
// The virtual key of a keysym, or None when it is a character key.
VirtualKey virtualKeyFromKeysym (uint32_t keysym);
// True for the keysyms of the modifier keys themselves.
bool isModifierKeysym (uint32_t keysym);

// Counts the presses of a click sequence: a press of the same button within the interval and
// within a few pixels of the previous one continues the sequence.
class ClickCounter
{
public:
	static constexpr uint32_t kDoubleClickMs = 400;
	static constexpr double kMaxDistance = 4.;

	// The click count of a press.
	uint32_t press (MouseButton button, const CPoint& where, uint64_t timeMs);
	void reset () { count = 0; }

private:
	MouseButton lastButton {MouseButton::None};
	CPoint lastPosition;
	uint64_t lastTime {0};
	uint32_t count {0};
};

} // namespace vgui::X11
