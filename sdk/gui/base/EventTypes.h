/*
 * Defines the vocabulary for input events: their kinds, the modifier keys held, keys without a
 * character and the outcome of a drag. Modifiers packs ModifierKey values into one integer by
 * OR-ing their bits, so its tests and changes are single bit operations.
 */
#pragma once

#include <cstdint>
#include <initializer_list>

namespace vgui {

enum class EventType : uint32_t
{
	Unknown = 0,
	MouseDown = 1,
	MouseMove = 2,
	MouseUp = 3,
	MouseCancel = 4,
	MouseEnter = 5,
	MouseExit = 6,
	MouseWheel = 7,
	ZoomGesture = 8,
	KeyUp = 9,
	KeyDown = 10
};

// Each key owns a separate bit so that Modifiers can combine them: Shift with Control is 1 | 4 =
// 5.
enum class ModifierKey : uint32_t
{
	Shift = 1 << 0,
	Alt = 1 << 1,
	Control = 1 << 2,
	Super = 1 << 3,
	// Having no bit, None is never found by has, while is (None) holds for an empty set.
	None = 0
};

// A set of modifier keys.
class Modifiers
{
public:
	constexpr Modifiers () = default;
	// Not explicit, so a single key can be passed where a set is expected.
	constexpr Modifiers (ModifierKey key) : data (static_cast<uint32_t> (key)) {}
	// Order and duplicates in the list do not matter, since add only sets bits.
	constexpr Modifiers (std::initializer_list<ModifierKey> keys)
	{
		for (auto k : keys)
			add (k);
	}

	constexpr bool empty () const { return data == 0; }
	// The key is among the pressed ones.
	constexpr bool has (ModifierKey key) const { return (data & static_cast<uint32_t> (key)) != 0; }
	// Exactly this key, nothing else.
	constexpr bool is (ModifierKey key) const { return data == static_cast<uint32_t> (key); }
	// Exactly these keys, nothing else.
	constexpr bool is (std::initializer_list<ModifierKey> keys) const { return data == Modifiers (keys).data; }
	constexpr void add (ModifierKey key) { data |= static_cast<uint32_t> (key); }
	constexpr void remove (ModifierKey key) { data &= ~static_cast<uint32_t> (key); }
	constexpr void clear () { data = 0; }
	constexpr uint32_t raw () const { return data; }
	constexpr bool operator== (const Modifiers&) const = default;

private:
	uint32_t data {0};
};

// Keys without a character, numbered as the VST3 virtual key codes.
enum class VirtualKey : uint32_t
{
	None = 0,
	// Values count up by one from None, so Back is 1 and Tab is 2. Inserting a name in the middle
	// would renumber those after it.
	Back,
	Tab,
	Clear,
	Return,
	Pause,
	Escape,
	Space,
	Next,
	End,
	Home,
	Left,
	Up,
	Right,
	Down,
	PageUp,
	PageDown,
	Select,
	Print,
	Enter,
	Snapshot,
	Insert,
	Delete,
	Help,
	NumPad0,
	NumPad1,
	NumPad2,
	NumPad3,
	NumPad4,
	NumPad5,
	NumPad6,
	NumPad7,
	NumPad8,
	NumPad9,
	Multiply,
	Add,
	Separator,
	Subtract,
	Decimal,
	Divide,
	F1,
	F2,
	F3,
	F4,
	F5,
	F6,
	F7,
	F8,
	F9,
	F10,
	F11,
	F12,
	NumLock,
	Scroll,
	ShiftModifier,
	ControlModifier,
	AltModifier,
	Equals
};

enum class DragOperation : int32_t
{
	Copy = 0,
	Move = 1,
	None = 2
};

} // namespace vgui
