#pragma once

#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/dnd/DropTargetTracker.h"

#include <xcb/xcb.h>

#include <memory>
#include <string>
#include <vector>

namespace vgui {
class CFrame;
}

namespace vgui::X11 {

class X11Clipboard;
class X11Connection;

// The frame window's side of drags from other programs (XDND, versions 3 to 5): enter (three
// types or the source's type list), position with the action, status, leave, drop and finished.
// The dragged items are asked of the source once per drag, as text/uri-list (files and folders,
// percent-decoded to UTF-8 paths; only paths that exist as regular files or folders pass) or as
// plain text, and the drag reaches the views through the same drop-target tracking as a drag
// inside the frame.
//
// A frame embedded in a host's window is invisible to sources, which look for XdndAware on
// top-level windows only: when the host's top-level window speaks no XDND itself, the first frame
// in it marks it XdndAware with an XdndProxy naming the frame's window. Drags over that top-level
// then come to that frame, which hands each position to the frame of the same top-level under the
// pointer (and refuses positions over the host's own parts). When the frame closes, another frame
// in the same top-level takes the proxy over, or the marks are taken away.
class X11DropTarget
{
public:
	static constexpr uint32_t kMinVersion = 3;
	static constexpr uint32_t kVersion = 5;

	X11DropTarget (X11Connection& connection, X11Clipboard& clipboard, xcb_window_t window, CFrame* frame);
	~X11DropTarget ();

	// True when the message was one of the protocol's (handled).
	bool handleClientMessage (const xcb_client_message_event_t& message);
	// The frame closes: the drag is forgotten without telling any view.
	void reset ();

	// Paths of a text/uri-list: local file URIs decoded, anything else left out; no check of the
	// file system.
	static std::vector<std::string> pathsFromUriList (const std::string& list);

	// True when the window is one of the open frames' windows.
	static bool isFrameWindow (xcb_window_t window);
	// The host's top-level window this frame takes drops for (none when the frame's window is
	// a top-level itself, or the host takes drops on its own).
	xcb_window_t getTopLevel () const { return topLevel; }

private:
	// The client top-level window above the frame's window (the nearest with WM_STATE, else the
	// child of the root), or none when the frame's window is a child of the root.
	xcb_window_t findTopLevel ();
	void adoptTopLevel ();
	void leaveTopLevel ();
	// Messages that came through the top-level's proxy: each goes to the frame under the pointer.
	void route (const xcb_client_message_event_t& message);
	X11DropTarget* frameAt (int16_t rootX, int16_t rootY);
	// Positions over the host's own parts are refused, and a drop there is finished at once.
	void refuse (const xcb_client_message_event_t& message, bool finished);
	void enter (const xcb_client_message_event_t& message);
	void position (const xcb_client_message_event_t& message);
	void leave ();
	void drop (const xcb_client_message_event_t& message);
	// Asks the source for its items once; the package stays empty when it gave none.
	void fetchData (xcb_timestamp_t time);
	void sendStatus (DragOperation operation);
	void sendFinished (DragOperation operation);
	void send (xcb_atom_t type, const uint32_t (&data)[5]);
	Modifiers currentModifiers () const;
	xcb_atom_t actionAtom (DragOperation operation);

	X11Connection& connection;
	X11Clipboard& clipboard;
	xcb_window_t window;
	DropTargetTracker tracker;

	// The window the source sends to (the frame's, or the top-level it serves as proxy of): the
	// answers name it.
	xcb_window_t targetWindow {XCB_NONE};
	xcb_window_t topLevel {XCB_NONE};
	// Whether the top-level's marks name this frame's window.
	bool proxyHolder {false};
	// As the proxy holder: the source's enter, and the frame of the top-level the drag is over.
	xcb_client_message_event_t routedEnter {};
	X11DropTarget* routedTo {nullptr};
	xcb_window_t source {XCB_NONE};
	uint32_t version {0};
	xcb_atom_t chosenType {XCB_NONE};
	bool fetched {false};
	SharedPointer<CDropSource> data;
	CPoint lastWhere;
	DragOperation lastOperation {DragOperation::None};
};

} // namespace vgui::X11
