/*
 * Opens the display connection and wraps the server calls that the windows, clipboard and drag
 * code share. The factory builds everything in steps into one object: the display and screen are
 * required, while the keyboard map and cursor context may stay null, and the methods that use them
 * then answer 0. Atoms are cached by name, and the first good cairo surface supplies the device
 * that must be finished before the connection closes.
 */
#include "sdk/gui/x11/X11Connection.h"

#include <cairo-xcb.h>
#include <xcb/xcb_cursor.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace vgui::X11 {

std::unique_ptr<X11Connection> X11Connection::connect (std::string& error)
{
	// Owned from the start, so an early return also runs the destructor, which disconnects even a
	// connection in error state.
	std::unique_ptr<X11Connection> c (new X11Connection);
	int screenNumber = 0;
	c->conn = xcb_connect (nullptr, &screenNumber);
	if (!c->conn || xcb_connection_has_error (c->conn))
	{
		error = "cannot connect to the X display";
		return nullptr;
	}
	auto it = xcb_setup_roots_iterator (xcb_get_setup (c->conn));
	// The display name chooses the screen: number 1 moves the iterator one step from the first.
	for (int i = 0; i < screenNumber && it.rem; ++i)
		xcb_screen_next (&it);
	c->screen = it.data;
	if (!c->screen)
	{
		error = "the X display has no screen";
		return nullptr;
	}

	// Without the keyboard extension keys are not translated, but the frame still works.
	if (xkb_x11_setup_xkb_extension (c->conn, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
									 XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
	{
		c->xkbContext = xkb_context_new (XKB_CONTEXT_NO_FLAGS);
		int32_t device = xkb_x11_get_core_keyboard_device_id (c->conn);
		if (c->xkbContext && device >= 0)
			c->keymap = xkb_x11_keymap_new_from_device (c->xkbContext, c->conn, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
		// The key state needs the keymap, which needs the context and a device. If one fails, the
		// later ones stay null and keyState alone tells whether keys can be translated.
		if (c->keymap)
			c->keyState = xkb_x11_state_new_from_device (c->keymap, c->conn, device);
	}
	if (xcb_cursor_context_new (c->conn, c->screen, &c->cursorContext) < 0)
		c->cursorContext = nullptr;
	return c;
}

// Release runs from dependents to what they rest on. Finishing the cairo device may still use the
// connection, so it comes before the disconnect.
X11Connection::~X11Connection ()
{
	if (cairoDevice)
	{
		cairo_device_finish (cairoDevice);
		cairo_device_destroy (cairoDevice);
	}
	if (cursorContext)
		xcb_cursor_context_free (cursorContext);
	if (keyState)
		xkb_state_unref (keyState);
	if (keymap)
		xkb_keymap_unref (keymap);
	if (xkbContext)
		xkb_context_unref (xkbContext);
	if (conn)
		xcb_disconnect (conn);
}

int X11Connection::getFd () const
{
	return xcb_get_file_descriptor (conn);
}

bool X11Connection::hasError () const
{
	return xcb_connection_has_error (conn) != 0;
}

// The first use of a name costs a round trip and creates the atom if the server lacks it. A failed
// reply is not cached, so a later call asks again.
xcb_atom_t X11Connection::atom (const char* name)
{
	if (auto it = atoms.find (std::string_view (name)); it != atoms.end ())
		return it->second;
	auto cookie = xcb_intern_atom (conn, 0, static_cast<uint16_t> (std::char_traits<char>::length (name)), name);
	auto* reply = xcb_intern_atom_reply (conn, cookie, nullptr);
	if (!reply)
		return XCB_ATOM_NONE;
	xcb_atom_t result = reply->atom;
	std::free (reply);
	atoms.emplace (name, result);
	return result;
}

// Callers check keyState first. The mask is replaced on every lookup, so no modifiers linger from
// an earlier key: state 0x2001 gives modifiers 0x01 and group 1.
void X11Connection::setKeyboardState (uint16_t state) const
{
	// The core state's low byte holds the eight real modifiers in xkb's order; bits 13-14 the
	// group.
	xkb_state_update_mask (keyState, state & 0xff, 0, 0, 0, 0, (state >> 13) & 3);
}

uint32_t X11Connection::keysym (uint8_t keycode, uint16_t state) const
{
	if (!keyState)
		return 0;
	setKeyboardState (state);
	return xkb_state_key_get_one_sym (keyState, keycode);
}

char32_t X11Connection::character (uint8_t keycode, uint16_t state) const
{
	if (!keyState)
		return 0;
	setKeyboardState (state);
	return xkb_state_key_get_utf32 (keyState, keycode);
}

std::optional<uint32_t> X11Connection::readWord (xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
{
	auto* reply = xcb_get_property_reply (conn, xcb_get_property (conn, 0, window, property, type, 0, 1), nullptr);
	if (!reply)
		return std::nullopt;
	std::optional<uint32_t> word;
	// Both checks are needed before reading the word: a property of another type comes back with
	// its own format but no data, and one of another format is not an array of 32-bit items.
	if (reply->format == 32 && xcb_get_property_value_length (reply) >= 4)
		word = *static_cast<const uint32_t*> (xcb_get_property_value (reply));
	std::free (reply);
	return word;
}

void X11Connection::sendMessage (xcb_window_t to, xcb_window_t window, xcb_atom_t type, const uint32_t (&data)[5]) const
{
	xcb_client_message_event_t event {};
	event.response_type = XCB_CLIENT_MESSAGE;
	event.format = 32;
	event.window = window;
	event.type = type;
	for (int i = 0; i < 5; ++i)
		event.data.data32[i] = data[i];
	// With an empty event mask the server delivers the event to the client that created the
	// destination window.
	xcb_send_event (conn, 0, to, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*> (&event));
	xcb_flush (conn);
}

xcb_visualtype_t* X11Connection::visualType (xcb_visualid_t id, uint8_t* depth) const
{
	for (auto depths = xcb_screen_allowed_depths_iterator (screen); depths.rem; xcb_depth_next (&depths))
		for (auto visuals = xcb_depth_visuals_iterator (depths.data); visuals.rem; xcb_visualtype_next (&visuals))
			if (visuals.data->visual_id == id)
			{
				if (depth)
					*depth = depths.data->depth;
				return visuals.data;
			}
	return nullptr;
}

// Also used for pixmaps. The caller destroys the surface; the connection takes its own reference
// to the device, once, from the first surface that succeeds.
cairo_surface_t* X11Connection::createWindowSurface (xcb_window_t window, xcb_visualtype_t* visual, int width,
													 int height)
{
	auto* surface = cairo_xcb_surface_create (conn, window, visual, width, height);
	if (!cairoDevice && cairo_surface_status (surface) == CAIRO_STATUS_SUCCESS)
		cairoDevice = cairo_device_reference (cairo_surface_get_device (surface));
	return surface;
}

uint32_t X11Connection::loadCursor (const char* name)
{
	if (!cursorContext)
		return 0;
	return xcb_cursor_load_cursor (cursorContext, name);
}

} // namespace vgui::X11
