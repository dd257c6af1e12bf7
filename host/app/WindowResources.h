// What the host's own window classes share: bitmaps and cursors from the resources, copies of
// bitmaps into a drawing and the text height of a font.
#pragma once

#include "host/ui/DC.h"

#include <memory>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkCursor GdkCursor;
using gpointer = void*;

// A bitmap resource by name ("VWHEEL", "#146"), or null.
std::unique_ptr<CBitmap> loadBitmapResource(const std::string& name);

// Copies a bitmap (all of it, or the part at sx, sy) into a rectangle of a drawing; stretched
// from sw × sh when stretch is set.
void blitBitmap(CDC* dc, const CRect& to, CBitmap* bitmap, int sx, int sy, int sw, int sh, bool stretch);

// A dotted one-pixel frame around a rectangle (the focus mark of the host's own controls).
void drawFocusFrame(CDC* dc, const CRect& rect, COLORREF color);

// The character height of a font (the window layer's default font when null).
int fontTextHeight(CFont* font);

// A window class's cursor: the resource image with its hot spot, else the system arrow. Made
// once a display exists and shown on every window it is attached to.
class ResourceCursor
{
public:
    ResourceCursor(const char* name, int hotX, int hotY) : name_(name), hotX_(hotX), hotY_(hotY) {}
    // Shows the cursor over the widget's window from the moment it has one.
    void attachTo(GtkWidget* widget);
    void release();

private:
    static void onRealize(GtkWidget* widget, gpointer self);
    GdkCursor* get(GtkWidget* widget);
    const char* name_;
    int hotX_;
    int hotY_;
    GdkCursor* cursor_ = nullptr;
    bool tried_ = false;
};
