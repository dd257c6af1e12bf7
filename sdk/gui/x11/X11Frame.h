#pragma once

#include "sdk/gui/frame/CInvalidRectList.h"
#include "sdk/gui/frame/IPlatformFrame.h"
#include "sdk/gui/runloop/IRunLoopService.h"
#include "sdk/gui/x11/X11Input.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vgui::X11 {

class X11Connection;
class X11Clipboard;
class X11DropTarget;
class X11DragSource;

// How an X11 frame is opened: the run loop that watches its X connection and drives its repaints.
struct FrameConfig : IPlatformFrameConfig
{
	SharedPointer<IRunLoopService> runLoop;
};

// A frame window embedded in a host's X11 window: an xcb child created unmapped with
// _XEMBED_INFO and XdndAware, mapped when it is embedded (or when its own _XEMBED_INFO change
// comes back from a parent that speaks no XEmbed). It paints dirty rectangles into a cairo image
// back buffer and presents them in whole pixels, and turns X input into toolkit events.
//
// Every X call runs on the run loop's thread: the connection's descriptor is watched through the
// run loop. Where the loop signals the descriptor, a repaint timer runs only while something is
// dirty (or events read by a round trip wait in the connection's queue), so an idle editor costs
// no wake-ups; where it does not (a host loop that refused the watch), the timer runs at all
// times and handles the events. Both are given back when the frame closes. An X error is
// reported on stderr and leaves the frame running; a parent window that vanishes or a lost
// connection leaves it inert.
//
// Repaint cost: only dirty rectangles are painted and presented, through MIT-SHM when the server
// offers it (else by the plain put of cairo-xcb). The back buffer holds at most
// kMaxBackBufferPixels: a larger window (a high zoom times the content scale) is drawn at a
// lower density and scaled up when presented.
class X11Frame : public IPlatformFrame
{
public:
	static constexpr uint32_t kRepaintIntervalMs = 16;
	// 4096 x 4096: 64 MiB of back buffer.
	static constexpr uint64_t kMaxBackBufferPixels = 4096ull * 4096ull;

	// What the paints cost: painted frames, dirty rectangles and window pixels in all, and those
	// of the last frame.
	struct PaintStats
	{
		uint64_t frames {0};
		uint64_t rects {0};
		uint64_t pixels {0};
		uint64_t lastRects {0};
		uint64_t lastPixels {0};
	};

	// The frame window as a child of parent, or null with the reason on stderr.
	static SharedPointer<X11Frame> create (IPlatformFrameCallback* callback, const CRect& size, uint32_t parent,
										   IRunLoopService* runLoop);
	~X11Frame () override;

	// Makes CFrame::open with PlatformType::kX11EmbedWindowID create X11 frames (the parent is
	// the window id cast to a pointer, the config a FrameConfig).
	static void registerFactory ();

	bool getSize (CRect& size) const override;
	bool setSize (const CRect& size) override;
	bool invalidRect (const CRect& rect) override;
	bool getCurrentMousePosition (CPoint& where) const override;
	bool getCurrentMouseButtons (CButtonState& buttons) const override;
	bool setMouseCursor (CCursorType type) override;
	double getScaleFactor () const override { return 1.; }
	void onFrameClosed () override;
	// Selectors shown by zenity or kdialog.
	CNewFileSelector* createFileSelector (CFrame* frame, int32_t style) override;
	// An active keyboard grab of the window while on.
	void grabKeyboard (bool state) override;
	bool grabsKeyboard () const { return keyboardGrabbed; }
	// Drags of file paths to other programs, through XDND.
	bool externalDragMove (const DragDescription& description, const CPoint& where) override;
	void externalDragLeave () override;
	void externalDragDrop (std::function<void (DragOperation)> ended) override;

	uint32_t getWindow () const { return window; }
	// Handles every X event waiting on the connection, then paints what is dirty.
	void processEvents ();
	// Paints the dirty rectangles and presents them.
	void paint ();
	// Waits until the server has handled every request sent so far.
	void waitForServer () const;
	// The window is gone (its parent was destroyed, or the connection broke).
	bool isInert () const { return inert; }
	bool isMapped () const { return mapped; }
	// Presents so far, and rectangles presented.
	uint64_t numPresents () const { return presents; }
	const PaintStats& getPaintStats () const { return stats; }
	void resetPaintStats () { stats = {}; }

	// Whether presents may go through shared memory (true at first); takes effect with the next
	// back buffer.
	void setUseSharedMemory (bool state);
	// True while the back buffer lives in memory shared with the server.
	bool usesSharedMemory () const;
	void setMaxBackBufferPixels (uint64_t pixels);
	// The back buffer's pixels per window pixel (1 unless the pixel cap applies), and its size.
	double getBackBufferDensity () const;
	CPoint getBackBufferSize () const;

private:
	X11Frame (IPlatformFrameCallback* callback, const CRect& size, IRunLoopService* runLoop);
	bool open (uint32_t parent);
	void closeWindow ();
	// Starts the repaint timer unless it runs.
	void scheduleRepaint () const;
	void onRepaintTimer ();
	// Whether the timer may stop: the loop signals the descriptor and nothing is left to paint.
	bool repaintTimerMayStop () const;
	// Moves the events read by a round trip into the kept events and has the timer handle them.
	void keepQueuedEvents () const;
	// Lets go of the clipboard and of drags from and to other programs.
	void releaseClipboard ();
	void becomeInert (const char* why);
	void handleEvent (const void* event);
	void handleButton (const void* event, bool press);
	void handleKey (const void* event, bool press);
	void handleClientMessage (const void* event);
	void handleSelectionRequest (const void* event);
	void dispatch (Event& event);
	void map ();
	bool ensureBackBuffer ();
	bool attachSharedBackBuffer (int width, int height);
	void presentRects (const std::vector<CRect>& rects);

	IPlatformFrameCallback* callback;
	CRect size;
	SharedPointer<IRunLoopService> runLoop;
	std::unique_ptr<X11Connection> connection;
	std::unique_ptr<X11Clipboard> clipboard;
	std::unique_ptr<X11DropTarget> dropTarget;
	std::unique_ptr<X11DragSource> dragSource;
	// Events read while the clipboard waited or by a round trip, handled first.
	mutable std::deque<void*> keptEvents;
	uint32_t window {0};
	mutable IRunLoopService::TimerID repaintTimer {IRunLoopService::kInvalidTimer};
	int watchedFd {-1};
	struct Surfaces;
	std::unique_ptr<Surfaces> surfaces;
	CInvalidRectList pending;
	ClickCounter clicks;
	std::map<CCursorType, uint32_t> cursors;
	CCursorType cursor {kCursorDefault};
	uint16_t lastState {0};
	bool grabbing {false};
	bool keyboardGrabbed {false};
	bool mapped {false};
	bool inert {false};
	bool processing {false};
	uint64_t presents {0};
	PaintStats stats;
	bool useSharedMemory {true};
	uint64_t maxBackBufferPixels {kMaxBackBufferPixels};
};

} // namespace vgui::X11
