#pragma once

#include "sdk/gui/dnd/DragAndDrop.h"
#include "sdk/gui/runloop/IRunLoopService.h"
#include "sdk/gui/x11/X11DragImage.h"

#include <xcb/xcb.h>

#include <functional>
#include <string>
#include <vector>

namespace vgui::X11 {

class X11Connection;

// The frame window as the source of a drag of file paths to other programs (XDND, versions 3 to
// 5): it owns XdndSelection and serves the paths as text/uri-list, sends enter, position, leave
// and drop to the top-level window under the pointer that is XdndAware (or to its proxy), and
// reports the operation of the target's finished message, or None when the target refused or
// did not answer within kFinishedTimeoutMs. A position waits for the status of the one before
// (only the latest is sent), and a release before that status drops once it came. The drag's
// image follows the pointer outside the window.
class X11DragSource
{
public:
	static constexpr uint32_t kVersion = 5;
	static constexpr uint32_t kFinishedTimeoutMs = 3000;

	X11DragSource (X11Connection& connection, xcb_window_t window, IRunLoopService* runLoop);
	~X11DragSource ();

	// The pointer at where (window pixels) outside the window, dragging the description's data
	// (file paths only) with its image drawn at scale under the pointer.
	bool move (const DragDescription& description, const CPoint& where, double scale);
	void leave ();
	void drop (std::function<void (DragOperation)> ended);
	// The frame closes: whatever runs is dropped, nobody is called back.
	void reset ();

	// True when the event belonged to the drag (handled).
	bool handleClientMessage (const xcb_client_message_event_t& message);
	bool handleSelectionRequest (const xcb_selection_request_event_t& request);

	// file:// URIs of the paths, percent-encoded, one per line ending in CR LF.
	static std::string uriListFromPaths (const std::vector<std::string>& paths);

private:
	// The XdndAware top-level window under the root point, or none; version is its XDND version,
	// and messages go to proxy.
	xcb_window_t findTarget (int16_t rootX, int16_t rootY, uint32_t& version, xcb_window_t& proxy);
	// The topmost viewable child of the root that holds the point, other than ignored.
	xcb_window_t topLevelAt (int16_t rootX, int16_t rootY, xcb_window_t ignored);
	void sendTo (const char* type, const uint32_t (&data)[5]);
	void sendPendingPosition ();
	void sendDrop ();
	void leaveTarget ();
	void finish (DragOperation operation);
	DragOperation operationOf (xcb_atom_t action);

	X11Connection& connection;
	xcb_window_t window;
	SharedPointer<IRunLoopService> runLoop;
	X11DragImage image;
	std::string uriList;
	bool owning {false};
	xcb_window_t target {XCB_NONE};
	xcb_window_t proxy {XCB_NONE};
	uint32_t version {0};
	bool accepted {false};
	// A position was sent and its status has not come; the latest position since then, and a
	// release that came meanwhile.
	bool awaitingStatus {false};
	bool positionPending {false};
	struct
	{
		int16_t x {0};
		int16_t y {0};
	} pendingRoot;
	bool dropPending {false};
	xcb_atom_t action {XCB_NONE};
	std::function<void (DragOperation)> ended;
	IRunLoopService::TimerID timeout {IRunLoopService::kInvalidTimer};
};

} // namespace vgui::X11
