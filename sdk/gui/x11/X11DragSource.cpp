/*
 * Carries a drag of file paths out of the frame to other programs by the XDND protocol. Each move
 * finds the window under the pointer, sends enter and leave messages as it changes, and reports
 * positions one at a time, paced by the target's status replies. A drop is sent at once or held
 * until an outstanding status arrives; the target then fetches the URI list through the selection
 * and reports that it has finished. That report, a refusal or a timeout leads to finish, which
 * clears the state and calls the callback. A non-empty callback marks a drop in progress.
 */
#include "sdk/gui/x11/X11DragSource.h"

#include "sdk/gui/x11/X11Clipboard.h"
#include "sdk/gui/x11/X11Connection.h"
#include "sdk/gui/x11/X11DropTarget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vgui::X11 {
namespace {

bool isUnreserved (unsigned char c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
		   c == '_' || c == '~' || c == '/';
}

} // namespace

X11DragSource::X11DragSource (X11Connection& connection, xcb_window_t window, IRunLoopService* runLoop)
	: connection (connection), window (window), runLoop (shared (runLoop)), image (connection)
{}

X11DragSource::~X11DragSource ()
{
	reset ();
}

std::string X11DragSource::uriListFromPaths (const std::vector<std::string>& paths)
{
	static const char digits[] = "0123456789ABCDEF";
	std::string list;
	for (const auto& path : paths)
	{
		list += "file://";
		// Unsigned, so bytes of 0x80 and above index the digits correctly: 0xC3 gives "%C3".
		for (unsigned char c : path)
		{
			if (isUnreserved (c))
				list += static_cast<char> (c);
			else
			{
				list += '%';
				list += digits[c >> 4];
				list += digits[c & 15];
			}
		}
		list += "\r\n";
	}
	return list;
}

// False means the drag cannot go out: no data, a drop still in progress, or an item that is not a
// file path. True does not mean that a target was found.
bool X11DragSource::move (const DragDescription& description, const CPoint& where, double scale)
{
	auto* data = description.data.get ();
	if (!data || ended)
		return false;
	auto* conn = connection.get ();
	// The list is built and the selection claimed only on the first move. Later moves reuse both
	// until finish, reset or an unsuccessful drop clears owning.
	if (!owning)
	{
		std::vector<std::string> paths;
		for (uint32_t i = 0; i < data->getCount (); ++i)
		{
			const void* bytes = nullptr;
			IDataPackage::Type type;
			const auto size = data->getData (i, bytes, type);
			if (type != IDataPackage::kFilePath)
				return false;
			paths.emplace_back (static_cast<const char*> (bytes), size);
		}
		uriList = uriListFromPaths (paths);
		xcb_set_selection_owner (conn, window, connection.atom ("XdndSelection"), XCB_CURRENT_TIME);
		owning = true;
	}
	auto* reply = xcb_translate_coordinates_reply (
		conn,
		xcb_translate_coordinates (conn, window, connection.getScreen ()->root, static_cast<int16_t> (where.x),
								   static_cast<int16_t> (where.y)),
		nullptr);
	if (!reply)
		return true;
	const auto rootX = reply->dst_x;
	const auto rootY = reply->dst_y;
	std::free (reply);
	image.show (description.bitmap, scale, description.bitmapOffset, rootX, rootY);

	uint32_t newVersion = 0;
	xcb_window_t newProxy = XCB_NONE;
	const auto newTarget = findTarget (rootX, rootY, newVersion, newProxy);
	if (newTarget != target)
	{
		// Sent while target and proxy still name the old window, since sendTo addresses its
		// message by them.
		leaveTarget ();
		target = newTarget;
		proxy = newProxy;
		version = newVersion;
		if (target != XCB_NONE)
		{
			// The version goes in the top byte, so 5 becomes 0x05000000. The low bit stays clear
			// because the one type offered fits in the message itself.
			const uint32_t enter[5] = {window, version << 24, connection.atom ("text/uri-list"), 0, 0};
			sendTo ("XdndEnter", enter);
		}
	}
	if (target != XCB_NONE)
	{
		// One position at a time: the latest waits for the answer to the one before.
		pendingRoot = {rootX, rootY};
		// A newer point overwrites one still waiting, so a slow target gets the latest position
		// rather than a backlog.
		positionPending = true;
		if (!awaitingStatus)
			sendPendingPosition ();
	}
	return true;
}

void X11DragSource::sendPendingPosition ()
{
	// Both root coordinates share one word, x in the high half: 300 and 200 give 0x012C00C8. The
	// casts through uint16_t keep a negative y from spilling into x.
	const uint32_t position[5] = {window, 0,
								  static_cast<uint32_t> (static_cast<uint16_t> (pendingRoot.x)) << 16 |
									  static_cast<uint16_t> (pendingRoot.y),
								  XCB_CURRENT_TIME, connection.atom ("XdndActionCopy")};
	sendTo ("XdndPosition", position);
	positionPending = false;
	awaitingStatus = true;
}

// Returns the window to address and fills in its version and proxy. The version is written only
// when a target is found.
xcb_window_t X11DragSource::findTarget (int16_t rootX, int16_t rootY, uint32_t& targetVersion,
										xcb_window_t& targetProxy)
{
	auto* conn = connection.get ();
	const auto root = connection.getScreen ()->root;
	const auto aware = connection.atom ("XdndAware");
	xcb_window_t current = root;
	// Down from the root to the first window that speaks XDND (window managers wrap top-levels
	// in frames of their own).
	for (int depth = 0; depth < 16; ++depth)
	{
		xcb_window_t child = XCB_NONE;
		// The drag image lies under the pointer and would be the child the server reports at the
		// root, so the top-level windows are searched without it. Deeper levels can ask the server
		// directly.
		if (depth == 0 && image.getShownWindow () != XCB_NONE)
			child = topLevelAt (rootX, rootY, image.getShownWindow ());
		else
		{
			auto* reply = xcb_translate_coordinates_reply (
				conn, xcb_translate_coordinates (conn, root, current, rootX, rootY), nullptr);
			if (!reply)
				return XCB_NONE;
			child = reply->child;
			std::free (reply);
		}
		if (child == XCB_NONE)
			return XCB_NONE;
		// Our own window takes the drag in the frame, not through XDND.
		if (child == window)
			return XCB_NONE;
		current = child;
		targetProxy = connection.readWord (current, connection.atom ("XdndProxy"), XCB_ATOM_WINDOW).value_or (XCB_NONE);
		// Drags between our own frames stay out of XDND: the frame that owns the items would have
		// to answer its own request for them.
		if (X11DropTarget::isFrameWindow (current) || X11DropTarget::isFrameWindow (targetProxy))
			return XCB_NONE;
		// When a proxy is named, its awareness counts, as it will receive the messages. Windows
		// without a version of 3 or more are passed over and the descent goes on; otherwise the
		// lower of both sides' versions is used.
		const auto found =
			connection.readWord (targetProxy != XCB_NONE ? targetProxy : current, aware, XCB_ATOM_ATOM).value_or (0);
		if (found >= 3)
		{
			targetVersion = std::min (found, kVersion);
			return current;
		}
	}
	return XCB_NONE;
}

xcb_window_t X11DragSource::topLevelAt (int16_t rootX, int16_t rootY, xcb_window_t ignored)
{
	auto* conn = connection.get ();
	auto* tree = xcb_query_tree_reply (conn, xcb_query_tree (conn, connection.getScreen ()->root), nullptr);
	if (!tree)
		return XCB_NONE;
	const auto* children = xcb_query_tree_children (tree);
	const int count = xcb_query_tree_children_length (tree);
	// Every question first, then the answers: one round trip for all top-level windows.
	std::vector<xcb_get_window_attributes_cookie_t> attributes (static_cast<size_t> (count));
	std::vector<xcb_get_geometry_cookie_t> geometries (static_cast<size_t> (count));
	for (int i = 0; i < count; ++i)
	{
		attributes[static_cast<size_t> (i)] = xcb_get_window_attributes (conn, children[i]);
		geometries[static_cast<size_t> (i)] = xcb_get_geometry (conn, children[i]);
	}
	xcb_window_t found = XCB_NONE;
	// The tree lists the children bottom first: the topmost that holds the point wins.
	for (int i = count - 1; i >= 0; --i)
	{
		auto* attribute = xcb_get_window_attributes_reply (conn, attributes[static_cast<size_t> (i)], nullptr);
		auto* geometry = xcb_get_geometry_reply (conn, geometries[static_cast<size_t> (i)], nullptr);
		if (found == XCB_NONE && attribute && geometry && children[i] != ignored &&
			attribute->map_state == XCB_MAP_STATE_VIEWABLE && rootX >= geometry->x && rootY >= geometry->y &&
			rootX < geometry->x + geometry->width + 2 * geometry->border_width &&
			rootY < geometry->y + geometry->height + 2 * geometry->border_width)
			found = children[i];
		std::free (attribute);
		std::free (geometry);
	}
	std::free (tree);
	return found;
}

// The proxy receives the message if there is one, but the message still names the real target.
void X11DragSource::sendTo (const char* type, const uint32_t (&data)[5])
{
	connection.sendMessage (proxy != XCB_NONE ? proxy : target, target, connection.atom (type), data);
}

// Clearing the target makes status replies that arrive late from it fail the check in
// handleClientMessage.
void X11DragSource::leaveTarget ()
{
	if (target != XCB_NONE)
	{
		const uint32_t data[5] = {window, 0, 0, 0, 0};
		sendTo ("XdndLeave", data);
	}
	target = proxy = XCB_NONE;
	accepted = false;
	action = XCB_NONE;
	awaitingStatus = positionPending = dropPending = false;
}

// Once a drop is in progress only the image is hidden; the exchange with the target must go on to
// its end.
void X11DragSource::leave ()
{
	image.hide ();
	if (ended)
		return;
	leaveTarget ();
}

void X11DragSource::drop (std::function<void (DragOperation)> endedFn)
{
	image.hide ();
	if (ended)
	{
		endedFn (DragOperation::None);
		return;
	}
	// Without a target, or with one that has answered and refused, there is nothing to wait for
	// and the callback runs at once.
	if (target == XCB_NONE || (!accepted && !awaitingStatus))
	{
		leaveTarget ();
		owning = false;
		endedFn (DragOperation::None);
		return;
	}
	ended = std::move (endedFn);
	// Released before the target answered the last position: the drop waits for its answer.
	if (awaitingStatus)
		dropPending = true;
	else
		sendDrop ();
	// A target that hangs or exits may never answer, so the timer ends the drop with None.
	if (runLoop)
		timeout = runLoop->addTimer (kFinishedTimeoutMs, [this] {
			std::fprintf (stderr, "editor: the drop target did not answer in time\n");
			// A leave message fits only while the drop is still held back; after XdndDrop the
			// target has been told to take the data.
			if (dropPending)
				leaveTarget ();
			finish (DragOperation::None);
		});
}

void X11DragSource::sendDrop ()
{
	const uint32_t data[5] = {window, 0, XCB_CURRENT_TIME, 0, 0};
	sendTo ("XdndDrop", data);
	dropPending = false;
}

// All state is cleared before the callback runs, so the callback may begin another drag. No
// message is sent to the target here.
void X11DragSource::finish (DragOperation operation)
{
	if (runLoop && timeout != IRunLoopService::kInvalidTimer)
		runLoop->removeTimer (timeout);
	timeout = IRunLoopService::kInvalidTimer;
	target = proxy = XCB_NONE;
	accepted = false;
	action = XCB_NONE;
	awaitingStatus = positionPending = dropPending = false;
	owning = false;
	if (auto endedFn = std::move (ended))
	{
		// A moved-from std::function has an unspecified state, and this member is tested as the
		// sign of a drop in progress.
		ended = nullptr;
		endedFn (operation);
	}
}

// Abandons the drag without calling the callback. The timer must be removed because its function
// captures this object.
void X11DragSource::reset ()
{
	image.hide ();
	if (runLoop && timeout != IRunLoopService::kInvalidTimer)
		runLoop->removeTimer (timeout);
	timeout = IRunLoopService::kInvalidTimer;
	ended = nullptr;
	if (target != XCB_NONE)
		leaveTarget ();
	owning = false;
}

DragOperation X11DragSource::operationOf (xcb_atom_t atom)
{
	if (atom == connection.atom ("XdndActionCopy"))
		return DragOperation::Copy;
	if (atom == connection.atom ("XdndActionMove"))
		return DragOperation::Move;
	// A target that names no action (or a private one) took a copy of the paths.
	return DragOperation::Copy;
}

// True means the message was an XDND reply and is dealt with, even if it was stale and ignored.
bool X11DragSource::handleClientMessage (const xcb_client_message_event_t& message)
{
	if (message.format != 32)
		return false;
	if (message.type == connection.atom ("XdndStatus"))
	{
		// The first word names the replying window; a reply from a window the drag has left must
		// not change the state for the current one.
		if (target == XCB_NONE || message.data.data32[0] != target)
			return true;
		accepted = (message.data.data32[1] & 1) != 0;
		action = message.data.data32[4];
		awaitingStatus = false;
		if (dropPending)
		{
			if (accepted)
				sendDrop ();
			else
			{
				// The leave goes out first, as finish clears the target it is addressed to.
				leaveTarget ();
				finish (DragOperation::None);
			}
		}
		else if (positionPending && !ended)
			sendPendingPosition ();
		return true;
	}
	if (message.type == connection.atom ("XdndFinished"))
	{
		if (ended && message.data.data32[0] == target)
		{
			// Before version 5 the message carries no result, so its arrival counts as success and
			// the action from the last status is used. In version 5, flag 1 with XdndActionMove
			// gives Move, and flag 0 gives None.
			const bool success = version < 5 || (message.data.data32[1] & 1) != 0;
			const auto performed = version >= 5 ? message.data.data32[2] : action;
			finish (success ? operationOf (performed) : DragOperation::None);
		}
		return true;
	}
	return false;
}

// True means the request was for the drag selection and has been answered, if only by a refusal.
// The list is served only while owning is set, so requests after finish are refused.
bool X11DragSource::handleSelectionRequest (const xcb_selection_request_event_t& request)
{
	if (request.selection != connection.atom ("XdndSelection"))
		return false;
	auto* conn = connection.get ();
	xcb_atom_t answered = XCB_NONE;
	const auto uriType = connection.atom ("text/uri-list");
	if (owning && request.target == uriType && request.property != XCB_NONE)
	{
		xcb_change_property (conn, XCB_PROP_MODE_REPLACE, request.requestor, request.property, uriType, 8,
							 static_cast<uint32_t> (uriList.size ()), uriList.data ());
		answered = request.property;
	}
	answerSelectionRequest (conn, request, answered);
	return true;
}

} // namespace vgui::X11
