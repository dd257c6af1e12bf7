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

private:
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

	xcb_window_t source {XCB_NONE};
	uint32_t version {0};
	xcb_atom_t chosenType {XCB_NONE};
	bool fetched {false};
	SharedPointer<CDropSource> data;
	CPoint lastWhere;
	DragOperation lastOperation {DragOperation::None};
};

} // namespace vgui::X11
