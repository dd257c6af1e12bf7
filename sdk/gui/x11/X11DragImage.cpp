/*
 * Shows a bitmap in a small window of its own that is moved along with the pointer. The bitmap is
 * rendered once into a pixmap that becomes the window's background, so later calls with the same
 * bitmap and scale only move the window and map it if hidden. Hiding keeps the window for reuse; a
 * changed bitmap or scale, or destruction of the object, removes it. The connection is held by
 * reference and must outlive the object.
 */
#include "sdk/gui/x11/X11DragImage.h"

#include "sdk/gui/cairo/CairoDrawContext.h"
#include "sdk/gui/x11/X11Connection.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace vgui::X11 {

X11DragImage::X11DragImage (X11Connection& connection) : connection (connection) {}

X11DragImage::~X11DragImage ()
{
	destroy ();
}

bool X11DragImage::show (CBitmap* newBitmap, double newScale, const CPoint& offset, int16_t rootX, int16_t rootY)
{
	if (!newBitmap || !newBitmap->isLoaded () || newScale <= 0.)
	{
		hide ();
		return false;
	}
	if (newBitmap != bitmap.get () || newScale != scale || window == XCB_NONE)
	{
		// The old window goes first, so a failed create leaves no window rather than one with a
		// stale picture.
		destroy ();
		if (!create (newBitmap, newScale))
			return false;
	}
	auto* conn = connection.get ();
	// The offset is scaled and rounded before it is added: rootX 500 with offset -8 at scale 1.5
	// gives 488. Positions may be negative; the server reads the values as signed.
	const int32_t position[] = {rootX + static_cast<int32_t> (std::lround (offset.x * scale)),
								rootY + static_cast<int32_t> (std::lround (offset.y * scale))};
	xcb_configure_window (conn, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
						  reinterpret_cast<const uint32_t*> (position));
	if (!mapped)
	{
		xcb_map_window (conn, window);
		mapped = true;
	}
	xcb_flush (conn);
	return true;
}

void X11DragImage::hide ()
{
	if (!mapped)
		return;
	mapped = false;
	xcb_unmap_window (connection.get (), window);
	xcb_flush (connection.get ());
}

bool X11DragImage::create (CBitmap* newBitmap, double newScale)
{
	auto* conn = connection.get ();
	auto* screen = connection.getScreen ();
	auto* visual = connection.visualType (screen->root_visual);
	// Rounded up so that a partial pixel is not cut off: 33 units at 1.5 are 49.5, so 50 pixels.
	// The lower bound of 1 matters because X rejects windows and pixmaps of zero size.
	const int width = std::max (1, static_cast<int> (std::ceil (newBitmap->getWidth () * newScale)));
	const int height = std::max (1, static_cast<int> (std::ceil (newBitmap->getHeight () * newScale)));
	if (!visual || width > 4096 || height > 4096)
		return false;

	// The picture, drawn once at the drag's scale into a pixmap that the server shows as the
	// window's background: nothing to repaint while it moves.
	auto* image = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, width, height);
	if (cairo_surface_status (image) != CAIRO_STATUS_SUCCESS)
	{
		cairo_surface_destroy (image);
		return false;
	}
	if (auto context = createCairoDrawContext (image, CRect (0., 0., width / newScale, height / newScale), newScale))
	{
		context->beginDraw ();
		newBitmap->draw (context, CRect (0., 0., newBitmap->getWidth (), newBitmap->getHeight ()));
		context->endDraw ();
	}
	cairo_surface_flush (image);

	const auto pixmap = xcb_generate_id (conn);
	xcb_create_pixmap (conn, screen->root_depth, pixmap, screen->root, static_cast<uint16_t> (width),
					   static_cast<uint16_t> (height));
	auto* target = connection.createWindowSurface (pixmap, visual, width, height);
	auto* cr = cairo_create (target);
	// The pixmap starts with undefined contents, so black is painted first and the picture blended
	// over it.
	cairo_set_source_rgb (cr, 0., 0., 0.);
	cairo_paint (cr);
	cairo_set_source_surface (cr, image, 0., 0.);
	cairo_paint (cr);
	cairo_destroy (cr);
	// The drawing must reach the connection before the window is created with this pixmap and
	// before the pixmap is freed.
	cairo_surface_flush (target);
	cairo_surface_destroy (target);
	cairo_surface_destroy (image);

	window = xcb_generate_id (conn);
	// The values must follow the order of the mask bits: background pixmap, border pixel,
	// override-redirect. The last keeps the window manager from framing or placing the window.
	const uint32_t values[] = {pixmap, 0, 1};
	xcb_create_window (conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, static_cast<uint16_t> (width),
					   static_cast<uint16_t> (height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
					   XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
	// The window keeps the picture: the pixmap's own name is not needed any more.
	xcb_free_pixmap (conn, pixmap);
	// Holding a reference also keeps the address from being reused, so the pointer comparison in
	// show cannot mistake a new bitmap for this one.
	bitmap = shared (newBitmap);
	scale = newScale;
	return true;
}

void X11DragImage::destroy ()
{
	if (window != XCB_NONE)
	{
		xcb_destroy_window (connection.get (), window);
		xcb_flush (connection.get ());
	}
	window = XCB_NONE;
	mapped = false;
	bitmap = nullptr;
}

} // namespace vgui::X11
