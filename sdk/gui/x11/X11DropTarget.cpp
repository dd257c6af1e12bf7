/*
 * Takes part in XDND drags as the receiving side: it turns the source's messages into move, leave
 * and drop calls on a DropTargetTracker and answers with status and finished messages.
 * handleClientMessage is the way in; messages for a top-level served as proxy pass through route,
 * which replays the stored enter to the frame under the pointer, while others go straight to this
 * frame. enter chooses the data type, the first position or drop fetches the data, and reset ends
 * the drag's state. The open frames share a static list, used to find the frame under a point and
 * an heir for the proxy marks.
 */
#include "sdk/gui/x11/X11DropTarget.h"

#include "sdk/gui/base/UTF8.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/x11/X11Clipboard.h"
#include "sdk/gui/x11/X11Connection.h"
#include "sdk/gui/x11/X11Input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <utility>

namespace vgui::X11 {
namespace {

// %XX sequences decoded; nothing for a broken sequence or an encoded NUL.
std::optional<std::string> percentDecoded (const std::string& text)
{
	std::string out;
	for (size_t i = 0; i < text.size (); ++i)
	{
		if (text[i] != '%')
		{
			out += text[i];
			continue;
		}
		// Both digits must lie inside the text: for "ab%4" the index is 2, and 2 + 2 reaches the
		// size of 4, so the whole text is rejected.
		if (i + 2 >= text.size ())
			return std::nullopt;
		const int high = utf8::hexDigitValue (text[i + 1]);
		const int low = utf8::hexDigitValue (text[i + 2]);
		if (high < 0 || low < 0 || (high == 0 && low == 0))
			return std::nullopt;
		// For %2F the digits are 2 and 15, and 2 * 16 + 15 gives 47, a slash. Bytes are put out
		// one at a time, so a UTF-8 character encoded as several sequences comes together again.
		out += static_cast<char> (high * 16 + low);
		i += 2;
	}
	return out;
}

bool isLocalHost (const std::string& host)
{
	if (host.empty () || host == "localhost")
		return true;
	// gethostname may cut a long name without ending it; the zeroed array and the byte kept back
	// guarantee a terminator for the comparison.
	char name[256] = {};
	return ::gethostname (name, sizeof (name) - 1) == 0 && host == name;
}

// stat follows symbolic links, so a link passes or fails by what it points to. Devices, sockets
// and pipes fail, as does a path that cannot be reached.
bool isFileOrFolder (const std::string& path)
{
	struct stat info;
	return ::stat (path.c_str (), &info) == 0 && (S_ISREG (info.st_mode) || S_ISDIR (info.st_mode));
}

// The drop targets of the open frames.
std::vector<X11DropTarget*>& openTargets ()
{
	// Constructors append and destructors erase, so the order is that of opening; it decides which
	// frame wins when several match in frameAt or leaveTopLevel.
	static std::vector<X11DropTarget*> list;
	return list;
}

} // namespace

X11DropTarget::X11DropTarget (X11Connection& connection, X11Clipboard& clipboard, xcb_window_t window, CFrame* frame)
	: connection (connection), clipboard (clipboard), window (window), tracker (frame)
{
	openTargets ().push_back (this);
	adoptTopLevel ();
}

// A drag into this frame is forgotten without telling its views, but one that was routed on to
// another frame gets a leave there, since this frame will pass on no more messages. The proxy
// marks are handed over last.
X11DropTarget::~X11DropTarget ()
{
	reset ();
	if (routedTo && routedTo != this)
		routedTo->leave ();
	routedTo = nullptr;
	auto& list = openTargets ();
	list.erase (std::remove (list.begin (), list.end (), this), list.end ());
	// Another frame may hold the proxy and be routing a drag here; without this its next message
	// would call into a destroyed object.
	for (auto* other : list)
		if (other->routedTo == this)
			other->routedTo = nullptr;
	leaveTopLevel ();
}

bool X11DropTarget::isFrameWindow (xcb_window_t window)
{
	if (window == XCB_NONE)
		return false;
	const auto& list = openTargets ();
	return std::any_of (list.begin (), list.end (), [window] (auto* target) { return target->window == window; });
}

// Climbs from the frame's window towards the root. The nearest ancestor with WM_STATE wins over
// the child of the root because a window manager often wraps the client window in a decoration
// window of its own, and the marks belong on the client.
xcb_window_t X11DropTarget::findTopLevel ()
{
	auto* conn = connection.get ();
	const auto root = connection.getScreen ()->root;
	const auto wmState = connection.atom ("WM_STATE");
	xcb_window_t current = window;
	xcb_window_t client = XCB_NONE;
	// Each step costs a round trip or two to the server, and the climb gives up after 64 of them
	// with what it reached.
	for (int depth = 0; depth < 64; ++depth)
	{
		auto* tree = xcb_query_tree_reply (conn, xcb_query_tree (conn, current), nullptr);
		if (!tree)
			return XCB_NONE;
		const auto parent = tree->parent;
		std::free (tree);
		if (parent == root || parent == XCB_NONE)
			break;
		current = parent;
		if (client == XCB_NONE)
			if (auto* state = xcb_get_property_reply (
					conn, xcb_get_property (conn, 0, current, wmState, XCB_ATOM_ANY, 0, 0), nullptr))
			{
				// Zero words of the value were asked for: a type other than none is enough to know
				// that the property exists.
				if (state->type != XCB_NONE)
					client = current;
				std::free (state);
			}
	}
	// No step up was made, so the frame's window is itself a child of the root and sources can
	// find it directly.
	if (current == window)
		return XCB_NONE;
	return client != XCB_NONE ? client : current;
}

// Leaves topLevel unset when there is no window above or when the host handles drops itself. A
// frame that finds the marks already naming a frame of this process records the top-level without
// becoming the holder, which makes it a candidate for routing and for inheriting the proxy.
void X11DropTarget::adoptTopLevel ()
{
	const auto candidate = findTopLevel ();
	if (candidate == XCB_NONE)
		return;
	auto* conn = connection.get ();
	const auto proxyAtom = connection.atom ("XdndProxy");
	const auto awareAtom = connection.atom ("XdndAware");
	const auto proxyOf = connection.readWord (candidate, proxyAtom, XCB_ATOM_WINDOW);
	if (proxyOf && isFrameWindow (*proxyOf))
	{
		// Another frame of this process serves the top-level already.
		topLevel = candidate;
		return;
	}
	// A proxy whose window is gone was left by a program that ended.
	bool staleProxy = false;
	if (proxyOf)
	{
		auto* attributes = xcb_get_window_attributes_reply (conn, xcb_get_window_attributes (conn, *proxyOf), nullptr);
		staleProxy = attributes == nullptr;
		std::free (attributes);
	}
	// A host that takes drops on its own keeps them.
	if (!staleProxy && connection.readWord (candidate, awareAtom, XCB_ATOM_ATOM))
		return;
	const uint32_t version = kVersion;
	xcb_change_property (conn, XCB_PROP_MODE_REPLACE, candidate, awareAtom, XCB_ATOM_ATOM, 32, 1, &version);
	xcb_change_property (conn, XCB_PROP_MODE_REPLACE, candidate, proxyAtom, XCB_ATOM_WINDOW, 32, 1, &window);
	// XDND asks the proxy window to carry an XdndProxy naming itself; sources use it to tell a
	// live proxy from a leftover window id.
	xcb_change_property (conn, XCB_PROP_MODE_REPLACE, window, proxyAtom, XCB_ATOM_WINDOW, 32, 1, &window);
	xcb_flush (conn);
	topLevel = candidate;
	proxyHolder = true;
}

// Both fields are cleared up front, so a second call does nothing, and a frame that never held the
// proxy only forgets its top-level.
void X11DropTarget::leaveTopLevel ()
{
	const auto served = std::exchange (topLevel, XCB_NONE);
	if (!std::exchange (proxyHolder, false))
		return;
	auto* conn = connection.get ();
	const auto proxyAtom = connection.atom ("XdndProxy");
	const auto list = openTargets ();
	// Any remaining frame with the same top-level will do. The top-level stays XdndAware then, and
	// only the proxy has to name the new window.
	const auto heir =
		std::find_if (list.begin (), list.end (), [served] (auto* other) { return other->topLevel == served; });
	if (heir != list.end ())
	{
		const auto heirWindow = (*heir)->window;
		xcb_change_property (conn, XCB_PROP_MODE_REPLACE, served, proxyAtom, XCB_ATOM_WINDOW, 32, 1, &heirWindow);
		xcb_change_property (conn, XCB_PROP_MODE_REPLACE, heirWindow, proxyAtom, XCB_ATOM_WINDOW, 32, 1, &heirWindow);
		(*heir)->proxyHolder = true;
	}
	else
	{
		xcb_delete_property (conn, served, connection.atom ("XdndAware"));
		xcb_delete_property (conn, served, proxyAtom);
	}
	// The connection closes next: the server must have handled the change by then.
	std::free (xcb_get_input_focus_reply (conn, xcb_get_input_focus (conn), nullptr));
}

std::vector<std::string> X11DropTarget::pathsFromUriList (const std::string& list)
{
	std::vector<std::string> paths;
	std::stringstream lines (list);
	std::string line;
	while (std::getline (lines, line))
	{
		// The list's lines end in CR LF and getline removes only the LF.
		if (!line.empty () && line.back () == '\r')
			line.pop_back ();
		constexpr std::string_view scheme = "file://";
		if (line.empty () || line[0] == '#' || line.compare (0, scheme.size (), scheme) != 0)
			continue;
		auto rest = line.substr (scheme.size ());
		// "localhost/tmp/a" splits into the host "localhost" and the path "/tmp/a", which keeps
		// its leading slash.
		const auto slash = rest.find ('/');
		if (slash == std::string::npos || !isLocalHost (rest.substr (0, slash)))
			continue;
		if (auto path = percentDecoded (rest.substr (slash)))
			paths.push_back (*path);
	}
	return paths;
}

bool X11DropTarget::handleClientMessage (const xcb_client_message_event_t& message)
{
	if (message.format != 32)
		return false;
	const bool protocol = message.type == connection.atom ("XdndEnter") ||
						  message.type == connection.atom ("XdndPosition") ||
						  message.type == connection.atom ("XdndLeave") || message.type == connection.atom ("XdndDrop");
	// The window the message was addressed to decides: the top-level means a drag to be shared
	// among frames, the frame's own window a drag for this frame alone.
	if (protocol && proxyHolder && message.window == topLevel && topLevel != XCB_NONE)
	{
		route (message);
		return true;
	}
	if (message.type == connection.atom ("XdndEnter"))
		enter (message);
	else if (message.type == connection.atom ("XdndPosition"))
		position (message);
	else if (message.type == connection.atom ("XdndLeave"))
	{
		// A late leave from an earlier source must not end the drag of the present one; it still
		// counts as handled.
		if (message.data.data32[0] == source)
			leave ();
	}
	else if (message.type == connection.atom ("XdndDrop"))
		drop (message);
	else
		return false;
	return true;
}

// Keeps the routing state apart from the frame's own drag state, so this frame can be one of the
// candidates itself and is then called like any other.
void X11DropTarget::route (const xcb_client_message_event_t& message)
{
	if (message.type == connection.atom ("XdndEnter"))
	{
		// An enter carries no position, so no frame can be chosen yet: it is stored and replayed
		// to each frame the pointer reaches.
		if (auto* previous = std::exchange (routedTo, nullptr))
			previous->leave ();
		routedEnter = message;
		return;
	}
	const auto routedSource = routedEnter.data.data32[0];
	if (routedSource == XCB_NONE || message.data.data32[0] != routedSource)
		return;
	if (message.type == connection.atom ("XdndPosition"))
	{
		// The root point is packed with x in the high half and y in the low: 0x00640032 is (100,
		// 50). The signed casts keep coordinates left of or above the root's origin negative.
		const auto rootX = static_cast<int16_t> (message.data.data32[2] >> 16);
		const auto rootY = static_cast<int16_t> (message.data.data32[2] & 0xffff);
		auto* under = frameAt (rootX, rootY);
		if (under != routedTo)
		{
			// The old frame hears its leave before the new one enters. The new frame starts with
			// an empty state and asks the source for the data again.
			if (routedTo)
				routedTo->leave ();
			routedTo = under;
			if (under)
				under->enter (routedEnter);
		}
		if (under)
			under->position (message);
		else
			refuse (message, false);
		return;
	}
	if (message.type == connection.atom ("XdndDrop"))
	{
		// The drop goes to the frame of the last position, without searching again; with no frame
		// there the source is still told that the drag finished.
		if (routedTo)
			routedTo->drop (message);
		else
			refuse (message, true);
	}
	else if (routedTo)
		routedTo->leave ();
	routedTo = nullptr;
	// With the stored enter cleared, further messages are ignored until the next enter.
	routedEnter = {};
}

// Returns the first open frame of this top-level whose visible window holds the root point, or
// null over the host's own parts.
X11DropTarget* X11DropTarget::frameAt (int16_t rootX, int16_t rootY)
{
	auto* conn = connection.get ();
	const auto root = connection.getScreen ()->root;
	for (auto* candidate : openTargets ())
	{
		if (candidate->topLevel != topLevel)
			continue;
		// All three requests go out before the first reply is awaited, so a candidate costs about
		// one round trip instead of three.
		auto translated = xcb_translate_coordinates (conn, root, candidate->window, rootX, rootY);
		auto geometry = xcb_get_geometry (conn, candidate->window);
		auto attributes = xcb_get_window_attributes (conn, candidate->window);
		auto* where = xcb_translate_coordinates_reply (conn, translated, nullptr);
		auto* size = xcb_get_geometry_reply (conn, geometry, nullptr);
		auto* state = xcb_get_window_attributes_reply (conn, attributes, nullptr);
		const bool inside = where && size && state && state->map_state == XCB_MAP_STATE_VIEWABLE && where->dst_x >= 0 &&
							where->dst_y >= 0 && where->dst_x < size->width && where->dst_y < size->height;
		std::free (where);
		std::free (size);
		std::free (state);
		if (inside)
			return candidate;
	}
	return nullptr;
}

void X11DropTarget::refuse (const xcb_client_message_event_t& message, bool finished)
{
	// Not accepted; positions are still wanted everywhere, for the frames in the top-level.
	const uint32_t status[5] = {topLevel, 2u, 0, 0, XCB_NONE};
	const uint32_t done[5] = {topLevel, 0, 0, 0, 0};
	connection.sendMessage (message.data.data32[0], message.data.data32[0],
							connection.atom (finished ? "XdndFinished" : "XdndStatus"), finished ? done : status);
}

// Clears only this frame's own drag. The top-level, the proxy role and the routing fields stay,
// because a routed frame is reset in the middle of a drag that goes on.
void X11DropTarget::reset ()
{
	tracker.reset ();
	source = XCB_NONE;
	targetWindow = XCB_NONE;
	version = 0;
	chosenType = XCB_NONE;
	fetched = false;
	data = nullptr;
	lastOperation = DragOperation::None;
}

void X11DropTarget::enter (const xcb_client_message_event_t& message)
{
	// A new drag replaces one that never said goodbye.
	if (source != XCB_NONE)
		leave ();
	// The version sits in the top byte and bit 0 tells of a longer type list: 0x05000001 means
	// version 5 with a list. For a version that is too old the source stays unset, so its later
	// messages are ignored.
	const uint32_t sourceVersion = message.data.data32[1] >> 24;
	if (sourceVersion < kMinVersion)
		return;
	source = message.data.data32[0];
	targetWindow = message.window;
	version = std::min (sourceVersion, kVersion);
	std::vector<xcb_atom_t> types;
	if (message.data.data32[1] & 1)
	{
		auto* conn = connection.get ();
		auto cookie = xcb_get_property (conn, 0, source, connection.atom ("XdndTypeList"), XCB_ATOM_ATOM, 0, 1024);
		if (auto* reply = xcb_get_property_reply (conn, cookie, nullptr))
		{
			if (reply->format == 32)
			{
				auto* atoms = static_cast<const xcb_atom_t*> (xcb_get_property_value (reply));
				// The value's length is in bytes and an atom takes four, so 12 bytes are three
				// types.
				types.assign (atoms, atoms + xcb_get_property_value_length (reply) / 4);
			}
			std::free (reply);
		}
	}
	else
		for (int i = 2; i < 5; ++i)
			if (message.data.data32[i] != XCB_NONE)
				types.push_back (message.data.data32[i]);
	// The order here decides, not the source's: files win over text when both are offered.
	for (const char* name : {"text/uri-list", "text/plain;charset=utf-8", "UTF8_STRING", "text/plain"})
	{
		const auto atom = connection.atom (name);
		if (std::find (types.begin (), types.end (), atom) != types.end ())
		{
			chosenType = atom;
			break;
		}
	}
	data = makeOwned<CDropSource> ();
}

// Converts the root point to the frame's pixels, fetches the data if needed, asks the views and
// always answers a message of the current source, since a source waits for the status before it
// sends its next position.
void X11DropTarget::position (const xcb_client_message_event_t& message)
{
	if (source == XCB_NONE || message.data.data32[0] != source)
		return;
	auto* conn = connection.get ();
	const auto rootX = static_cast<int16_t> (message.data.data32[2] >> 16);
	const auto rootY = static_cast<int16_t> (message.data.data32[2] & 0xffff);
	auto* screen = connection.getScreen ();
	if (auto* reply = xcb_translate_coordinates_reply (
			conn, xcb_translate_coordinates (conn, screen->root, window, rootX, rootY), nullptr))
	{
		lastWhere = CPoint (reply->dst_x, reply->dst_y);
		std::free (reply);
	}
	// The selection is requested with the timestamp of the message that caused it, which is word 3
	// in a position and word 2 in a drop.
	if (!fetched)
		fetchData (message.data.data32[3]);
	lastOperation =
		data && data->getCount () > 0 ? tracker.move (data, lastWhere, currentModifiers ()) : DragOperation::None;
	sendStatus (lastOperation);
}

void X11DropTarget::leave ()
{
	if (data)
		tracker.leave (data, lastWhere, currentModifiers ());
	reset ();
}

void X11DropTarget::drop (const xcb_client_message_event_t& message)
{
	if (source == XCB_NONE || message.data.data32[0] != source)
		return;
	// A drop can come with no position before it, so the data may still have to be fetched.
	if (!fetched)
		fetchData (message.data.data32[2]);
	auto operation = DragOperation::None;
	if (data && data->getCount () > 0)
		operation = tracker.drop (data, lastWhere, currentModifiers ());
	else
		tracker.leave (data, lastWhere, currentModifiers ());
	// The answer goes out before reset, which clears the source it is sent to.
	sendFinished (operation);
	reset ();
}

void X11DropTarget::fetchData (xcb_timestamp_t time)
{
	// Set before the request, so that a source that gives nothing is not asked again at every
	// position.
	fetched = true;
	data = makeOwned<CDropSource> ();
	if (chosenType == XCB_NONE)
		return;
	auto answer = clipboard.requestSelection (connection.atom ("XdndSelection"), chosenType, time);
	if (!answer)
		return;
	if (chosenType == connection.atom ("text/uri-list"))
	{
		// Only what exists as a file or a folder reaches the views; nothing is read here.
		for (const auto& path : pathsFromUriList (*answer))
			if (isFileOrFolder (path))
				data->addFilePath (path);
	}
	else if (!answer->empty ())
		data->addText (*answer);
}

xcb_atom_t X11DropTarget::actionAtom (DragOperation operation)
{
	switch (operation)
	{
		case DragOperation::Copy:
			return connection.atom ("XdndActionCopy");
		case DragOperation::Move:
			return connection.atom ("XdndActionMove");
		default:
			return XCB_NONE;
	}
}

void X11DropTarget::sendStatus (DragOperation operation)
{
	const bool accepted = operation != DragOperation::None;
	// Positions are wanted everywhere: the views under the pointer decide.
	const uint32_t data32[5] = {targetWindow, (accepted ? 1u : 0u) | 2u, 0, 0, actionAtom (operation)};
	send (connection.atom ("XdndStatus"), data32);
}

void X11DropTarget::sendFinished (DragOperation operation)
{
	const bool accepted = operation != DragOperation::None;
	// The success bit and the action came with version 5; older sources get zeros there.
	const uint32_t data32[5] = {targetWindow, version >= 5 && accepted ? 1u : 0u,
								version >= 5 ? actionAtom (operation) : 0, 0, 0};
	send (connection.atom ("XdndFinished"), data32);
}

void X11DropTarget::send (xcb_atom_t type, const uint32_t (&data32)[5])
{
	if (source != XCB_NONE)
		connection.sendMessage (source, source, type, data32);
}

// Asks the server for the keys held at the moment of the call; a failed query counts as none held.
Modifiers X11DropTarget::currentModifiers () const
{
	auto* conn = connection.get ();
	auto* reply = xcb_query_pointer_reply (conn, xcb_query_pointer (conn, window), nullptr);
	if (!reply)
		return {};
	auto modifiers = modifiersFromState (reply->mask);
	std::free (reply);
	return modifiers;
}

} // namespace vgui::X11
