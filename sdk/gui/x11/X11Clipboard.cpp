/*
 * Copies and pastes text through the X server's CLIPBOARD selection, where the data stays with the
 * owner and moves only on request. Copying stores the text and claims the selection; another
 * client's later request is served from that stored text. Pasting sends a conversion request, then
 * runs a small event loop of its own until the owner's notification arrives or the deadline
 * passes, and fetches the data from a property on the frame's window. Requests from others are
 * still answered during that wait.
 */
#include "sdk/gui/x11/X11Clipboard.h"

#include "sdk/gui/x11/X11Connection.h"

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace vgui::X11 {

X11Clipboard::X11Clipboard (X11Connection& connection, xcb_window_t window,
							std::function<void (xcb_generic_event_t*)> keepEvent)
	: connection (connection), window (window), keepEvent (std::move (keepEvent))
{}

// The text is stored before ownership is claimed, so a request that follows the claim finds the
// new text. The flush is needed because xcb would otherwise keep the claim in its output buffer.
void X11Clipboard::setText (const std::string& newText)
{
	text = newText;
	xcb_set_selection_owner (connection.get (), window, connection.atom ("CLIPBOARD"), XCB_CURRENT_TIME);
	xcb_flush (connection.get ());
}

// True also when nobody owns the selection, since there is then no one to ask. A missing reply
// counts as not ours.
bool X11Clipboard::owns ()
{
	auto* conn = connection.get ();
	auto* reply =
		xcb_get_selection_owner_reply (conn, xcb_get_selection_owner (conn, connection.atom ("CLIPBOARD")), nullptr);
	if (!reply)
		return false;
	const bool ours = reply->owner == window;
	const bool none = reply->owner == XCB_NONE;
	std::free (reply);
	return ours || none;
}

std::optional<std::string> X11Clipboard::getText ()
{
	if (connection.hasError ())
		return std::nullopt;
	// Our own copy, or nobody's: the process's text stands.
	if (owns ())
		return std::nullopt;
	return requestSelection (connection.atom ("CLIPBOARD"), connection.atom ("UTF8_STRING"), XCB_CURRENT_TIME);
}

std::optional<std::string> X11Clipboard::requestSelection (xcb_atom_t selection, xcb_atom_t target,
														   xcb_timestamp_t time)
{
	auto* conn = connection.get ();
	if (connection.hasError ())
		return std::nullopt;
	const auto property = connection.atom ("NORVA_CLIPBOARD");
	xcb_convert_selection (conn, window, selection, target, property, time);
	xcb_flush (conn);

	using clock = std::chrono::steady_clock;
	// The deadline is fixed once, so a stream of unrelated events does not extend the wait; each
	// pass polls only for the time left.
	const auto deadline = clock::now () + std::chrono::milliseconds (kAnswerTimeoutMs);
	while (!connection.hasError ())
	{
		// xcb's queue is drained before poll sleeps: events already read from the socket no longer
		// make it readable, and poll would sleep over them.
		while (auto* event = xcb_poll_for_event (conn))
		{
			// The top bit marks events made with SendEvent, as selection answers are: 0x9f & 0x7f
			// gives 31, XCB_SELECTION_NOTIFY.
			const auto type = event->response_type & 0x7f;
			if (type == XCB_SELECTION_NOTIFY &&
				reinterpret_cast<xcb_selection_notify_event_t*> (event)->requestor == window)
			{
				const bool answered = reinterpret_cast<xcb_selection_notify_event_t*> (event)->property != XCB_NONE;
				std::free (event);
				return answered ? readProperty () : std::nullopt;
			}
			if (type == XCB_SELECTION_REQUEST)
			{
				handleRequest (*reinterpret_cast<xcb_selection_request_event_t*> (event));
				std::free (event);
			}
			else
				keepEvent (event);
		}
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - clock::now ()).count ();
		if (left <= 0)
			break;
		pollfd fd {connection.getFd (), POLLIN, 0};
		poll (&fd, 1, static_cast<int> (left));
	}
	return std::nullopt;
}

std::optional<std::string> X11Clipboard::readProperty ()
{
	auto* conn = connection.get ();
	// The property is deleted as it is read, leaving the name free for the next paste. The length
	// counts 32-bit units, so 1 << 24 allows 64 MiB.
	auto cookie =
		xcb_get_property (conn, 1, window, connection.atom ("NORVA_CLIPBOARD"), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24);
	auto* reply = xcb_get_property_reply (conn, cookie, nullptr);
	if (!reply)
		return std::nullopt;
	std::optional<std::string> result;
	// A missing property has format 0 and gives nothing, while an empty 8-bit one gives an empty
	// string.
	if (reply->format == 8)
		result = std::string (static_cast<const char*> (xcb_get_property_value (reply)),
							  static_cast<size_t> (xcb_get_property_value_length (reply)));
	std::free (reply);
	return result;
}

void X11Clipboard::handleRequest (const xcb_selection_request_event_t& request)
{
	auto* conn = connection.get ();
	const auto targets = connection.atom ("TARGETS");
	const auto utf8 = connection.atom ("UTF8_STRING");
	const auto textAtom = connection.atom ("TEXT");
	// Old clients leave the property out: the target names it.
	const auto property = request.property != XCB_NONE ? request.property : request.target;

	// Stays XCB_NONE, a refusal, unless a branch below has written the property; the data must be
	// in place before the requestor is notified.
	xcb_atom_t answered = XCB_NONE;
	if (request.selection == connection.atom ("CLIPBOARD") && request.owner == window)
	{
		if (request.target == targets)
		{
			const xcb_atom_t offered[] = {targets, utf8, XCB_ATOM_STRING, textAtom};
			xcb_change_property (conn, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32, 4,
								 offered);
			answered = property;
		}
		else if (request.target == utf8 || request.target == XCB_ATOM_STRING || request.target == textAtom)
		{
			const xcb_atom_t type = request.target == XCB_ATOM_STRING ? xcb_atom_t (XCB_ATOM_STRING) : utf8;
			xcb_change_property (conn, XCB_PROP_MODE_REPLACE, request.requestor, property, type, 8,
								 static_cast<uint32_t> (text.size ()), text.data ());
			answered = property;
		}
	}
	answerSelectionRequest (conn, request, answered);
}

// Time, selection and target are echoed from the request so the requestor can match the answer to
// its question.
void answerSelectionRequest (xcb_connection_t* conn, const xcb_selection_request_event_t& request, xcb_atom_t property)
{
	xcb_selection_notify_event_t answer {};
	answer.response_type = XCB_SELECTION_NOTIFY;
	answer.time = request.time;
	answer.requestor = request.requestor;
	answer.selection = request.selection;
	answer.target = request.target;
	answer.property = property;
	xcb_send_event (conn, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*> (&answer));
	xcb_flush (conn);
}

} // namespace vgui::X11
