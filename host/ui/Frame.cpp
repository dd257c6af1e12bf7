/*
 * Builds a top-level GTK window with a menu, docks for bars above and below, and a client area
 * filled by one view, and implements the bars and tool tips that go with it. Menu, toolbar and
 * accelerator commands end in the frame's OnCmdMsg, which offers them to the view, the frame and
 * the application in turn. The same route answers state queries: a timer started by CreateFrame
 * has the visible bars refresh themselves, and a toolbar asks there whether its buttons are
 * enabled or checked. Bars land in a dock through placeChild, so the frame must be created before
 * its bars. Sizes and visibility of bars are kept in the application's profile.
 */
#include "host/ui/Frame.h"

#include "host/ui/App.h"
#include "host/ui/KeyCodes.h"
#include "host/ui/Resources.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace {

// The tip of a command: the text after the line break of its string.
std::string tipOf(UINT id)
{
    std::string text = loadString(id);
    size_t newline = text.find('\n');
    // A string without a line break serves as the tip as a whole.
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

// Cuts one picture out of a horizontal strip. A picture that would reach past the right end gives
// null: index 2 at width 16 needs a strip of at least 48 pixels. The caller owns the returned
// pixbuf.
GdkPixbuf* imageOfStrip(cairo_surface_t* strip, int index, int width, int height)
{
    if (strip == nullptr || (index + 1) * width > cairo_image_surface_get_width(strip))
        return nullptr;
    return gdk_pixbuf_get_from_surface(strip, index * width, 0, width,
                                       std::min(height, cairo_image_surface_get_height(strip)));
}

}  // namespace

// Bars.

BOOL CControlBar::createBar(CWnd* parent, DWORD style, UINT id, int height)
{
    // The bar keeps its full style, while the alignment bits are masked out of the window style.
    // Only the height matters in the rectangle, since the dock decides the width.
    barStyle_ = style;
    return CWnd::Create("", (style & ~(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) | WS_CHILD,
                        CRect(0, 0, 0, height), parent, id);
}

BOOL CToolBar::CreateEx(CWnd* parent, DWORD, DWORD style, UINT id)
{
    // The 4 extra pixels leave 2 above and 2 below the buttons, which layout() puts at y = 2.
    return createBar(parent, style, id, buttonHeight_ + 4);
}

// Needs a bar that is already created, because the buttons go straight into its container. It
// fails without changes when the resource is unknown.
BOOL CToolBar::LoadToolBar(UINT resourceId)
{
    const ToolbarResource* resource = findToolbar(resourceId);
    if (resource == nullptr || container_ == nullptr)
        return FALSE;
    cairo_surface_t* strip = loadResourceBitmap(resource->imageName);
    // Buttons are 7 pixels larger than their picture in both directions, so a 16 x 15 picture
    // gives a 23 x 22 button.
    buttonWidth_ = resource->buttonWidth + 7;
    buttonHeight_ = resource->buttonHeight + 7;
    int image = 0;
    for (UINT id : resource->ids) {
        // Id 0 is a gap of 8 pixels with no widget. It takes no picture from the strip, so in the
        // list A, 0, B the second button uses picture 1, not 2.
        if (id == 0) {
            buttons_.push_back({0, TBBS_SEPARATOR, 8, nullptr});
            continue;
        }
        GtkWidget* button = gtk_button_new();
        gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
        // Without focus of its own, a clicked button leaves the keyboard focus in the view.
        gtk_widget_set_can_focus(button, FALSE);
        if (GdkPixbuf* pixbuf = imageOfStrip(strip, image, resource->buttonWidth, resource->buttonHeight)) {
            gtk_button_set_image(GTK_BUTTON(button), gtk_image_new_from_pixbuf(pixbuf));
            // The image widget holds its own reference, so the one from imageOfStrip is given up
            // here.
            g_object_unref(pixbuf);
        } else {
            // With no picture to show, the button is labelled with the start of its tip.
            gtk_button_set_label(GTK_BUTTON(button), tipOf(id).substr(0, 3).c_str());
        }
        ++image;
        std::string tip = tipOf(id);
        if (!tip.empty())
            gtk_widget_set_tooltip_text(button, tip.c_str());
        g_object_set_data(G_OBJECT(button), "norva-command", GUINT_TO_POINTER(id));
        g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* clicked, gpointer data) {
                             auto* bar = static_cast<CToolBar*>(data);
                             UINT command =
                                 GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(clicked), "norva-command"));
                             // Commands of a bar go to the frame that owns it.
                             CWnd* target = bar->GetParent() ? bar->GetParent() : bar;
                             target->WindowProc(WM_COMMAND, command, 0);
                         }),
                         this);
        // The position is provisional; layout() below moves the button once the whole row is
        // known.
        gtk_fixed_put(GTK_FIXED(container_), button, 0, 0);
        gtk_widget_show(button);
        buttons_.push_back({id, TBBS_BUTTON, buttonWidth_, button});
    }
    // The pixbufs are copies of the strip's pixels, so the strip can go as soon as the loop is
    // done.
    if (strip != nullptr)
        cairo_surface_destroy(strip);
    // CreateEx sized the bar before the resource's button height was known, so the request is
    // renewed here.
    gtk_widget_set_size_request(container_, -1, buttonHeight_ + 4);
    layout();
    return TRUE;
}

// Places the buttons from left to right, starting at x = 2. A button turned into a separator is
// hidden but still advances x by its width, which leaves a gap. With widths 23, 8 and 23 the items
// start at 2, 25 and 33.
void CToolBar::layout()
{
    int x = 2;
    for (Button& button : buttons_) {
        if (button.widget != nullptr) {
            gtk_widget_set_size_request(button.widget, button.width, buttonHeight_);
            gtk_fixed_move(GTK_FIXED(container_), button.widget, x, 2);
            gtk_widget_set_visible(button.widget, !(button.style & TBBS_SEPARATOR));
        }
        x += button.width;
    }
}

// An index out of range gives 0, the same answer as a separator made by LoadToolBar.
UINT CToolBar::GetItemID(int index) const
{
    return (index >= 0 && index < GetCount()) ? buttons_[index].id : 0;
}

int CToolBar::CommandToIndex(UINT id) const
{
    for (int index = 0; index < GetCount(); ++index)
        if (buttons_[index].id == id)
            return index;
    return -1;
}

// Repeats the walk of layout(), so the two must use the same start and widths. With widths 23, 8
// and 23, index 2 spans x from 33 to 56. An index out of range gives a rectangle of no width.
void CToolBar::GetItemRect(int index, CRect* rect) const
{
    int x = 2;
    for (int i = 0; i < index && i < GetCount(); ++i)
        x += buttons_[i].width;
    int width = (index >= 0 && index < GetCount()) ? buttons_[index].width : 0;
    *rect = {x, 2, x + width, 2 + buttonHeight_};
}

void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int width)
{
    if (index < 0 || index >= GetCount())
        return;
    Button& button = buttons_[index];
    button.id = id;
    button.style = style;
    // The width counts only for separators; a button keeps the one it has.
    if (style & TBBS_SEPARATOR)
        button.width = width;
    layout();
}

UINT CToolBar::GetButtonStyle(int index) const
{
    return (index >= 0 && index < GetCount()) ? buttons_[index].style : 0;
}

// Asks the target for the state of the visible buttons by sending their ids through OnCmdMsg with
// a CCmdUI, which makes it a query and not a command. The frame calls this from its timer, so it
// has to be cheap when nothing changed.
void CToolBar::updateItems(CWnd* target)
{
    for (Button& button : buttons_) {
        if (button.widget == nullptr || (button.style & TBBS_SEPARATOR))
            continue;
        CCmdUI state(button.id);
        state.enabled = false;  // a button no target answers is disabled
        target->OnCmdMsg(button.id, 0, &state);
        // Only changes reach GTK: a state set again (replacing the direction and hover flags too)
        // restyles the button and redraws the window at every update.
        if (static_cast<bool>(gtk_widget_get_sensitive(button.widget)) != state.enabled)
            gtk_widget_set_sensitive(button.widget, state.enabled);
        // The style class on the widget doubles as the record of the state applied last, so no
        // separate field is compared.
        GtkStyleContext* style = gtk_widget_get_style_context(button.widget);
        if (static_cast<bool>(gtk_style_context_has_class(style, "checked")) == state.checked)
            continue;
        if (state.checked) {
            gtk_style_context_add_class(style, "checked");
            // FALSE adds the flag to those already set instead of replacing them.
            gtk_widget_set_state_flags(button.widget, GTK_STATE_FLAG_CHECKED, FALSE);
        } else {
            gtk_style_context_remove_class(style, "checked");
            gtk_widget_unset_state_flags(button.widget, GTK_STATE_FLAG_CHECKED);
        }
    }
}

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
    CFont* font = defaultGuiFont();
    CDC measure;
    measure.SelectObject(font);
    // "Ag" has both an ascender and a descender, so it measures the full line. If it is 16 pixels
    // high, the bar becomes 24.
    int height = measure.GetTextExtent("Ag").cy + 8;
    return createBar(parent, style, id, height);
}

// Replaces all panes. Pane 0 becomes the borderless message area that stretches and starts empty;
// the others are as wide as their own text. Without text, as for id 0, a pane gets a width of 30.
BOOL CStatusBar::SetIndicators(const UINT* ids, int count)
{
    panes_.clear();
    CDC measure;
    measure.SelectObject(defaultGuiFont());
    for (int i = 0; i < count; ++i) {
        std::string text = ids[i] == 0 ? std::string() : loadString(ids[i]);
        int width = text.empty() ? 30 : measure.GetTextExtent(text).cx;
        panes_.push_back({ids[i], i == 0 ? SBPS_NOBORDERS | SBPS_STRETCH : SBPS_NORMAL, width,
                          i == 0 ? std::string() : text, false});
    }
    Invalidate();
    return TRUE;
}

BOOL CStatusBar::SetPaneText(int index, const std::string& text, BOOL update)
{
    if (index < 0 || index >= paneCount())
        return FALSE;
    // Setting the same text again succeeds without a repaint.
    if (panes_[index].text == text)
        return TRUE;
    panes_[index].text = text;
    if (update) {
        CRect rect;
        GetItemRect(index, &rect);
        // Before the bar is laid out its panes have no area yet.
        if (rect.Width() > 0 && rect.Height() > 0)
            InvalidateRect(&rect);
    }
    return TRUE;
}

std::string CStatusBar::GetPaneText(int index) const
{
    return (index >= 0 && index < paneCount()) ? panes_[index].text : std::string();
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
    if (index < 0 || index >= paneCount())
        return;
    panes_[index].id = id;
    // The owner-draw bit is split off into its own flag, and GetPaneInfo puts it back. Code that
    // changes the style of a pane therefore need not preserve that bit.
    panes_[index].style = style & ~SBT_OWNERDRAW;
    panes_[index].ownerDrawn = (style & SBT_OWNERDRAW) != 0;
    panes_[index].width = width;
    Invalidate();
}

// For an index out of range the three arguments keep the values the caller gave them.
void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const
{
    if (index < 0 || index >= paneCount())
        return;
    id = panes_[index].id;
    style = panes_[index].style | (panes_[index].ownerDrawn ? SBT_OWNERDRAW : 0);
    width = panes_[index].width;
}

int CStatusBar::CommandToIndex(UINT id) const
{
    for (int index = 0; index < paneCount(); ++index)
        if (panes_[index].id == id)
            return index;
    return -1;
}

// In a client 400 wide with a stretching pane 0 and two panes of width 30, the last pane spans 362
// to 398, the one before it 324 to 360, and pane 0 gets 2 to 322. An index out of range gives an
// empty rectangle.
void CStatusBar::GetItemRect(int index, CRect* rect) const
{
    // Fixed panes from the right edge, each with its width plus borders; pane 0 takes the rest.
    CRect client;
    GetClientRect(&client);
    int right = client.right - 2;
    *rect = {};
    for (int i = paneCount() - 1; i >= 0; --i) {
        const Pane& pane = panes_[i];
        int width = pane.width + 6;
        // A stretching pane runs to the left edge whatever its width says, so it leaves no room
        // for panes before it.
        int left = (pane.style & SBPS_STRETCH) ? 2 : right - width;
        if (i == index) {
            *rect = {std::max(0, left), 2, right, client.bottom - 1};
            return;
        }
        // Leaves a gap of 2 pixels between neighbouring panes.
        right = left - 2;
    }
}

void CStatusBar::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    dc.SelectObject(defaultGuiFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    for (int i = 0; i < paneCount(); ++i) {
        CRect rect;
        GetItemRect(i, &rect);
        const Pane& pane = panes_[i];
        // Shadow at the top left and highlight at the bottom right make the pane look sunken.
        if (!(pane.style & SBPS_NOBORDERS))
            dc.Draw3dRect(&rect, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        CRect inside = rect;
        inside.DeflateRect(2, 1);
        if (pane.ownerDrawn) {
            DRAWITEMSTRUCT item;
            item.CtlID = static_cast<UINT>(GetDlgCtrlID());
            item.itemID = static_cast<UINT>(i);
            item.hwndItem = m_hWnd;
            item.dc = &dc;
            item.rcItem = inside;
            // DrawItem may change font, colours or mode; saving and restoring around it keeps
            // those changes out of the panes drawn after it.
            dc.SaveDC();
            DrawItem(&item);
            dc.RestoreDC(1);
            continue;
        }
        // A disabled pane keeps its frame but shows no text, which is how updateItems turns a lock
        // indicator off.
        if (!(pane.style & SBPS_DISABLED))
            dc.DrawText(pane.text, &inside, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}

// Reads the lock keys from the keymap directly, so the command target is not needed. Without a
// display or keymap the panes stay as they are.
void CStatusBar::updateItems(CWnd*)
{
    // The lock indicators show their text while the lock is on.
    GdkDisplay* display = gdk_display_get_default();
    GdkKeymap* keymap = display ? gdk_keymap_get_for_display(display) : nullptr;
    if (keymap == nullptr)
        return;
    for (int i = 0; i < paneCount(); ++i) {
        Pane& pane = panes_[i];
        bool on = true;
        if (pane.id == ID_INDICATOR_CAPS)
            on = gdk_keymap_get_caps_lock_state(keymap);
        else if (pane.id == ID_INDICATOR_NUM)
            on = gdk_keymap_get_num_lock_state(keymap);
        else if (pane.id == ID_INDICATOR_SCRL)
            on = gdk_keymap_get_scroll_lock_state(keymap);
        else
            continue;
        UINT style = on ? (pane.style & ~SBPS_DISABLED) : (pane.style | SBPS_DISABLED);
        // The timer calls this several times a second, so the bar is repainted only when a lock
        // really changed.
        if (style != pane.style) {
            pane.style = style;
            Invalidate();
        }
    }
}

// The sizing bar.

BOOL CSizingControlBar::Create(const std::string& title, CWnd* parent, CSize size, BOOL, UINT id, DWORD style)
{
    // The size given is that of the content; the handle strip is added on top of it. The vertical
    // size is left at its initial value.
    horizontal_ = size;
    floating_ = size;
    if (!createBar(parent, style, id, size.cy + handleHeight))
        return FALSE;
    SetWindowText(title);
    return TRUE;
}

// Holds the content to at least 33 x 32, so a drag or a stored value cannot shrink it away. Only
// the height is requested from GTK; -1 leaves the width to the dock.
void CSizingControlBar::setHorizontalSize(CSize size)
{
    horizontal_ = {std::max(33, size.cx), std::max(32, size.cy)};
    if (widget_ != nullptr)
        gtk_widget_set_size_request(widget_, -1, horizontal_.cy + handleHeight);
}

void CSizingControlBar::LoadState(const std::string& section)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return;
    // The control id keeps several bars in one section apart: section "Main" and id 200 give
    // "Main-SCBar-200". SaveState must build the same name and keys.
    std::string name = section + "-SCBar-" + std::to_string(GetDlgCtrlID());
    // A missing entry falls back to the current size, and the result is raised to the minimum.
    auto read = [&](const char* key, int fallback, int minimum) {
        return std::max(minimum, static_cast<int>(app->GetProfileInt(name.c_str(), key, fallback)));
    };
    horizontal_ = {read("sizeHorzCX", horizontal_.cx, 33), read("sizeHorzCY", horizontal_.cy, 32)};
    vertical_ = {read("sizeVertCX", vertical_.cx, 33), read("sizeVertCY", vertical_.cy, 32)};
    floating_ = {read("sizeFloatCX", floating_.cx, 33), read("sizeFloatCY", floating_.cy, 32)};
    // Going through the setter also passes the restored height on to the widget.
    setHorizontalSize(horizontal_);
}

void CSizingControlBar::SaveState(const std::string& section)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return;
    std::string name = section + "-SCBar-" + std::to_string(GetDlgCtrlID());
    app->WriteProfileInt(name.c_str(), "sizeHorzCX", horizontal_.cx);
    app->WriteProfileInt(name.c_str(), "sizeHorzCY", horizontal_.cy);
    app->WriteProfileInt(name.c_str(), "sizeVertCX", vertical_.cx);
    app->WriteProfileInt(name.c_str(), "sizeVertCY", vertical_.cy);
    app->WriteProfileInt(name.c_str(), "sizeFloatCX", floating_.cx);
    app->WriteProfileInt(name.c_str(), "sizeFloatCY", floating_.cy);
}

// Lays out the content at a width other than the bar's own, at least 1, while the height still
// comes from the client area.
void CSizingControlBar::fitContentWidth(int width)
{
    CRect client;
    GetClientRect(&client);
    placeContent({std::max(1, width), client.Height()});
}

// Every child gets the whole area below the handle, so several children would cover one another. A
// bar lower than its handle gives them height 0.
void CSizingControlBar::placeContent(CSize client)
{
    for (CWnd* child : children_)
        child->MoveWindow(0, handleHeight, client.cx, std::max(0, client.cy - handleHeight));
}

// The size given is the bar's new one: its window may not be realized yet, when the client
// rectangle still reads the size the bar was made with.
void CSizingControlBar::OnSize(UINT, int cx, int cy)
{
    // A height that leaves nothing below the handle is not remembered, so the last useful size
    // survives.
    if (cy > handleHeight)
        horizontal_ = {std::max(33, cx), std::max(32, cy - handleHeight)};
    placeContent({cx, cy});
}

void CSizingControlBar::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // Only the handle strip is painted here; the children cover the rest.
    CRect handle(0, 0, client.Width(), handleHeight);
    dc.FillSolidRect(&handle, GetSysColor(COLOR_BTNFACE));
    CRect line(0, 1, client.Width(), 3);
    dc.Draw3dRect(&line, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
}

// Starts a drag only from the handle strip, and notes the pointer's position and the content
// height that OnMouseMove measures from.
void CSizingControlBar::OnLButtonDown(UINT, CPoint point)
{
    if (point.y >= handleHeight)
        return;
    dragging_ = true;
    // Screen coordinates are needed because the bar's top edge moves during the drag, which would
    // shift client coordinates under a resting pointer.
    CPoint screen = point;
    ClientToScreen(&screen);
    dragStartY_ = screen.y;
    dragStartHeight_ = horizontal_.cy;
    // The handle is narrow, so capture keeps the moves coming when the pointer leaves it.
    SetCapture();
}

// The height is computed from the start of the drag, not from the previous move, so errors do not
// add up. Starting at height 100 and y = 500, a pointer at y = 480 gives 120.
void CSizingControlBar::OnMouseMove(UINT, CPoint point)
{
    if (!dragging_)
        return;
    CPoint screen = point;
    ClientToScreen(&screen);
    // Dragging the top edge up makes the bar taller.
    setHorizontalSize({horizontal_.cx, dragStartHeight_ + dragStartY_ - screen.y});
}

void CSizingControlBar::OnLButtonUp(UINT, CPoint)
{
    if (!dragging_)
        return;
    dragging_ = false;
    ReleaseCapture();
}

// The frame.

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd()
{
    // OnDestroy clears the id, so this removes the timer only if it is still running. Its callback
    // holds a plain pointer to the frame and must not outlive it.
    if (idleSource_ != 0)
        g_source_remove(idleSource_);
}

// Builds the widgets, connects the signals, attaches the window, sets the menu and starts the
// timer before sending WM_CREATE, so a handler of that message can already add bars and a view.
BOOL CFrameWnd::CreateFrame(const std::string& title, const CRect& rect, CMenu* menu)
{
    if (!initializeUi())
        return FALSE;
    // The window's box: menu, top bars, client, bottom bars. The client is the frame's container.
    container_ = gtk_fixed_new();
    // A GtkFixed has no window of its own by default; it needs one to receive the events requested
    // below.
    gtk_widget_set_has_window(container_, TRUE);
    gtk_widget_set_can_focus(container_, TRUE);
    gtk_widget_add_events(container_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                          GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                          GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    // At least 1 each way, since an empty rectangle must still give a valid window size.
    gtk_window_set_default_size(GTK_WINDOW(window), std::max(1, rect.Width()), std::max(1, rect.Height()));
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    menuHolder_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    topDock_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    bottomDock_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), menuHolder_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), topDock_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), container_, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(box), bottomDock_, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show(menuHolder_);
    gtk_widget_show(topDock_);
    gtk_widget_show(bottomDock_);
    gtk_widget_show(container_);
    gtk_widget_show(box);
    // Returning TRUE stops GTK from destroying the window by itself, so WM_CLOSE handling decides
    // whether it closes.
    g_signal_connect(window, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         static_cast<CWnd*>(data)->WindowProc(WM_CLOSE, 0, 0);
                         return TRUE;
                     }),
                     this);
    // Accelerators first, wherever the focus is inside the frame.
    g_signal_connect(
        window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) -> gboolean {
            // Returning FALSE hands a key that is no accelerator on to the widget with the focus.
            auto* frame = static_cast<CFrameWnd*>(data);
            if (frame->accelerators_.empty())
                return FALSE;
            UINT key = virtualKeyFromKeysym(event->keyval, event->hardware_keycode);
            UINT command = frame->accelerators_.translate(key, (event->state & GDK_SHIFT_MASK) != 0,
                                                          (event->state & GDK_CONTROL_MASK) != 0,
                                                          (event->state & GDK_MOD1_MASK) != 0);
            if (command == 0)
                return FALSE;
            // The 1 in the high word marks an accelerator, while toolbar buttons send 0 there:
            // command 0x8003 arrives as 0x18003.
            frame->WindowProc(WM_COMMAND, command | (1u << 16), 0);
            return TRUE;
        }),
        this);
    if (!Attach(window, nullptr, 0, rect, WS_OVERLAPPEDWINDOW))
        return FALSE;
    SetMenu(menu);
    // Refreshes the bars five times a second. The id is kept because the timer runs until it is
    // removed.
    idleSource_ = g_timeout_add(
        200,
        [](gpointer data) -> gboolean {
            static_cast<CFrameWnd*>(data)->updateBars();
            return G_SOURCE_CONTINUE;
        },
        this);
    // A WM_CREATE handler reports failure with -1, which makes the creation fail.
    return WindowProc(WM_CREATE, 0, 0) != -1;
}

// Null takes the menu away. The old bar is destroyed first, so the holder never shows two.
void CFrameWnd::SetMenu(CMenu* menu)
{
    menu_ = menu;
    if (menuBar_ != nullptr) {
        gtk_widget_destroy(menuBar_);
        menuBar_ = nullptr;
    }
    if (menu != nullptr && menuHolder_ != nullptr) {
        menuBar_ = menu->buildMenuBar(this);
        gtk_box_pack_start(GTK_BOX(menuHolder_), menuBar_, FALSE, FALSE, 0);
        gtk_widget_show_all(menuBar_);
    }
}

// Sorts children by type: bars go to a dock, which controls their width, and other windows go to
// the client area. The view is fitted to the client as soon as it is placed.
void CFrameWnd::placeChild(CWnd* child, const CRect& rect)
{
    if (auto* bar = dynamic_cast<CControlBar*>(child)) {
        GtkWidget* dock = bar->atBottom() ? bottomDock_ : topDock_;
        gtk_widget_set_size_request(child->widget(), -1, rect.Height());
        // Bottom bars stack upwards: the status bar made first stays lowest.
        if (bar->atBottom())
            gtk_box_pack_end(GTK_BOX(dock), child->widget(), FALSE, FALSE, 0);
        else
            gtk_box_pack_start(GTK_BOX(dock), child->widget(), FALSE, FALSE, 0);
        return;
    }
    CWnd::placeChild(child, rect);
    if (child->GetDlgCtrlID() == static_cast<int>(AFX_IDW_PANE_FIRST))
        RecalcLayout();
}

CWnd* CFrameWnd::GetActiveView() const
{
    return GetDlgItem(static_cast<int>(AFX_IDW_PANE_FIRST));
}

void CFrameWnd::RecalcLayout()
{
    CWnd* view = GetActiveView();
    if (view == nullptr)
        return;
    CRect client;
    GetClientRect(&client);
    // Before the window has a size there is no area to give, and the view keeps its place.
    if (client.Width() > 0 && client.Height() > 0)
        view->MoveWindow(0, 0, client.Width(), client.Height());
}

CControlBar* CFrameWnd::GetControlBar(UINT id) const
{
    for (CWnd* child : children_)
        if (auto* bar = dynamic_cast<CControlBar*>(child); bar && bar->GetDlgCtrlID() == static_cast<int>(id))
            return bar;
    return nullptr;
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL)
{
    if (bar != nullptr)
        bar->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CFrameWnd::SetMessageText(const std::string& text)
{
    // Pane 0 is the message area; without a status bar the text is dropped.
    if (auto* status = dynamic_cast<CStatusBar*>(GetControlBar(AFX_IDW_STATUS_BAR)))
        status->SetPaneText(0, text);
}

void CFrameWnd::SaveBarState(const std::string& section) const
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return;
    // Counts bars only, not other children, so the section names run on without gaps, as
    // LoadBarState expects.
    int n = 0;
    for (CWnd* child : children_) {
        auto* bar = dynamic_cast<CControlBar*>(child);
        if (bar == nullptr)
            continue;
        std::string name = section + "-Bar" + std::to_string(n++);
        app->WriteProfileInt(name.c_str(), "BarID", bar->GetDlgCtrlID());
        app->WriteProfileInt(name.c_str(), "Visible", bar->IsWindowVisible() ? 1 : 0);
    }
}

void CFrameWnd::LoadBarState(const std::string& section)
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr)
        return;
    // Reads numbered sections until one has no bar id, so a stored bar needs an id other than 0.
    // Bars are found by id and may be created in another order than they were saved in; ids
    // without a bar are skipped.
    for (int n = 0;; ++n) {
        std::string name = section + "-Bar" + std::to_string(n);
        int id = static_cast<int>(app->GetProfileInt(name.c_str(), "BarID", 0));
        if (id == 0)
            break;
        if (CControlBar* bar = GetControlBar(static_cast<UINT>(id)))
            ShowControlBar(bar, app->GetProfileInt(name.c_str(), "Visible", 1) != 0);
    }
}

// With a null update the command is carried out; otherwise only its state is filled in. The first
// to return true ends the search, so a view can override what the frame or application does.
bool CFrameWnd::OnCmdMsg(UINT id, int code, CCmdUI* update)
{
    // The view first, then the frame, then the application.
    CWnd* view = GetActiveView();
    if (view != nullptr && view->OnCmdMsg(id, code, update))
        return true;
    if (CWnd::OnCmdMsg(id, code, update))
        return true;
    if (CWinApp* app = AfxGetApp(); app != nullptr && app->OnCmdMsg(id, code, update))
        return true;
    // What every frame does: exit, and show or hide its bars.
    if (id == ID_APP_EXIT) {
        // Posting lets the handler that sent the command, such as a button's click, finish before
        // the window is destroyed.
        if (update == nullptr)
            PostMessage(WM_CLOSE);
        else
            update->handled = true;
        return true;
    }
    // A bar's id is also the command that toggles it, and its check mark shows whether it is
    // visible.
    if (CControlBar* bar = GetControlBar(id)) {
        if (update == nullptr) {
            ShowControlBar(bar, !bar->IsWindowVisible());
        } else {
            update->handled = true;
            update->SetCheck(bar->IsWindowVisible() ? 1 : 0);
        }
        return true;
    }
    return false;
}

// Hidden bars are skipped; one that is shown again catches up at the next timer tick.
void CFrameWnd::updateBars()
{
    for (CWnd* child : children_)
        if (auto* bar = dynamic_cast<CControlBar*>(child); bar && bar->IsWindowVisible())
            bar->updateItems(this);
}

void CFrameWnd::OnClose()
{
    // Asked before DestroyWindow, as the answer may differ once the window is gone. Only closing
    // the main window ends the message loop.
    bool mainWindow = AfxGetMainWnd() == this;
    DestroyWindow();
    if (mainWindow)
        PostQuitMessage(0);
}

void CFrameWnd::OnDestroy()
{
    // Stops the updates before they can reach destroyed widgets; the zero tells the destructor
    // that the timer is gone.
    if (idleSource_ != 0) {
        g_source_remove(idleSource_);
        idleSource_ = 0;
    }
}

// Tool tips.

BOOL CToolTipCtrl::Create(CWnd*, DWORD)
{
    // There is no window to make, because GTK shows the tips itself through the handler that
    // attach connects.
    return TRUE;
}

// Runs for every added tool, so a window already attached to this control is left alone; otherwise
// its handler would be connected again. The widget stores plain pointers to the control and the
// window, so both must stay alive while tips can be asked for.
void CToolTipCtrl::attach(CWnd* window)
{
    GtkWidget* widget = window->childContainer() ? window->childContainer() : window->widget();
    if (widget == nullptr || g_object_get_data(G_OBJECT(widget), "norva-tips") == this)
        return;
    g_object_set_data(G_OBJECT(widget), "norva-tips", this);
    g_object_set_data(G_OBJECT(widget), "norva-tip-window", window);
    gtk_widget_set_has_tooltip(widget, TRUE);
    g_signal_connect(
        widget, "query-tooltip",
        G_CALLBACK(
            +[](GtkWidget* shown, gint x, gint y, gboolean, GtkTooltip* tooltip, gpointer) -> gboolean {
                auto* tips = static_cast<CToolTipCtrl*>(g_object_get_data(G_OBJECT(shown), "norva-tips"));
                auto* owner = static_cast<CWnd*>(g_object_get_data(G_OBJECT(shown), "norva-tip-window"));
                if (tips == nullptr || owner == nullptr)
                    return FALSE;
                std::string text = tips->tipAt(owner, CPoint(x, y));
                if (text.empty())
                    return FALSE;
                gtk_tooltip_set_text(tooltip, text.c_str());
                return TRUE;
            }),
        nullptr);
}

// A tool is identified by window and id together, and adding the same pair again replaces the old
// one. Without a rectangle the tip covers the whole window. A window not yet created is refused.
BOOL CToolTipCtrl::AddTool(CWnd* window, const std::string& text, const CRect* rect, UINT_PTR id)
{
    if (window == nullptr || window->GetSafeHwnd() == 0)
        return FALSE;
    DelTool(window, id);
    tools_.push_back({window->GetSafeHwnd(), id, rect ? *rect : CRect(), rect == nullptr, text});
    attach(window);
    return TRUE;
}

void CToolTipCtrl::UpdateTipText(const std::string& text, CWnd* window, UINT_PTR id)
{
    for (Tool& tool : tools_)
        if (tool.window == window->GetSafeHwnd() && tool.id == id)
            tool.text = text;
}

// The widget stays attached; with no matching tool left, tipAt returns an empty text and no tip
// appears.
void CToolTipCtrl::DelTool(CWnd* window, UINT_PTR id)
{
    HWND handle = window->GetSafeHwnd();
    std::erase_if(tools_, [&](const Tool& tool) { return tool.window == handle && tool.id == id; });
}

std::string CToolTipCtrl::tipAt(CWnd* window, CPoint point) const
{
    if (!active_ || window == nullptr)
        return {};
    // The first match in the order of adding wins, so a tool for the whole window hides rectangles
    // added after it.
    for (const Tool& tool : tools_)
        if (tool.window == window->GetSafeHwnd() && (tool.whole || tool.rect.PtInRect(point)))
            return tool.text;
    return {};
}
