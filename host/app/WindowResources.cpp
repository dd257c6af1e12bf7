/*
 * Turns named resources into bitmaps and cursors and wraps small drawing and measuring jobs. A
 * cursor is made lazily: attachTo hooks the widget's realize signal, the handler asks get for the
 * cursor, and get keeps the result until release. The drawing helpers keep no state between calls.
 */
#include "host/app/WindowResources.h"

#include "host/ui/Resources.h"

#include <gtk/gtk.h>

#include <algorithm>

std::unique_ptr<CBitmap> loadBitmapResource(const std::string& name)
{
    cairo_surface_t* surface = loadResourceBitmap(name);
    if (surface == nullptr)
        return nullptr;
    auto bitmap = std::make_unique<CBitmap>();
    bitmap->Attach(surface);
    return bitmap;
}

void blitBitmap(CDC* dc, const CRect& to, CBitmap* bitmap, int sx, int sy, int sw, int sh, bool stretch)
{
    if (bitmap == nullptr || to.IsRectEmpty())
        return;
    CDC memory;
    memory.CreateCompatibleDC(dc);
    memory.SelectObject(bitmap);
    // Without stretch the target's size decides how much is copied, and sw and sh are ignored.
    if (stretch)
        dc->StretchBlt(to.left, to.top, to.Width(), to.Height(), &memory, sx, sy, sw, sh);
    else
        dc->BitBlt(to.left, to.top, to.Width(), to.Height(), &memory, sx, sy);
}

void drawFocusFrame(CDC* dc, const CRect& rect, COLORREF color)
{
    CPen dotted(PS_DOT, 1, color);
    CBrush hollow;
    hollow.hollow = true;
    CPen* oldPen = dc->SelectObject(&dotted);
    CBrush* oldBrush = dc->SelectObject(&hollow);
    dc->Rectangle(&rect);
    // The pen and brush are locals, so the old ones go back before these are destroyed.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

int fontTextHeight(CFont* font)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    int height = 0;
    {
        // The inner block ends the CDC's life before the cairo context it draws through is
        // destroyed.
        CDC dc(cr);
        dc.SelectObject(font != nullptr ? font : defaultGuiFont());
        height = dc.GetTextExtent("Ag").cy;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return std::max(1, height);
}

GdkCursor* ResourceCursor::get(GtkWidget* widget)
{
    GdkDisplay* display = gtk_widget_get_display(widget);
    if (!tried_ && display != nullptr) {
        // Set before loading, so a missing image is not looked up again on each call; the default
        // cursor then serves until release.
        tried_ = true;
        if (cairo_surface_t* image = loadResourceBitmap(name_)) {
            cursor_ = gdk_cursor_new_from_surface(display, image, hotX_, hotY_);
            cairo_surface_destroy(image);
        }
        if (cursor_ == nullptr)
            cursor_ = gdk_cursor_new_from_name(display, "default");
    }
    return cursor_;
}

void ResourceCursor::onRealize(GtkWidget* widget, gpointer self)
{
    if (GdkWindow* window = gtk_widget_get_window(widget))
        gdk_window_set_cursor(window, static_cast<ResourceCursor*>(self)->get(widget));
}

void ResourceCursor::attachTo(GtkWidget* widget)
{
    // The handler receives this object as a raw pointer, so it must outlive the connection. A
    // widget already realized has missed the signal, hence the direct call below.
    g_signal_connect(widget, "realize", G_CALLBACK(onRealize), this);
    if (gtk_widget_get_realized(widget))
        onRealize(widget, this);
}

void ResourceCursor::release()
{
    if (cursor_ != nullptr)
        g_object_unref(cursor_);
    cursor_ = nullptr;
    tried_ = false;
}
