/*
 * Shows a toolkit frame in a child window of the host's X11 window, turns X events into toolkit
 * events and paints changed areas through a back buffer. The run loop calls in through the
 * connection's descriptor or the repaint timer; both lead to processEvents, which empties the
 * event queue and then paints what pending has gathered. Waiting for a server reply can pull
 * events off the socket unnoticed, so keepQueuedEvents moves them to keptEvents for the timer to
 * handle. closeWindow takes everything down, while becomeInert stops the work when the window or
 * connection is lost but the object lives on.
 */
#include "sdk/gui/x11/X11Frame.h"

#include "sdk/gui/cairo/CairoDrawContext.h"
#include "sdk/gui/frame/CFrame.h"
#include "sdk/gui/x11/ExternalFileSelector.h"
#include "sdk/gui/x11/X11Clipboard.h"
#include "sdk/gui/x11/X11Connection.h"
#include "sdk/gui/x11/X11DragSource.h"
#include "sdk/gui/x11/X11DropTarget.h"

#include <cairo-xcb.h>
#include <cairo.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vgui::X11 {
namespace {

constexpr uint32_t kXEmbedEmbeddedNotify = 0;
constexpr uint32_t kXEmbedWindowActivate = 1;
constexpr uint32_t kXEmbedWindowDeactivate = 2;
constexpr uint32_t kXEmbedFocusIn = 4;
constexpr uint32_t kXEmbedFocusOut = 5;
constexpr uint32_t kXdndVersion = 5;

// The window's rectangle in whole pixels, grown outward.
xcb_rectangle_t wholePixels (const CRect& r)
{
	// Edges from 10.4 to 20.2 become x 10 and width 11, so partly covered pixels are included.
	auto left = std::floor (r.left);
	auto top = std::floor (r.top);
	auto right = std::ceil (r.right);
	auto bottom = std::ceil (r.bottom);
	return {static_cast<int16_t> (left), static_cast<int16_t> (top), static_cast<uint16_t> (right - left),
			static_cast<uint16_t> (bottom - top)};
}

// Whether the server reads 32-bit pixels of this visual and depth in cairo's ARGB32 layout (a
// little-endian 0x00RRGGBB word), so that the back buffer can be put as it is.
bool takesCairoPixels (xcb_connection_t* conn, const xcb_visualtype_t* visual, uint8_t depth)
{
	auto* setup = xcb_get_setup (conn);
	if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || visual->red_mask != 0xff0000 ||
		visual->green_mask != 0xff00 || visual->blue_mask != 0xff || (depth != 24 && depth != 32) ||
		setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
		return false;
	// A depth of 24 can also be stored packed in three bytes, which cairo's four-byte pixels would
	// not match.
	for (auto formats = xcb_setup_pixmap_formats_iterator (setup); formats.rem; xcb_format_next (&formats))
		if (formats.data->depth == depth)
			return formats.data->bits_per_pixel == 32;
	return false;
}

const char* const* cursorNames (CCursorType type)
{
	// Rows are indexed by the value of CCursorType, so they must keep the order of that enum. The
	// names of a row are tried from left to right, and the last column stays null to end that
	// search.
	static const char* const names[][3] = {
		{"left_ptr", nullptr, nullptr},
		{"watch", nullptr, nullptr},
		{"sb_h_double_arrow", nullptr, nullptr},
		{"sb_v_double_arrow", nullptr, nullptr},
		{"fleur", nullptr, nullptr},
		{"size_bdiag", "bottom_left_corner", nullptr},
		{"size_fdiag", "bottom_right_corner", nullptr},
		{"copy", "plus", nullptr},
		{"not-allowed", "X_cursor", nullptr},
		{"hand2", nullptr, nullptr},
		{"xterm", nullptr, nullptr},
	};
	auto index = static_cast<size_t> (type);
	// A type beyond the table gets the plain arrow.
	return index < std::size (names) ? names[index] : names[0];
}

// The clipboards of the open frames, the latest serving the toolkit.
std::vector<X11Clipboard*>& openClipboards ()
{
	static std::vector<X11Clipboard*> list;
	return list;
}

} // namespace

// The pixels behind the window, in one of two forms: an image in shared memory, with the shm
// fields set and no window surface, or an ordinary cairo image with a window surface to copy it
// to. Visual and depth are set once when the window opens and outlive release; everything else is
// rebuilt by ensureBackBuffer.
struct X11Frame::Surfaces
{
	cairo_surface_t* backBuffer {nullptr};
	cairo_surface_t* window {nullptr};
	xcb_visualtype_t* visual {nullptr};
	uint8_t depth {0};
	// The back buffer's pixels per window pixel, and its size.
	double density {1.};
	int width {0};
	int height {0};
	// The shared segment the back buffer lives in, while presents go through it.
	xcb_connection_t* shmConnection {nullptr};
	xcb_shm_seg_t shmSegment {0};
	void* shmAddress {nullptr};
	xcb_gcontext_t gc {0};
	// A put from the segment the server may still be reading.
	bool shmInFlight {false};

	~Surfaces () { release (); }
	void release ()
	{
		// The surfaces go first because the back buffer may be drawn over the shared memory that
		// is detached further down.
		if (backBuffer)
			cairo_surface_destroy (backBuffer);
		if (window)
			cairo_surface_destroy (window);
		backBuffer = window = nullptr;
		if (shmConnection)
		{
			// The detach is ordered after every put, so the server is done with the memory by
			// the time it handles it; the connection waits for it before the memory goes.
			xcb_shm_detach (shmConnection, shmSegment);
			if (gc)
				xcb_free_gc (shmConnection, gc);
			std::free (xcb_get_input_focus_reply (shmConnection, xcb_get_input_focus (shmConnection), nullptr));
		}
		if (shmAddress)
			shmdt (shmAddress);
		shmConnection = nullptr;
		shmAddress = nullptr;
		shmSegment = 0;
		gc = 0;
		shmInFlight = false;
		// Until the next buffer is made, the size reads as zero and the density as 1.
		density = 1.;
		width = height = 0;
	}
};

X11Frame::X11Frame (IPlatformFrameCallback* callback, const CRect& size, IRunLoopService* runLoop)
	: callback (callback), size (size), runLoop (shared (runLoop)), surfaces (std::make_unique<Surfaces> ())
{}

X11Frame::~X11Frame ()
{
	closeWindow ();
}

// Returns null when there is no run loop or the window cannot be opened; the half-built frame then
// goes away through its destructor.
SharedPointer<X11Frame> X11Frame::create (IPlatformFrameCallback* callback, const CRect& size, uint32_t parent,
										  IRunLoopService* runLoop)
{
	if (!runLoop)
	{
		std::fprintf (stderr, "editor: no run loop to serve the window\n");
		return nullptr;
	}
	auto frame = owned (new X11Frame (callback, size, runLoop));
	if (!frame->open (parent))
		return nullptr;
	return frame;
}

void X11Frame::registerFactory ()
{
	CFrame::registerPlatformFrameFactory (
		PlatformType::kX11EmbedWindowID,
		[] (IPlatformFrameCallback* frame, const CRect& size, void* parent,
			IPlatformFrameConfig* config) -> SharedPointer<IPlatformFrame> {
			auto* x11Config = dynamic_cast<FrameConfig*> (config);
			// The parent pointer is no address: its numeric value is the X window id. A config of
			// another type leaves the run loop null, which create refuses.
			auto window = static_cast<uint32_t> (reinterpret_cast<uintptr_t> (parent));
			return create (frame, size, window, x11Config ? x11Config->runLoop.get () : nullptr);
		});
}

// Connects, creates the child window, joins the run loop, then sets up clipboard and drag support.
// Each failure prints its reason and leaves the frame without a connection, which the other
// methods take as closed.
bool X11Frame::open (uint32_t parent)
{
	std::string error;
	connection = X11Connection::connect (error);
	if (!connection)
	{
		std::fprintf (stderr, "editor: %s\n", error.c_str ());
		return false;
	}
	auto* conn = connection->get ();
	auto* screen = connection->getScreen ();

	// The parent must exist, and the child shares its visual.
	auto geometry = xcb_get_window_attributes_reply (conn, xcb_get_window_attributes (conn, parent), nullptr);
	if (!parent || !geometry)
	{
		std::fprintf (stderr, "editor: the host's window 0x%x does not exist\n", parent);
		connection = nullptr;
		return false;
	}
	xcb_visualid_t visualID = geometry->visual;
	std::free (geometry);
	// The depth is filled in along with the visual. If the parent's visual is not found, the
	// root's serves instead.
	surfaces->visual = connection->visualType (visualID, &surfaces->depth);
	if (!surfaces->visual)
		surfaces->visual = connection->visualType (screen->root_visual, &surfaces->depth);

	window = xcb_generate_id (conn);
	const uint32_t eventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
							   XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
							   XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
							   XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
							   XCB_EVENT_MASK_PROPERTY_CHANGE;
	// X reads these values in the order of their mask bits, so the back pixel has to stand before
	// the event mask.
	const uint32_t values[] = {screen->black_pixel, eventMask};
	auto rect = wholePixels (size);
	// The window sits at the parent's origin whatever the rectangle's left and top. X refuses a
	// width or height of zero, hence the minimum of 1, and the checked form reports a failure here
	// instead of later in the event queue.
	auto cookie =
		xcb_create_window_checked (conn, XCB_COPY_FROM_PARENT, window, parent, 0, 0, std::max<uint16_t> (rect.width, 1),
								   std::max<uint16_t> (rect.height, 1), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
								   surfaces->visual->visual_id, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
	if (auto* failure = xcb_request_check (conn, cookie))
	{
		std::fprintf (stderr, "editor: cannot create a window in the host's window 0x%x (X error %d)\n", parent,
					  failure->error_code);
		std::free (failure);
		window = 0;
		connection = nullptr;
		return false;
	}

	// XEmbed version 0, not mapped: the embedder maps it, or the property's own notification
	// does for a parent that is no XEmbed socket.
	const uint32_t xembedInfo[] = {0, 0};
	auto xembedAtom = connection->atom ("_XEMBED_INFO");
	xcb_change_property (conn, XCB_PROP_MODE_REPLACE, window, xembedAtom, xembedAtom, 32, 2, xembedInfo);
	const uint32_t xdndVersion = kXdndVersion;
	xcb_change_property (conn, XCB_PROP_MODE_REPLACE, window, connection->atom ("XdndAware"), XCB_ATOM_ATOM, 32, 1,
						 &xdndVersion);
	xcb_flush (conn);

	watchedFd = connection->getFd ();
	if (!runLoop->addFd (watchedFd, [this] (int) { processEvents (); }))
	{
		std::fprintf (stderr, "editor: the run loop refused the X connection\n");
		// Cleared first so that closeWindow does not remove a descriptor the loop never took.
		watchedFd = -1;
		closeWindow ();
		return false;
	}
	// keptEvents owns what it is given: processEvents frees each event after handling it, and
	// closeWindow frees the rest.
	clipboard = std::make_unique<X11Clipboard> (*connection, window, [this] (xcb_generic_event_t* event) {
		keptEvents.push_back (event);
		scheduleRepaint ();
	});
	openClipboards ().push_back (clipboard.get ());
	CClipboard::setPlatformClipboard (clipboard.get ());
	// Drops need the views of a CFrame; with any other callback the frame takes none.
	if (auto* frame = dynamic_cast<CFrame*> (callback))
		dropTarget = std::make_unique<X11DropTarget> (*connection, *clipboard, window, frame);
	dragSource = std::make_unique<X11DragSource> (*connection, window, runLoop);

	// The whole window is due from the start, but paint holds it back until the window is mapped.
	pending.add (CRect (0., 0., size.getWidth (), size.getHeight ()));
	scheduleRepaint ();
	return true;
}

// Every step checks for or clears what it releases, so onFrameClosed and the destructor can both
// run it. The loop's handlers go first, as they hold a plain pointer to this frame.
void X11Frame::closeWindow ()
{
	if (runLoop)
	{
		if (repaintTimer != IRunLoopService::kInvalidTimer)
			runLoop->removeTimer (repaintTimer);
		if (watchedFd >= 0)
			runLoop->removeFd (watchedFd);
	}
	repaintTimer = IRunLoopService::kInvalidTimer;
	watchedFd = -1;
	// The surfaces, clipboard and drag objects work on the connection, so they go while it is
	// still open.
	surfaces->release ();
	releaseClipboard ();
	for (auto* event : keptEvents)
		std::free (event);
	keptEvents.clear ();
	if (connection)
	{
		auto* conn = connection->get ();
		if (keyboardGrabbed)
			xcb_ungrab_keyboard (conn, XCB_CURRENT_TIME);
		keyboardGrabbed = false;
		for (auto& entry : cursors)
			xcb_free_cursor (conn, entry.second);
		// An inert frame's window was destroyed by the host or lost with the connection, so no
		// destroy request is sent for it.
		if (window && !inert)
			xcb_destroy_window (conn, window);
		xcb_flush (conn);
	}
	cursors.clear ();
	window = 0;
	connection = nullptr;
}

void X11Frame::releaseClipboard ()
{
	// The drag in asks the clipboard for its items and holds views of the frame; a drag out
	// waiting for its target is ended with nobody told.
	dropTarget = nullptr;
	dragSource = nullptr;
	if (!clipboard)
		return;
	auto& list = openClipboards ();
	list.erase (std::remove (list.begin (), list.end (), clipboard.get ()), list.end ());
	// Only the clipboard in service has to be replaced: with A, B and C open, closing C puts B in
	// its place, while closing A changes nothing.
	if (CClipboard::getPlatformClipboard () == clipboard.get ())
		CClipboard::setPlatformClipboard (list.empty () ? nullptr : list.back ());
	clipboard = nullptr;
}

// The callback is cleared first, so nothing that happens during the closing reaches the toolkit's
// frame any more.
void X11Frame::onFrameClosed ()
{
	callback = nullptr;
	closeWindow ();
	runLoop = nullptr;
}

// Does nothing when the state is already as asked. A release that can no longer be sent still
// clears the flag.
void X11Frame::grabKeyboard (bool state)
{
	if (state == keyboardGrabbed || !connection || !window || inert)
	{
		if (!state)
			keyboardGrabbed = false;
		return;
	}
	auto* conn = connection->get ();
	if (state)
	{
		// Refused while another program holds a grab: the keys then follow the focus as before.
		auto cookie = xcb_grab_keyboard (conn, 1, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
		if (auto* reply = xcb_grab_keyboard_reply (conn, cookie, nullptr))
		{
			keyboardGrabbed = reply->status == XCB_GRAB_STATUS_SUCCESS;
			std::free (reply);
		}
		// Waiting for the grab's reply may have read events off the socket.
		keepQueuedEvents ();
	}
	else
	{
		xcb_ungrab_keyboard (conn, XCB_CURRENT_TIME);
		xcb_flush (conn);
		keyboardGrabbed = false;
	}
}

CNewFileSelector* X11Frame::createFileSelector (CFrame* frame, int32_t style)
{
	// The range check comes before the cast, so a style outside the selector's known ones gives
	// null.
	if (style < CNewFileSelector::kSelectFile || style > CNewFileSelector::kSelectDirectory)
		return nullptr;
	return new ExternalFileSelector (frame, static_cast<CNewFileSelector::Style> (style));
}

bool X11Frame::externalDragMove (const DragDescription& description, const CPoint& where)
{
	// The image is drawn as large as it looked inside the zoomed frame.
	auto* frame = dynamic_cast<CFrame*> (callback);
	const bool accepted = dragSource && !inert && dragSource->move (description, where, frame ? frame->getZoom () : 1.);
	keepQueuedEvents ();
	return accepted;
}

void X11Frame::externalDragLeave ()
{
	if (dragSource)
		dragSource->leave ();
}

// Without a working drag source the callback hears None at once, so the caller's drag still comes
// to an end.
void X11Frame::externalDragDrop (std::function<void (DragOperation)> ended)
{
	if (dragSource && !inert)
		dragSource->drop (std::move (ended));
	else
		ended (DragOperation::None);
	keepQueuedEvents ();
}

// Ends all work but keeps the object, since the toolkit may still hold and call it. Later calls
// find the flag set and return early, and only the first reason is printed.
void X11Frame::becomeInert (const char* why)
{
	if (inert)
		return;
	std::fprintf (stderr, "editor: %s; the editor stops drawing\n", why);
	inert = true;
	if (runLoop)
	{
		// With both handlers off the loop, nothing calls processEvents from there any more.
		runLoop->removeTimer (repaintTimer);
		runLoop->removeFd (watchedFd);
	}
	repaintTimer = IRunLoopService::kInvalidTimer;
	watchedFd = -1;
	surfaces->release ();
	releaseClipboard ();
}

bool X11Frame::getSize (CRect& outSize) const
{
	outSize = size;
	return true;
}

bool X11Frame::setSize (const CRect& newSize)
{
	// An equal size returns before the back buffer is thrown away for nothing.
	if (newSize == size)
		return true;
	size = newSize;
	// The size is remembered even when there is no window to change, so getSize reports it.
	if (!connection || inert)
		return true;
	auto rect = wholePixels (size);
	const uint32_t values[] = {std::max<uint32_t> (rect.width, 1), std::max<uint32_t> (rect.height, 1)};
	xcb_configure_window (connection->get (), window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
	xcb_flush (connection->get ());
	// The buffer has the old dimensions; the next paint builds one that fits. Rectangles gathered
	// for the old size give way to the whole window.
	surfaces->release ();
	pending.clear ();
	pending.add (CRect (0., 0., size.getWidth (), size.getHeight ()));
	scheduleRepaint ();
	return true;
}

// Only gathers the area. The painting waits for the timer or the next events, so many calls in a
// row end in one paint.
bool X11Frame::invalidRect (const CRect& rect)
{
	pending.add (rect);
	scheduleRepaint ();
	return true;
}

// Pending areas do not keep the timer running while the window is unmapped, because map starts it
// again.
bool X11Frame::repaintTimerMayStop () const
{
	// A host loop that did not take the descriptor leaves the events to this timer.
	return runLoop->deliversFd (watchedFd) && (pending.empty () || !mapped || inert);
}

// At most one timer runs, and its id doubles as the sign that it does. The method is const because
// const queries of the pointer reach it through keepQueuedEvents.
void X11Frame::scheduleRepaint () const
{
	if (!runLoop || !connection || inert || repaintTimer != IRunLoopService::kInvalidTimer)
		return;
	auto* self = const_cast<X11Frame*> (this);
	repaintTimer = runLoop->addTimer (kRepaintIntervalMs, [self] { self->onRepaintTimer (); });
}

void X11Frame::onRepaintTimer ()
{
	// An event handler may drop the last other reference to the frame while the timer's function
	// is still running.
	SharedPointer<X11Frame> keep (this);
	processEvents ();
	// An unmapped window paints when it maps.
	if (!runLoop || repaintTimer == IRunLoopService::kInvalidTimer || !repaintTimerMayStop ())
		return;
	runLoop->removeTimer (repaintTimer);
	repaintTimer = IRunLoopService::kInvalidTimer;
}

void X11Frame::keepQueuedEvents () const
{
	// A round trip reads the events that came before its reply, and the descriptor no longer
	// announces them: the repaint timer handles them.
	if (!connection || inert)
		return;
	bool kept = false;
	// This call takes only what xcb has already read and never touches the socket, so the loop
	// ends with the queue.
	while (auto* queued = xcb_poll_for_queued_event (connection->get ()))
	{
		keptEvents.push_back (queued);
		kept = true;
	}
	if (kept)
		scheduleRepaint ();
}

bool X11Frame::getCurrentMousePosition (CPoint& where) const
{
	// Answers from the server, not from the last event, at the cost of a round trip; where is
	// untouched when false is returned.
	if (!connection || inert)
		return false;
	auto* reply = xcb_query_pointer_reply (connection->get (), xcb_query_pointer (connection->get (), window), nullptr);
	if (!reply)
		return false;
	where = CPoint (reply->win_x, reply->win_y);
	std::free (reply);
	keepQueuedEvents ();
	return true;
}

bool X11Frame::getCurrentMouseButtons (CButtonState& buttons) const
{
	if (!connection || inert)
		return false;
	auto* reply = xcb_query_pointer_reply (connection->get (), xcb_query_pointer (connection->get (), window), nullptr);
	if (!reply)
		return false;
	buttons = buttonStateFromState (reply->mask);
	std::free (reply);
	keepQueuedEvents ();
	return true;
}

// Each type is loaded once and kept until the window closes.
bool X11Frame::setMouseCursor (CCursorType type)
{
	if (!connection || inert)
		return false;
	if (type == cursor)
		return true;
	auto it = cursors.find (type);
	if (it == cursors.end ())
	{
		// For the bottom-left diagonal, "size_bdiag" is tried first and "bottom_left_corner" only
		// if that gives 0. If no name loads, the 0 is kept as well, and X then shows the parent
		// window's cursor.
		uint32_t id = 0;
		for (auto* const* name = cursorNames (type); !id && *name; ++name)
			id = connection->loadCursor (*name);
		it = cursors.emplace (type, id).first;
	}
	const uint32_t value = it->second;
	xcb_change_window_attributes (connection->get (), window, XCB_CW_CURSOR, &value);
	xcb_flush (connection->get ());
	cursor = type;
	keepQueuedEvents ();
	return true;
}

// Both the XEmbed message and the property notification lead here; whichever comes second finds
// the flag set and does nothing.
void X11Frame::map ()
{
	if (mapped || inert)
		return;
	mapped = true;
	xcb_map_window (connection->get (), window);
	xcb_flush (connection->get ());
	scheduleRepaint ();
}

void X11Frame::waitForServer () const
{
	if (!connection)
		return;
	// The focus itself is of no interest: the server answers requests in order, so its reply
	// proves that all earlier ones have been handled.
	std::free (xcb_get_input_focus_reply (connection->get (), xcb_get_input_focus (connection->get ()), nullptr));
	keepQueuedEvents ();
}

void X11Frame::processEvents ()
{
	// A callback that closes the frame releases it: keep it until the loop ends.
	SharedPointer<X11Frame> keep (this);
	// A handler can come back here through a nested run of the loop; the outer call is still
	// emptying the queue and goes on afterwards.
	if (processing || !connection || inert)
		return;
	processing = true;
	// Checked again after each event, because its handler may have closed the frame or the host
	// may have destroyed the window.
	while (connection && !inert)
	{
		void* event = nullptr;
		// Kept events were read earlier than anything still waiting on the connection, so they go
		// first to keep the order.
		if (!keptEvents.empty ())
		{
			event = keptEvents.front ();
			keptEvents.pop_front ();
		}
		else
			event = xcb_poll_for_event (connection->get ());
		if (!event)
			break;
		handleEvent (event);
		std::free (event);
	}
	processing = false;
	// A broken connection makes the poll return nothing, just like an empty queue, so it has to be
	// asked about separately.
	if (connection && connection->hasError ())
		becomeInert ("the connection to the X display broke");
	// Painting once after the whole batch lets several exposures and invalidations share one
	// present.
	paint ();
	keepQueuedEvents ();
}

void X11Frame::dispatch (Event& event)
{
	if (callback)
		callback->platformOnEvent (event);
}

void X11Frame::handleEvent (const void* raw)
{
	auto* generic = static_cast<const xcb_generic_event_t*> (raw);
	// The top bit only marks events that another client sent, as XEmbed and XDND messages are, so
	// it is masked off before the choice.
	switch (generic->response_type & 0x7f)
	{
		// Failures of unchecked requests arrive in the event queue as type 0; they are printed and
		// the frame carries on.
		case 0: {
			auto* error = static_cast<const xcb_generic_error_t*> (raw);
			std::fprintf (stderr, "editor: X error %d on request %d.%d\n", error->error_code, error->major_code,
						  error->minor_code);
			break;
		}
		case XCB_EXPOSE: {
			auto* e = static_cast<const xcb_expose_event_t*> (raw);
			pending.add (CRect (e->x, e->y, e->x + e->width, e->y + e->height));
			break;
		}
		case XCB_BUTTON_PRESS:
			handleButton (raw, true);
			break;
		case XCB_BUTTON_RELEASE:
			handleButton (raw, false);
			break;
		case XCB_MOTION_NOTIFY: {
			auto* e = static_cast<const xcb_motion_notify_event_t*> (raw);
			lastState = e->state;
			MouseMoveEvent move;
			move.mousePosition = CPoint (e->event_x, e->event_y);
			move.buttonState = buttonsFromState (e->state);
			move.modifiers = modifiersFromState (e->state);
			move.timestamp = e->time;
			dispatch (move);
			break;
		}
		case XCB_ENTER_NOTIFY:
		case XCB_LEAVE_NOTIFY: {
			auto* e = static_cast<const xcb_enter_notify_event_t*> (raw);
			// Crossings into our own children and those caused by grabs are no enter or exit.
			if (e->detail == XCB_NOTIFY_DETAIL_INFERIOR || e->mode != XCB_NOTIFY_MODE_NORMAL)
				break;
			if ((generic->response_type & 0x7f) == XCB_ENTER_NOTIFY)
			{
				MouseEnterEvent enter;
				enter.mousePosition = CPoint (e->event_x, e->event_y);
				enter.modifiers = modifiersFromState (e->state);
				enter.timestamp = e->time;
				dispatch (enter);
			}
			else
			{
				MouseExitEvent exit;
				exit.mousePosition = CPoint (e->event_x, e->event_y);
				exit.modifiers = modifiersFromState (e->state);
				exit.timestamp = e->time;
				dispatch (exit);
			}
			break;
		}
		case XCB_KEY_PRESS:
			handleKey (raw, true);
			break;
		case XCB_KEY_RELEASE:
			handleKey (raw, false);
			break;
		case XCB_FOCUS_IN:
		case XCB_FOCUS_OUT:
			if (callback)
				callback->platformOnActivate ((generic->response_type & 0x7f) == XCB_FOCUS_IN);
			break;
		case XCB_CLIENT_MESSAGE:
			handleClientMessage (raw);
			break;
		case XCB_PROPERTY_NOTIFY: {
			auto* e = static_cast<const xcb_property_notify_event_t*> (raw);
			// Setting the property in open raises this very event, which is how the window gets
			// mapped under a parent that knows nothing of XEmbed.
			if (e->window == window && e->atom == connection->atom ("_XEMBED_INFO"))
				map ();
			break;
		}
		case XCB_DESTROY_NOTIFY: {
			auto* e = static_cast<const xcb_destroy_notify_event_t*> (raw);
			if (e->window == window)
				becomeInert ("the host destroyed the editor's window");
			break;
		}
		case XCB_SELECTION_REQUEST:
			handleSelectionRequest (raw);
			break;
		default:
			break;
	}
}

// X reports wheel steps as buttons too, so they are sorted out first. All that needs the
// connection is done before dispatch, since the handler may close the frame.
void X11Frame::handleButton (const void* raw, bool press)
{
	auto* e = static_cast<const xcb_button_press_event_t*> (raw);
	lastState = e->state;
	CPoint where (e->event_x, e->event_y);
	if (auto delta = wheelDeltaFromDetail (e->detail))
	{
		// A wheel step comes as a press and a release; only the press counts, or each notch would
		// scroll twice.
		if (!press)
			return;
		MouseWheelEvent wheel;
		wheel.mousePosition = where;
		wheel.modifiers = modifiersFromState (e->state);
		wheel.deltaX = delta->x;
		wheel.deltaY = delta->y;
		wheel.timestamp = e->time;
		dispatch (wheel);
		return;
	}
	auto button = buttonFromDetail (e->detail);
	if (button == MouseButton::None)
		return;
	auto* conn = connection->get ();
	if (press)
	{
		MouseDownEvent down;
		down.mousePosition = where;
		down.buttonState = MouseEventButtonState (button);
		down.modifiers = modifiersFromState (e->state);
		down.clickCount = clicks.press (button, where, e->time);
		down.timestamp = e->time;
		// The press takes the keyboard focus and the pointer until the last button is released.
		xcb_set_input_focus (conn, XCB_INPUT_FOCUS_PARENT, window, e->time);
		// One grab covers all buttons: a second press during a drag leaves it as it is. It keeps
		// motion and releases coming to this window when the pointer is outside it.
		if (!grabbing)
		{
			xcb_grab_pointer (conn, 0, window,
							  XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
								  XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
								  XCB_EVENT_MASK_LEAVE_WINDOW,
							  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, e->time);
			grabbing = true;
		}
		xcb_flush (conn);
		dispatch (down);
	}
	else
	{
		MouseUpEvent up;
		up.mousePosition = where;
		up.buttonState = MouseEventButtonState (button);
		up.modifiers = modifiersFromState (e->state);
		up.timestamp = e->time;
		// The state is from before the release: the grab ends with the last held button.
		auto held = buttonsFromState (e->state).raw () & ~static_cast<uint32_t> (button);
		// With left and right held, releasing left reports a state that still has both; taking
		// left away leaves right, so the grab stays. Releasing right then leaves 0 and ends it.
		if (grabbing && held == 0 && connection)
		{
			xcb_ungrab_pointer (conn, e->time);
			xcb_flush (conn);
			grabbing = false;
		}
		dispatch (up);
	}
}

void X11Frame::handleKey (const void* raw, bool press)
{
	auto* e = static_cast<const xcb_key_press_event_t*> (raw);
	KeyboardEvent key (press ? EventType::KeyDown : EventType::KeyUp);
	// The key symbol gives the virtual key, and the character is looked up only for keys without
	// one and for Space, which carries both.
	auto sym = connection->keysym (e->detail, e->state);
	key.virt = virtualKeyFromKeysym (sym);
	if (key.virt == VirtualKey::None || key.virt == VirtualKey::Space)
		key.character = connection->character (e->detail, e->state);
	// A key with no meaning to the toolkit is dropped, but modifier keys pass so that their press
	// and release are noticed.
	if (key.virt == VirtualKey::None && key.character == 0 && !isModifierKeysym (sym))
		return;
	// Control turns letters into control codes; the toolkit wants the letter itself.
	if (key.character && key.character < 0x20)
		key.character = connection->character (e->detail, e->state & ~(1 << 2));
	key.modifiers = modifiersFromState (e->state);
	key.timestamp = e->time;
	dispatch (key);
}

// Drags are offered the message first, as target and then as source, and what neither takes is
// looked at as XEmbed.
void X11Frame::handleClientMessage (const void* raw)
{
	auto* e = static_cast<const xcb_client_message_event_t*> (raw);
	if (dropTarget && dropTarget->handleClientMessage (*e))
		return;
	if (dragSource && dragSource->handleClientMessage (*e))
		return;
	if (e->format != 32 || e->type != connection->atom ("_XEMBED"))
		return;
	// Word 1 of an XEmbed message is its opcode; word 0 is a timestamp.
	switch (e->data.data32[1])
	{
		case kXEmbedEmbeddedNotify:
			map ();
			break;
		case kXEmbedWindowActivate:
		case kXEmbedFocusIn:
			if (callback)
				callback->platformOnActivate (true);
			break;
		case kXEmbedWindowDeactivate:
		case kXEmbedFocusOut:
			if (callback)
				callback->platformOnActivate (false);
			break;
		default:
			break;
	}
}

// The drag source takes requests that belong to its drag and the clipboard gets the others, as
// both selections are owned by this one window.
void X11Frame::handleSelectionRequest (const void* raw)
{
	if (dragSource && dragSource->handleSelectionRequest (*static_cast<const xcb_selection_request_event_t*> (raw)))
		return;
	if (clipboard)
		clipboard->handleRequest (*static_cast<const xcb_selection_request_event_t*> (raw));
}

void X11Frame::setUseSharedMemory (bool state)
{
	if (state == useSharedMemory)
		return;
	useSharedMemory = state;
	// The next paint builds its buffer in the newly chosen way.
	surfaces->release ();
}

// Tells of the buffer that exists now, not of the setting: false before the first paint and after
// each release.
bool X11Frame::usesSharedMemory () const
{
	return surfaces->shmConnection != nullptr;
}

void X11Frame::setMaxBackBufferPixels (uint64_t pixels)
{
	// At least one pixel, so the scale computed from the cap is never zero.
	maxBackBufferPixels = std::max<uint64_t> (pixels, 1);
	surfaces->release ();
}

double X11Frame::getBackBufferDensity () const
{
	return surfaces->density;
}

CPoint X11Frame::getBackBufferSize () const
{
	return CPoint (surfaces->width, surfaces->height);
}

// Fills in the surfaces only after every step has worked. On false they are as before, and
// ensureBackBuffer falls back to an ordinary image.
bool X11Frame::attachSharedBackBuffer (int width, int height)
{
	auto* conn = connection->get ();
	auto* extension = xcb_get_extension_data (conn, &xcb_shm_id);
	if (!extension || !extension->present || !takesCairoPixels (conn, surfaces->visual, surfaces->depth))
		return false;
	const int stride = cairo_format_stride_for_width (CAIRO_FORMAT_ARGB32, width);
	const int id = shmget (IPC_PRIVATE, static_cast<size_t> (stride) * static_cast<size_t> (height), IPC_CREAT | 0600);
	if (id < 0)
		return false;
	void* address = shmat (id, nullptr, 0);
	if (address == reinterpret_cast<void*> (-1))
	{
		shmctl (id, IPC_RMID, nullptr);
		return false;
	}
	const auto segment = xcb_generate_id (conn);
	// The checked form waits for the server's answer, which must be known before the segment is
	// marked for removal and drawn into.
	auto* failure = xcb_request_check (conn, xcb_shm_attach_checked (conn, segment, static_cast<uint32_t> (id), 0));
	// Attached or not, the segment goes away once the last user detaches.
	shmctl (id, IPC_RMID, nullptr);
	if (failure)
	{
		// A server on another machine cannot reach the memory.
		std::free (failure);
		shmdt (address);
		return false;
	}
	// From here on release detaches on both sides; it goes by these fields.
	surfaces->shmConnection = conn;
	surfaces->shmSegment = segment;
	surfaces->shmAddress = address;
	surfaces->gc = xcb_generate_id (conn);
	xcb_create_gc (conn, surfaces->gc, window, 0, nullptr);
	// Cairo only borrows the memory, so destroying the surface does not free it.
	surfaces->backBuffer = cairo_image_surface_create_for_data (static_cast<unsigned char*> (address),
																CAIRO_FORMAT_ARGB32, width, height, stride);
	return true;
}

// Returns true at once while a buffer exists, so changes of size, cap or sharing must release it
// to take effect. False means there is nothing to paint into.
bool X11Frame::ensureBackBuffer ()
{
	if (surfaces->backBuffer)
		return true;
	auto rect = wholePixels (size);
	if (rect.width == 0 || rect.height == 0)
		return false;
	// Over the cap, the buffer keeps the window's proportions at the density that fits.
	int width = rect.width;
	int height = rect.height;
	double density = 1.;
	const auto pixels = static_cast<uint64_t> (width) * static_cast<uint64_t> (height);
	if (pixels > maxBackBufferPixels)
	{
		// A window of 4000 x 3000 has 12,000,000 pixels; under a cap of 3,000,000 the root of 0.25
		// is 0.5, which gives a buffer of 2000 x 1500.
		const double d = std::sqrt (static_cast<double> (maxBackBufferPixels) / static_cast<double> (pixels));
		width = std::max (1, static_cast<int> (std::floor (rect.width * d)));
		height = std::max (1, static_cast<int> (std::floor (rect.height * d)));
		// Rounding down can leave the two sides with slightly different ratios; the smaller one
		// makes the whole window fit into the buffer.
		density = std::min (static_cast<double> (width) / rect.width, static_cast<double> (height) / rect.height);
	}
	surfaces->density = density;
	surfaces->width = width;
	surfaces->height = height;
	// The shared way needs density 1, because the server copies its pixels one to one and cannot
	// scale them.
	if (!(density == 1. && useSharedMemory && attachSharedBackBuffer (width, height)))
	{
		surfaces->backBuffer = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, width, height);
		surfaces->window = connection->createWindowSurface (window, surfaces->visual, rect.width, rect.height);
	}
	if (cairo_surface_status (surfaces->backBuffer) != CAIRO_STATUS_SUCCESS ||
		(surfaces->window && cairo_surface_status (surfaces->window) != CAIRO_STATUS_SUCCESS))
	{
		surfaces->release ();
		return false;
	}
	// A new buffer holds none of the earlier drawing, so the whole window replaces whatever areas
	// were pending.
	pending.clear ();
	pending.add (CRect (0., 0., rect.width, rect.height));
	return true;
}

// Draws the pending areas into the back buffer and presents them. When a condition fails the areas
// stay pending for a later call.
void X11Frame::paint ()
{
	SharedPointer<X11Frame> keep (this);
	if (!callback || !connection || inert || !mapped || pending.empty () || !ensureBackBuffer ())
		return;
	// The server must be done reading the shared memory before it is drawn into again.
	if (surfaces->shmInFlight)
	{
		waitForServer ();
		surfaces->shmInFlight = false;
	}
	// Taken and cleared before drawing, so that areas invalidated by the drawing itself stay for
	// the next paint.
	auto rects = pending.data ();
	pending.clear ();
	auto whole = wholePixels (size);
	auto context =
		createCairoDrawContext (surfaces->backBuffer, CRect (0., 0., whole.width, whole.height), surfaces->density);
	if (!context)
		return;
	context->beginDraw ();
	for (const auto& r : rects)
	{
		// The callback may close the frame, which clears callback and releases the surfaces;
		// nothing of them may be used after that.
		callback->platformDrawRect (context, r);
		if (!callback)
			return;
	}
	context->endDraw ();
	// The context ends and the surface is flushed before presenting, so that all drawing has
	// reached the pixels the server will read.
	context = nullptr;
	cairo_surface_flush (surfaces->backBuffer);
	presentRects (rects);
	++presents;
}

void X11Frame::presentRects (const std::vector<CRect>& rects)
{
	auto whole = wholePixels (size);
	// Counted before any clipping, so overlapping areas count twice and parts outside the window
	// count too.
	uint64_t pixels = 0;
	for (const auto& r : rects)
	{
		auto px = wholePixels (r);
		pixels += static_cast<uint64_t> (px.width) * px.height;
	}
	++stats.frames;
	stats.rects += rects.size ();
	stats.pixels += pixels;
	stats.lastRects = rects.size ();
	stats.lastPixels = pixels;

	auto* conn = connection->get ();
	if (surfaces->shmConnection)
	{
		for (const auto& r : rects)
		{
			auto px = wholePixels (r);
			// In a window 100 wide, an area at x 90 with width 20 is cut to 10, as the server
			// rejects a put that reaches beyond the image.
			px.width = static_cast<uint16_t> (std::min<int> (px.width, whole.width - px.x));
			px.height = static_cast<uint16_t> (std::min<int> (px.height, whole.height - px.y));
			if (px.x < 0 || px.y < 0 || px.width == 0 || px.height == 0)
				continue;
			// Buffer and window match pixel for pixel, so source and destination offsets are the
			// same. The full size tells the server how the rows lie in the segment.
			xcb_shm_put_image (conn, window, surfaces->gc, whole.width, whole.height, px.x, px.y, px.width, px.height,
							   px.x, px.y, surfaces->depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, surfaces->shmSegment, 0);
		}
		// The server reads the memory at some later time, so the next paint must wait before
		// drawing into it.
		surfaces->shmInFlight = true;
		xcb_flush (conn);
		return;
	}
	auto* cr = cairo_create (surfaces->window);
	// Source replaces the window's pixels, where the default operator would blend transparent
	// parts with the old picture.
	cairo_set_operator (cr, CAIRO_OPERATOR_SOURCE);
	for (const auto& r : rects)
	{
		auto px = wholePixels (r);
		cairo_rectangle (cr, px.x, px.y, px.width, px.height);
	}
	// The rectangles together form the clip, so one paint of the buffer touches only the changed
	// areas.
	cairo_clip (cr);
	// A buffer of density 0.5 is enlarged by 2 to fill the window.
	if (surfaces->density != 1.)
		cairo_scale (cr, 1. / surfaces->density, 1. / surfaces->density);
	cairo_set_source_surface (cr, surfaces->backBuffer, 0., 0.);
	if (surfaces->density != 1.)
		cairo_pattern_set_filter (cairo_get_source (cr), CAIRO_FILTER_BILINEAR);
	cairo_paint (cr);
	cairo_destroy (cr);
	cairo_surface_flush (surfaces->window);
	xcb_flush (conn);
}

} // namespace vgui::X11
