#pragma once

#include "sdk/gui/base/CPoint.h"
#include "sdk/gui/base/EventTypes.h"

#include <cstdint>

namespace vgui {

enum class MouseButton : uint32_t
{
	None = 0,
	Left = 1 << 1,
	Middle = 1 << 2,
	Right = 1 << 3,
	Fourth = 1 << 4,
	Fifth = 1 << 5
};

// The mouse buttons held during a mouse event.
class MouseEventButtonState
{
public:
	constexpr MouseEventButtonState () = default;
	constexpr MouseEventButtonState (MouseButton button) : data (static_cast<uint32_t> (button)) {}

	constexpr bool isLeft () const { return data == static_cast<uint32_t> (MouseButton::Left); }
	constexpr bool isMiddle () const { return data == static_cast<uint32_t> (MouseButton::Middle); }
	constexpr bool isRight () const { return data == static_cast<uint32_t> (MouseButton::Right); }
	constexpr bool has (MouseButton button) const { return (data & static_cast<uint32_t> (button)) != 0; }
	constexpr bool is (MouseButton button) const { return data == static_cast<uint32_t> (button); }
	constexpr bool empty () const { return data == 0; }
	constexpr void add (MouseButton button) { data |= static_cast<uint32_t> (button); }
	constexpr void clear () { data = 0; }
	constexpr uint32_t raw () const { return data; }
	constexpr bool operator== (const MouseEventButtonState&) const = default;

private:
	uint32_t data {0};
};

// Base of every input event. A stage of the dispatch that handles the event sets consumed, and
// later stages do not see it.
struct Event
{
	EventType type {EventType::Unknown};
	uint64_t timestamp {0}; // milliseconds
	bool consumed {false};

	virtual ~Event () = default;

protected:
	explicit Event (EventType type) : type (type) {}
	Event (const Event&) = default;
	Event& operator= (const Event&) = default;
};

struct ModifierEvent : Event
{
	Modifiers modifiers;

protected:
	using Event::Event;
};

// Positions are in the coordinates of the receiving view's parent (where its view size lives).
struct MousePositionEvent : ModifierEvent
{
	CPoint mousePosition;

protected:
	using ModifierEvent::ModifierEvent;
};

struct MouseEvent : MousePositionEvent
{
	MouseEventButtonState buttonState;

protected:
	using MousePositionEvent::MousePositionEvent;
};

struct MouseDownUpMoveEvent : MouseEvent
{
	uint32_t clickCount {0};

	// Set by a handler of a down event that wants no move and up events after it.
	void ignoreFollowUpMoveAndUpEvents (bool state) { ignoreFollowUp = state; }
	bool ignoreFollowUpMoveAndUpEvents () const { return ignoreFollowUp; }

protected:
	using MouseEvent::MouseEvent;

private:
	bool ignoreFollowUp {false};
};

struct MouseDownEvent : MouseDownUpMoveEvent
{
	MouseDownEvent () : MouseDownUpMoveEvent (EventType::MouseDown) {}
};

struct MouseMoveEvent : MouseDownUpMoveEvent
{
	MouseMoveEvent () : MouseDownUpMoveEvent (EventType::MouseMove) {}
};

struct MouseUpEvent : MouseDownUpMoveEvent
{
	MouseUpEvent () : MouseDownUpMoveEvent (EventType::MouseUp) {}
};

struct MouseEnterEvent : MouseEvent
{
	MouseEnterEvent () : MouseEvent (EventType::MouseEnter) {}
};

struct MouseExitEvent : MouseEvent
{
	MouseExitEvent () : MouseEvent (EventType::MouseExit) {}
};

// Ends mouse tracking without an up event (a platform drag started, the window lost the grab).
struct MouseCancelEvent : Event
{
	MouseCancelEvent () : Event (EventType::MouseCancel) {}
};

// A wheel step; buttonState stays empty.
struct MouseWheelEvent : MouseEvent
{
	enum Flags : uint32_t
	{
		DirectionInvertedFromDevice = 1 << 0,
		PreciseDeltas = 1 << 1
	};

	double deltaX {0.};
	double deltaY {0.};
	uint32_t flags {0};

	MouseWheelEvent () : MouseEvent (EventType::MouseWheel) {}
};

struct KeyboardEvent : ModifierEvent
{
	char32_t character {0};
	VirtualKey virt {VirtualKey::None};
	bool isRepeat {false};

	explicit KeyboardEvent (EventType type = EventType::KeyDown) : ModifierEvent (type) {}
};

inline bool isMouseEvent (const Event& e)
{
	switch (e.type)
	{
		case EventType::MouseDown:
		case EventType::MouseMove:
		case EventType::MouseUp:
		case EventType::MouseCancel:
		case EventType::MouseEnter:
		case EventType::MouseExit:
		case EventType::MouseWheel:
			return true;
		default:
			return false;
	}
}

inline bool isKeyboardEvent (const Event& e)
{
	return e.type == EventType::KeyDown || e.type == EventType::KeyUp;
}

// The down, move or up event behind e, or null.
inline MouseDownUpMoveEvent* asMouseDownUpMoveEvent (Event& e)
{
	switch (e.type)
	{
		case EventType::MouseDown:
		case EventType::MouseMove:
		case EventType::MouseUp:
			return static_cast<MouseDownUpMoveEvent*> (&e);
		default:
			return nullptr;
	}
}

// The positioned mouse event behind e (every mouse event but cancel), or null.
inline MouseEvent* asMouseEvent (Event& e)
{
	if (!isMouseEvent (e) || e.type == EventType::MouseCancel)
		return nullptr;
	return static_cast<MouseEvent*> (&e);
}

} // namespace vgui
