#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct xcb_cursor_context_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_device cairo_device_t;

namespace vgui::X11 {

// One connection to the X server with the atoms, the keyboard map and the cursor context a frame
// uses. Closed with the object.
class X11Connection
{
public:
	// Null with the reason in error when the display cannot be reached.
	static std::unique_ptr<X11Connection> connect (std::string& error);
	~X11Connection ();
	X11Connection (const X11Connection&) = delete;
	X11Connection& operator= (const X11Connection&) = delete;

	xcb_connection_t* get () const { return conn; }
	xcb_screen_t* getScreen () const { return screen; }
	int getFd () const;
	bool hasError () const;
	// An atom by name, asked of the server once.
	xcb_atom_t atom (const char* name);
	// The first 32-bit item of a window's property of that type, or nothing.
	std::optional<uint32_t> readWord (xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const;
	// Sends a 32-bit client message to a window; window names the window it is about (the
	// receiver itself, or the window a proxy receives it for).
	void sendMessage (xcb_window_t to, xcb_window_t window, xcb_atom_t type, const uint32_t (&data)[5]) const;
	// The screen's visual of that id and its depth, or null.
	xcb_visualtype_t* visualType (xcb_visualid_t id, uint8_t* depth = nullptr) const;

	// The keysym and the character of a key event's keycode under its state field (0 when the
	// keyboard map is unknown or the key gives no character).
	uint32_t keysym (uint8_t keycode, uint16_t state) const;
	char32_t character (uint8_t keycode, uint16_t state) const;
	// A cairo surface on a window of this connection. cairo keeps one device per connection,
	// which the connection finishes before it closes: a later connection at the same address must
	// not meet the old one's graphics contexts.
	cairo_surface_t* createWindowSurface (xcb_window_t window, xcb_visualtype_t* visual, int width, int height);
	// A cursor by theme name (falling back to the core cursor font), or 0.
	uint32_t loadCursor (const char* name);

private:
	X11Connection () = default;
	void setKeyboardState (uint16_t state) const;

	xcb_connection_t* conn {nullptr};
	xcb_screen_t* screen {nullptr};
	xkb_context* xkbContext {nullptr};
	xkb_keymap* keymap {nullptr};
	xkb_state* keyState {nullptr};
	xcb_cursor_context_t* cursorContext {nullptr};
	cairo_device_t* cairoDevice {nullptr};
	std::map<std::string, xcb_atom_t, std::less<>> atoms;
};

} // namespace vgui::X11
