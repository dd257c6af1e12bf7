#pragma once

#include "sdk/gui/base/CPoint.h"
#include "sdk/gui/draw/CBitmap.h"

#include <xcb/xcb.h>

namespace vgui::X11 {

class X11Connection;

// The image under the pointer while a drag is outside the frame's window: a small
// override-redirect window that shows a bitmap and follows the pointer. It has the screen's own
// visual, so transparent parts of the bitmap show black (no compositing is assumed). The window
// is made when first shown and destroyed with the object.
class X11DragImage
{
public:
	explicit X11DragImage (X11Connection& connection);
	~X11DragImage ();
	X11DragImage (const X11DragImage&) = delete;
	X11DragImage& operator= (const X11DragImage&) = delete;

	// Shows bitmap drawn at scale with its top-left corner at offset × scale from the root point;
	// a different bitmap or scale makes the window anew. False when there is nothing to show.
	bool show (CBitmap* bitmap, double scale, const CPoint& offset, int16_t rootX, int16_t rootY);
	void hide ();
	// The window while it is shown, else none.
	xcb_window_t getShownWindow () const { return mapped ? window : XCB_NONE; }

private:
	bool create (CBitmap* bitmap, double scale);
	void destroy ();

	X11Connection& connection;
	xcb_window_t window {XCB_NONE};
	SharedPointer<CBitmap> bitmap;
	double scale {1.};
	bool mapped {false};
};

} // namespace vgui::X11
