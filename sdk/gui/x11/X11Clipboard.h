#pragma once

#include "sdk/gui/frame/CClipboard.h"

#include <xcb/xcb.h>

#include <functional>
#include <string>

namespace vgui::X11 {

class X11Connection;

// Tells the requestor of a selection that its answer is in property (XCB_NONE: refused).
void answerSelectionRequest (xcb_connection_t* conn, const xcb_selection_request_event_t& request, xcb_atom_t property);

// The X CLIPBOARD selection for one frame window: copying makes the window the selection's owner
// and serves the text to whoever asks (as UTF8_STRING, STRING or TEXT); pasting asks the owner
// and waits for its answer a short while, keeping the other events that arrive meanwhile.
class X11Clipboard : public IPlatformClipboard
{
public:
	static constexpr int kAnswerTimeoutMs = 500;

	// keepEvent takes the events that arrive while a paste waits (the event is the callee's to
	// free).
	X11Clipboard (X11Connection& connection, xcb_window_t window, std::function<void (xcb_generic_event_t*)> keepEvent);

	void setText (const std::string& text) override;
	std::optional<std::string> getText () override;

	// Asks the owner of a selection for it as target (a type atom) and waits a short while for
	// the answer, keeping other events; nothing when nobody answered in time or the answer was
	// not 8-bit data.
	std::optional<std::string> requestSelection (xcb_atom_t selection, xcb_atom_t target, xcb_timestamp_t time);

	// Answers another client's request for the selection.
	void handleRequest (const xcb_selection_request_event_t& request);

private:
	bool owns ();
	std::optional<std::string> readProperty ();

	X11Connection& connection;
	xcb_window_t window;
	std::function<void (xcb_generic_event_t*)> keepEvent;
	std::string text;
};

} // namespace vgui::X11
