/*
 * Runs Windows-style windows on top of GTK widgets. GTK signals arrive in static callbacks, are
 * packed into window messages and go to WindowProc, which unpacks them and calls the matching
 * handler. Create builds the widgets and Attach registers the handle and connects the signals;
 * DestroyWindow takes it all down again, children before their parent. Focus, mouse capture and
 * the held keys are file-level state shared by the windows without a lock, so this code belongs on
 * the GTK thread.
 */
#include "host/ui/Wnd.h"

#include "host/ui/DC.h"
#include "host/ui/KeyCodes.h"
#include "host/ui/Message.h"
#include "host/ui/WindowRegistry.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <set>

namespace {

// The window that last got a focus-in event; cleared on focus-out and in DestroyWindow, so
// GetFocus does not answer a dead window.
CWnd* focusWindow = nullptr;
CWnd* captureWindow = nullptr;

// GDK numbers the middle button 2 and the right one 3, hence the crossed order. The state shows
// the buttons just before the event, so press and release code must correct it for their own
// button.
UINT mouseFlags(guint state)
{
    UINT flags = 0;
    if (state & GDK_BUTTON1_MASK)
        flags |= MK_LBUTTON;
    if (state & GDK_BUTTON3_MASK)
        flags |= MK_RBUTTON;
    if (state & GDK_BUTTON2_MASK)
        flags |= MK_MBUTTON;
    if (state & GDK_SHIFT_MASK)
        flags |= MK_SHIFT;
    if (state & GDK_CONTROL_MASK)
        flags |= MK_CONTROL;
    return flags;
}

UINT buttonFlag(guint button)
{
    switch (button) {
    case 1:
        return MK_LBUTTON;
    case 2:
        return MK_MBUTTON;
    case 3:
        return MK_RBUTTON;
    default:
        return 0;
    }
}

// Key messages carry the generic modifier keys.
UINT genericKey(UINT key)
{
    switch (key) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return key;
    }
}

// Hardware key codes now held, kept up to date by the key handler. They tell auto-repeat from a
// first press, and left from right modifiers in GetKeyState.
std::set<guint>& keysDown()
{
    static std::set<guint> keys;
    return keys;
}

// The previous button press, against which the next one is judged. wasDouble keeps a third quick
// press from making a second double click.
struct LastPress
{
    guint button = 0;
    guint32 time = 0;
    double x = 0;
    double y = 0;
    bool wasDouble = false;
};

// Milliseconds from the GTK settings; 400 is used when there is no settings object.
int doubleClickTime()
{
    gint time = 400;
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_get(settings, "gtk-double-click-time", &time, nullptr);
    return time;
}

}  // namespace

// The data pointer of these callbacks is the CWnd given when the signal was connected. As a nested
// type they can reach its non-public members.
struct CWnd::Events
{
    // Erases, then paints, within one draw signal. The cairo context is good just for that signal,
    // so paintContext_ is cleared at the end.
    static gboolean draw(GtkWidget*, cairo_t* cr, gpointer data)
    {
        auto* self = static_cast<CWnd*>(data);
        self->paintContext_ = cr;
        {
            CDC dc(cr);
            // A window that answers 0 gets the default fill here. The base OnEraseBkgnd has
            // already filled and answers TRUE, so the fill is not done twice.
            if (!self->WindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0))
                self->DefWindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0);
        }
        self->WindowProc(WM_PAINT, 0, 0);
        self->paintContext_ = nullptr;
        return FALSE;  // children are drawn after
    }

    static gboolean button(GtkWidget*, GdkEventButton* event, gpointer data)
    {
        auto* self = static_cast<CWnd*>(data);
        // GDK sends these in addition to the plain press, so passing them on would report one
        // click twice.
        if (event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS)
            return TRUE;  // double clicks are told by the press itself, below
        LPARAM where = MAKELPARAM(static_cast<int>(event->x), static_cast<int>(event->y));
        UINT flags = mouseFlags(event->state);
        bool press = event->type == GDK_BUTTON_PRESS;
        if (press) {
            static LastPress last;
            // Same button, within the time limit and at most 4 pixels away on each axis. With a
            // limit of 400, presses at 1000, 1300 and 1500 give down, double, down. The unsigned
            // subtraction stays right when the millisecond clock wraps.
            bool isDouble = !last.wasDouble && last.button == event->button &&
                            event->time - last.time <= static_cast<guint32>(doubleClickTime()) &&
                            std::abs(event->x - last.x) <= 4 && std::abs(event->y - last.y) <= 4;
            last = {event->button, event->time, event->x, event->y, isDouble};
            flags |= buttonFlag(event->button);
            UINT message = 0;
            if (event->button == 1)
                message = isDouble ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
            else if (event->button == 3)
                message = isDouble ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN;
            else if (event->button == 2)
                message = isDouble ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN;
            if (message == 0)
                return FALSE;
            // Focus is asked for first, so a press handler that calls SetFocus on another window
            // has the last word.
            if (gtk_widget_get_can_focus(self->container_) && !gtk_widget_has_focus(self->container_))
                gtk_widget_grab_focus(self->container_);
            // self is not used after this call, as the handler may have ended the window.
            self->WindowProc(message, flags, where);
            return TRUE;
        }
        // The state still shows the button as held during its own release, so it is taken out.
        flags &= ~buttonFlag(event->button);
        UINT message = 0;
        if (event->button == 1)
            message = WM_LBUTTONUP;
        else if (event->button == 3)
            message = WM_RBUTTONUP;
        else if (event->button == 2)
            message = WM_MBUTTONUP;
        if (message == 0)
            return FALSE;
        self->WindowProc(message, flags, where);
        // The context menu follows the right button's release and carries screen coordinates,
        // unlike the release itself. The handle check skips it when the release handler destroyed
        // the window.
        if (event->button == 3 && self->m_hWnd != 0)
            self->WindowProc(WM_CONTEXTMENU, self->m_hWnd,
                             MAKELPARAM(static_cast<int>(event->x_root), static_cast<int>(event->y_root)));
        return TRUE;
    }

    static gboolean motion(GtkWidget*, GdkEventMotion* event, gpointer data)
    {
        auto* self = static_cast<CWnd*>(data);
        self->WindowProc(WM_MOUSEMOVE, mouseFlags(event->state),
                         MAKELPARAM(static_cast<int>(event->x), static_cast<int>(event->y)));
        return TRUE;
    }

    static gboolean scroll(GtkWidget*, GdkEventScroll* event, gpointer data)
    {
        auto* self = static_cast<CWnd*>(data);
        // Sideways and smooth scrolling give 0 and are left to GTK.
        int notches = event->direction == GDK_SCROLL_UP ? 1 : event->direction == GDK_SCROLL_DOWN ? -1 : 0;
        if (notches == 0)
            return FALSE;
        // Flags go in the low word, the signed distance in the next. One notch down is -120,
        // stored as 0xFF88; the cast to WORD keeps the sign bits from spreading, and WindowProc
        // casts back to short.
        WPARAM wParam = (mouseFlags(event->state) & 0xFFFF) |
                        static_cast<WPARAM>(static_cast<WORD>(notches * WHEEL_DELTA)) << 16;
        self->WindowProc(WM_MOUSEWHEEL, wParam,
                         MAKELPARAM(static_cast<int>(event->x_root), static_cast<int>(event->y_root)));
        return TRUE;
    }

    // A key event runs through up to three steps: the PreTranslateKey chain, the key message and,
    // for a press without Alt, WM_CHAR. A window in the chain that takes the key stops the rest.
    static gboolean key(GtkWidget*, GdkEventKey* event, gpointer data)
    {
        auto* self = static_cast<CWnd*>(data);
        bool release = event->type == GDK_KEY_RELEASE;
        bool alt = (event->state & GDK_MOD1_MASK) != 0;
        // Must be read before the set changes: a press of a key already in it is auto-repeat.
        bool wasDown = keysDown().count(event->hardware_keycode) != 0;
        if (release)
            keysDown().erase(event->hardware_keycode);
        else
            keysDown().insert(event->hardware_keycode);
        ScanCode scan = scanCodeFromKeycode(event->hardware_keycode);
        UINT key = genericKey(virtualKeyFromKeysym(event->keyval, event->hardware_keycode));
        // When Alt itself goes down, the state does not show it yet, so the key is checked too;
        // otherwise its press would go out as WM_KEYDOWN.
        bool altKey = key == VK_MENU;
        bool system = alt || altKey;
        LPARAM lParam = keyMessageLParam(scan, alt, wasDown, release);
        UINT message = release ? (system ? WM_SYSKEYUP : WM_KEYUP) : (system ? WM_SYSKEYDOWN : WM_KEYDOWN);
        if (key != 0 && self->PreTranslateKey(message, key, lParam))
            return TRUE;
        if (key != 0)
            self->WindowProc(message, key, lParam);
        if (!release && !alt) {
            guint32 character = gdk_keyval_to_unicode(event->keyval);
            // Ctrl with a letter gives a control character: for Ctrl+C, 'C' - 'A' + 1 is 3.
            if ((event->state & GDK_CONTROL_MASK) && key >= 'A' && key <= 'Z')
                character = key - 'A' + 1;
            // The key message may have destroyed the window, so the handle is checked before the
            // character is sent.
            if (character != 0 && self->m_hWnd != 0)
                self->WindowProc(WM_CHAR, character, lParam);
        }
        // A key without a virtual key code goes on to GTK, even if it gave a character.
        return key != 0;
    }

    static gboolean focus(GtkWidget*, GdkEventFocus* event, gpointer data)
    {
        auto* self = static_cast<CWnd*>(data);
        if (event->in) {
            CWnd* old = focusWindow;
            // Set before the message, so a WM_SETFOCUS handler that calls GetFocus finds the new
            // window.
            focusWindow = self;
            self->WindowProc(WM_SETFOCUS, old ? old->m_hWnd : 0, 0);
        } else {
            // Another window may already be on record; then it is left alone.
            if (focusWindow == self)
                focusWindow = nullptr;
            // Releases after this go elsewhere. A key left in the set would look held, and its
            // next press would seem a repeat.
            keysDown().clear();
            self->WindowProc(WM_KILLFOCUS, 0, 0);
        }
        return FALSE;
    }

    // GTK can allocate the same size again, so an unchanged size sends nothing. lastSize_ is
    // stored before the message, so a handler that causes another allocation of this size does not
    // loop.
    static void sizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data)
    {
        auto* self = static_cast<CWnd*>(data);
        CSize size(allocation->width, allocation->height);
        if (size == self->lastSize_)
            return;
        self->lastSize_ = size;
        self->WindowProc(WM_SIZE, 0, MAKELPARAM(size.cx, size.cy));
    }

    // A top-level window minimised or given back: WM_SIZE with SIZE_MINIMIZED or SIZE_RESTORED.
    static gboolean windowState(GtkWidget*, GdkEventWindowState* event, gpointer data)
    {
        if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) == 0)
            return FALSE;
        auto* self = static_cast<CWnd*>(data);
        const bool minimised = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        // Minimising reports 0 by 0. Giving back repeats the last allocated size, because
        // sizeAllocate stays quiet when the size is unchanged.
        self->WindowProc(WM_SIZE, minimised ? SIZE_MINIMIZED : SIZE_RESTORED,
                         minimised ? 0 : MAKELPARAM(self->lastSize_.cx, self->lastSize_.cy));
        return FALSE;
    }

    // TRUE keeps GTK from destroying the window by itself; whether it closes is left to the
    // WM_CLOSE handler.
    static gboolean deleteEvent(GtkWidget*, GdkEvent*, gpointer data)
    {
        static_cast<CWnd*>(data)->WindowProc(WM_CLOSE, 0, 0);
        return TRUE;
    }

    // Reached when GTK destroys the widget from its side, for example along with its holder;
    // DestroyWindow then clears up the CWnd.
    static void destroyed(GtkWidget*, gpointer data)
    {
        auto* self = static_cast<CWnd*>(data);
        if (!self->destroying_)
            self->DestroyWindow();
    }

    static gboolean timer(gpointer data);
};

namespace {

// What a timer's GLib source carries. It holds the handle, not a pointer, so a tick for a window
// that is gone finds nothing. The source owns the ticket and frees it through the function given
// in SetTimer.
struct TimerTicket
{
    HWND window;
    UINT_PTR id;
};

}  // namespace

gboolean CWnd::Events::timer(gpointer data)
{
    auto* ticket = static_cast<TimerTicket*>(data);
    if (CWnd* window = windowRegistry().find(ticket->window))
        window->WindowProc(WM_TIMER, ticket->id, 0);
    // The timer repeats until KillTimer or releaseTimers removes its source, which a WM_TIMER
    // handler may do during the tick.
    return G_SOURCE_CONTINUE;
}

CWnd::CWnd() = default;

// The derived part is already gone here, so virtual calls reach CWnd's own versions. A derived
// class that needs its own WM_DESTROY handling must call DestroyWindow earlier.
CWnd::~CWnd()
{
    if (m_hWnd != 0)
        CWnd::DestroyWindow();
}

// 0 means no X11 window: none was given, or GDK runs on another backend such as Wayland.
unsigned long x11WindowOf(GdkWindow* window)
{
    if (window == nullptr || !GDK_IS_X11_WINDOW(window))
        return 0;
    return gdk_x11_window_get_xid(window);
}

unsigned long CWnd::x11WindowId() const
{
    return x11WindowOf(widget_ ? gtk_widget_get_window(widget_) : nullptr);
}

// Null for 0 and for a destroyed window, so callers must be ready for null.
CWnd* CWnd::FromHandle(HWND window)
{
    return windowRegistry().find(window);
}

// For a widget whose keys connectSignals does not wire: its key and focus events then go to this
// window. Without the added event mask GDK might not deliver them.
void CWnd::takeKeysOf(GtkWidget* widget)
{
    gtk_widget_set_can_focus(widget, TRUE);
    gtk_widget_add_events(widget, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
    g_signal_connect(widget, "key-press-event", G_CALLBACK(Events::key), this);
    g_signal_connect(widget, "key-release-event", G_CALLBACK(Events::key), this);
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(Events::focus), this);
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(Events::focus), this);
}

GtkWidget* CWnd::newContainer()
{
    return gtk_fixed_new();
}

// Builds the widgets, lets Attach register and wire them, and sends WM_CREATE last, when the
// handle and signals already work. An answer of -1 makes the result FALSE.
BOOL CWnd::Create(const char* windowName, DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    container_ = newContainer();
    // A GtkFixed has no GDK window by default. It needs its own to receive input and to have an
    // origin for ClientToScreen.
    gtk_widget_set_has_window(container_, TRUE);
    gtk_widget_set_can_focus(container_, TRUE);
    gtk_widget_add_events(container_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                          GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                          GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK |
                                          GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
    // A top-level window puts the container inside a GtkWindow, so widget_ and container_ differ;
    // a child uses one widget as both.
    if (parent == nullptr) {
        widget_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_container_add(GTK_CONTAINER(widget_), container_);
        gtk_window_set_title(GTK_WINDOW(widget_), windowName ? windowName : "");
        gtk_window_set_default_size(GTK_WINDOW(widget_), std::max(1, rect.Width()),
                                    std::max(1, rect.Height()));
        // A position of 0, 0 leaves the placing to the window manager.
        if (rect.left != 0 || rect.top != 0)
            gtk_window_move(GTK_WINDOW(widget_), rect.left, rect.top);
        g_signal_connect(widget_, "delete-event", G_CALLBACK(Events::deleteEvent), this);
        gtk_widget_show(container_);
    } else {
        widget_ = container_;
    }
    return Attach(widget_, parent, id, rect, style) ? (WindowProc(WM_CREATE, 0, 0) != -1) : FALSE;
}

// Ties an existing widget to this window; with no container set before, the widget serves as that
// too. The handle is registered before signals are connected, and showing comes last, so a message
// raised on the way finds a working window.
BOOL CWnd::Attach(GtkWidget* widget, CWnd* parent, UINT id, const CRect& rect, DWORD style)
{
    widget_ = widget;
    if (container_ == nullptr)
        container_ = widget;
    parent_ = parent;
    id_ = static_cast<int>(id);
    style_ = style;
    rect_ = rect;
    m_hWnd = windowRegistry().add(this);
    g_object_set_data(G_OBJECT(widget_), "norva-wnd", this);
    connectSignals();
    if (parent != nullptr) {
        // The list holds plain pointers; DestroyWindow takes the entry out again.
        parent->children_.push_back(this);
        parent->placeChild(this, rect);
    }
    if (style & WS_DISABLED)
        gtk_widget_set_sensitive(widget_, FALSE);
    if (style & WS_VISIBLE)
        gtk_widget_show(widget_);
    return TRUE;
}

void CWnd::connectSignals()
{
    g_signal_connect(widget_, "destroy", G_CALLBACK(Events::destroyed), this);
    if (GTK_IS_WINDOW(widget_))
        g_signal_connect(widget_, "window-state-event", G_CALLBACK(Events::windowState), this);
    // A native control draws itself and handles its own input, so its wiring ends here; takeKeysOf
    // can add its keys.
    if (container_ == nullptr || !GTK_IS_FIXED(container_))
        return;
    g_signal_connect(container_, "draw", G_CALLBACK(Events::draw), this);
    g_signal_connect(container_, "button-press-event", G_CALLBACK(Events::button), this);
    g_signal_connect(container_, "button-release-event", G_CALLBACK(Events::button), this);
    g_signal_connect(container_, "motion-notify-event", G_CALLBACK(Events::motion), this);
    g_signal_connect(container_, "scroll-event", G_CALLBACK(Events::scroll), this);
    g_signal_connect(container_, "key-press-event", G_CALLBACK(Events::key), this);
    g_signal_connect(container_, "key-release-event", G_CALLBACK(Events::key), this);
    g_signal_connect(container_, "focus-in-event", G_CALLBACK(Events::focus), this);
    g_signal_connect(container_, "focus-out-event", G_CALLBACK(Events::focus), this);
    g_signal_connect(container_, "size-allocate", G_CALLBACK(Events::sizeAllocate), this);
}

// The size request is a minimum in GTK, so a control that needs more room gets it. Negative sizes
// become 0, as GTK reads -1 as no request.
void CWnd::placeChild(CWnd* child, const CRect& rect)
{
    if (container_ == nullptr || !GTK_IS_FIXED(container_))
        return;
    gtk_widget_set_size_request(child->widget_, std::max(0, rect.Width()), std::max(0, rect.Height()));
    gtk_fixed_put(GTK_FIXED(container_), child->widget_, rect.left, rect.top);
}

// The order matters: WM_DESTROY goes out while the handle, children and widgets still work, and
// the widget goes last. FALSE means there is no window or it is already being destroyed. The CWnd
// object itself is not deleted.
BOOL CWnd::DestroyWindow()
{
    if (m_hWnd == 0 || destroying_)
        return FALSE;
    // Keeps a handler that calls DestroyWindow again, or GTK's destroy signal, from starting a
    // second teardown.
    destroying_ = true;
    WindowProc(WM_DESTROY, 0, 0);
    releaseTimers();
    if (focusWindow == this)
        focusWindow = nullptr;
    if (captureWindow == this)
        captureWindow = nullptr;
    // Children go first, while their widgets still exist.
    while (!children_.empty())
        if (!children_.back()->DestroyWindow())
            children_.pop_back();
    // For a child this shortens the list its parent's loop above is working through. A child that
    // answered FALSE did not get here, so the loop pops it instead.
    if (parent_ != nullptr)
        std::erase(parent_->children_, this);
    windowRegistry().remove(m_hWnd);
    m_hWnd = 0;
    if (widget_ != nullptr) {
        // Signals are cut first, so gtk_widget_destroy does not call back into a window that is
        // half gone.
        g_signal_handlers_disconnect_by_data(widget_, this);
        if (container_ != nullptr && container_ != widget_)
            g_signal_handlers_disconnect_by_data(container_, this);
        gtk_widget_destroy(widget_);
    }
    widget_ = nullptr;
    container_ = nullptr;
    destroying_ = false;
    return TRUE;
}

// The timer callback keeps its source going, so the ids stored here still name live sources;
// removing one also frees its ticket.
void CWnd::releaseTimers()
{
    for (auto& [id, source] : timers_)
        g_source_remove(source);
    timers_.clear();
}

// The values at the top are different readings of the same two parameters, and a case uses those
// that fit its message. Messages without a case go to DefWindowProc.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The casts to short keep positions left of or above the window negative: -5 travels as 0xFFFB
    // and comes back as -5.
    CPoint point(static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam))),
                 static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam))));
    UINT flags = static_cast<UINT>(wParam);
    UINT repeat = LOWORD(static_cast<std::uintptr_t>(lParam));
    UINT keyFlags = HIWORD(static_cast<std::uintptr_t>(lParam));
    switch (message) {
    case WM_CREATE:
        return OnCreate();
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_SIZE:
        OnSize(flags, point.x, point.y);
        return 0;
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        // The pointer is good just for this call, since Events::draw keeps its CDC on the stack.
        return OnEraseBkgnd(reinterpret_cast<CDC*>(wParam));
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(flags, point);
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(flags, point);
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(flags, point);
        return 0;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(flags, point);
        return 0;
    case WM_RBUTTONDOWN:
        OnRButtonDown(flags, point);
        return 0;
    case WM_RBUTTONUP:
        OnRButtonUp(flags, point);
        return 0;
    case WM_RBUTTONDBLCLK:
        OnRButtonDblClk(flags, point);
        return 0;
    case WM_MBUTTONDOWN:
        OnMButtonDown(flags, point);
        return 0;
    case WM_MBUTTONUP:
        OnMButtonUp(flags, point);
        return 0;
    case WM_MBUTTONDBLCLK:
        OnMButtonDblClk(flags, point);
        return 0;
    case WM_MOUSEWHEEL:
        return OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), point);
    case WM_KEYDOWN:
        OnKeyDown(flags, repeat, keyFlags);
        return 0;
    case WM_KEYUP:
        OnKeyUp(flags, repeat, keyFlags);
        return 0;
    case WM_SYSKEYDOWN:
        OnSysKeyDown(flags, repeat, keyFlags);
        return 0;
    case WM_SYSKEYUP:
        OnSysKeyUp(flags, repeat, keyFlags);
        return 0;
    case WM_CHAR:
        OnChar(flags, repeat, keyFlags);
        return 0;
    case WM_SETFOCUS:
        OnSetFocus(FromHandle(wParam));
        return 0;
    case WM_KILLFOCUS:
        OnKillFocus(FromHandle(wParam));
        return 0;
    case WM_CAPTURECHANGED:
        OnCaptureChanged(FromHandle(static_cast<HWND>(lParam)));
        return 0;
    case WM_CONTEXTMENU:
        OnContextMenu(FromHandle(wParam), point);
        return 0;
    case WM_HSCROLL:
        OnHScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(static_cast<HWND>(lParam)));
        return 0;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam), HIWORD(wParam), FromHandle(static_cast<HWND>(lParam)));
        return 0;
    case WM_COMMAND:
        return OnCommand(wParam, lParam);
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_INITMENUPOPUP:
        // wParam carries a CMenu pointer here, not a menu handle.
        OnInitMenuPopup(reinterpret_cast<CMenu*>(wParam), LOWORD(static_cast<std::uintptr_t>(lParam)),
                        HIWORD(static_cast<std::uintptr_t>(lParam)));
        return 0;
    default:
        return DefWindowProc(message, wParam, lParam);
    }
}

// Fills the client area for an erase that comes with a CDC and answers TRUE; anything else gets 0.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_ERASEBKGND && wParam != 0) {
        auto* dc = reinterpret_cast<CDC*>(wParam);
        CRect client;
        GetClientRect(&client);
        dc->FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
        return TRUE;
    }
    return 0;
}

void CWnd::OnPaint()
{
    CPaintDC dc(this);
}

BOOL CWnd::OnEraseBkgnd(CDC* dc)
{
    // Going through WindowProc instead would call this method again without end.
    return static_cast<BOOL>(DefWindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0));
}

// The low word is the command id and the high word the notification code. From a control,
// 0x03000064 means id 100 with EN_CHANGE.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Without a control the high word only says menu (0) or accelerator (1): both are commands.
    int code = lParam == 0 ? 0 : static_cast<short>(HIWORD(wParam));
    return OnCmdMsg(LOWORD(wParam), code, nullptr) ? TRUE : FALSE;
}

bool CWnd::OnCmdMsg(UINT id, int code, CCmdUI* update)
{
    return CCmdTarget::OnCmdMsg(id, code, update);
}

// Offers the key to this window, then to its parents up to the top. The first to answer true ends
// the walk, so a parent can take a shortcut before the focused control gets the key message.
bool CWnd::PreTranslateKey(UINT message, UINT key, LPARAM lParam)
{
    for (CWnd* window = this; window != nullptr; window = window->parent_)
        if (window->PreTranslateMessage(message, key, lParam))
            return true;
    return false;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

// Answers the id, or 0 when there is no window.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT milliseconds)
{
    if (m_hWnd == 0)
        return 0;
    // Starting an id that already runs replaces its timer, so an id has one source at most.
    KillTimer(id);
    auto* ticket = new TimerTicket{m_hWnd, id};
    // The period is at least 1 millisecond, so 0 does not make a source that is ready all the
    // time. GLib calls the lambda when the source goes.
    timers_[id] = g_timeout_add_full(G_PRIORITY_DEFAULT, std::max(1u, milliseconds), Events::timer, ticket,
                                     [](gpointer data) { delete static_cast<TimerTicket*>(data); });
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    auto found = timers_.find(id);
    if (found == timers_.end())
        return FALSE;
    g_source_remove(found->second);
    timers_.erase(found);
    return TRUE;
}

void CWnd::GetClientRect(CRect* rect) const
{
    // Before the container is realised its allocation says nothing useful, so the size last given
    // to Attach or MoveWindow is used below.
    if (container_ != nullptr && gtk_widget_get_realized(container_)) {
        *rect = {0, 0, gtk_widget_get_allocated_width(container_),
                 gtk_widget_get_allocated_height(container_)};
        return;
    }
    *rect = {0, 0, rect_.Width(), rect_.Height()};
}

// The point stays as it is while the container has no GDK window; GetWindowRect then answers a
// rectangle at 0, 0.
void CWnd::ClientToScreen(CPoint* point) const
{
    GdkWindow* window = container_ ? gtk_widget_get_window(container_) : nullptr;
    if (window == nullptr)
        return;
    gint x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    point->x += x;
    point->y += y;
}

// Converting 0, 0 gives the window's origin on the screen, which is then taken off. With the
// origin at 100, 50, the screen point 130, 70 becomes 30, 20.
void CWnd::ScreenToClient(CPoint* point) const
{
    CPoint origin;
    ClientToScreen(&origin);
    point->x -= origin.x;
    point->y -= origin.y;
}

// This is the client area in screen coordinates; a title bar or border drawn by the window manager
// is not in it.
void CWnd::GetWindowRect(CRect* rect) const
{
    CRect client;
    GetClientRect(&client);
    CPoint origin;
    ClientToScreen(&origin);
    *rect = {origin.x, origin.y, origin.x + client.Width(), origin.y + client.Height()};
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL)
{
    // Stored even without a widget, because GetClientRect falls back on it.
    rect_ = {x, y, x + width, y + height};
    if (widget_ == nullptr)
        return;
    if (GTK_IS_WINDOW(widget_)) {
        gtk_window_move(GTK_WINDOW(widget_), x, y);
        // gtk_window_resize needs sizes above 0, while a child's size request may be 0.
        gtk_window_resize(GTK_WINDOW(widget_), std::max(1, width), std::max(1, height));
        return;
    }
    gtk_widget_set_size_request(widget_, std::max(0, width), std::max(0, height));
    // A child held by something other than a GtkFixed stays where its holder puts it.
    if (GtkWidget* holder = gtk_widget_get_parent(widget_); holder && GTK_IS_FIXED(holder))
        gtk_fixed_move(GTK_FIXED(holder), widget_, x, y);
}

// Answers whether the window was visible before, not whether the call worked.
BOOL CWnd::ShowWindow(int command)
{
    if (widget_ == nullptr)
        return FALSE;
    BOOL wasVisible = gtk_widget_get_visible(widget_);
    if (command == SW_HIDE) {
        gtk_widget_hide(widget_);
        style_ &= ~WS_VISIBLE;
        return wasVisible;
    }
    style_ |= WS_VISIBLE;
    gtk_widget_show(widget_);
    // For a child, the minimise, maximise and restore commands do no more than show it.
    if (GTK_IS_WINDOW(widget_)) {
        if (command == SW_SHOWMINIMIZED || command == SW_MINIMIZE)
            gtk_window_iconify(GTK_WINDOW(widget_));
        else if (command == SW_SHOWMAXIMIZED)
            gtk_window_maximize(GTK_WINDOW(widget_));
        else if (command == SW_RESTORE) {
            gtk_window_deiconify(GTK_WINDOW(widget_));
            gtk_window_unmaximize(GTK_WINDOW(widget_));
        }
    }
    return wasVisible;
}

// Counts the parents too: a shown child of a hidden window answers FALSE, though its own
// WS_VISIBLE bit is set.
BOOL CWnd::IsWindowVisible() const
{
    return widget_ != nullptr && gtk_widget_is_visible(widget_);
}

// TRUE means the window was disabled before the call.
BOOL CWnd::EnableWindow(BOOL enable)
{
    if (widget_ == nullptr)
        return FALSE;
    BOOL wasDisabled = !gtk_widget_get_sensitive(widget_);
    gtk_widget_set_sensitive(widget_, enable);
    if (enable)
        style_ &= ~WS_DISABLED;
    else
        style_ |= WS_DISABLED;
    return wasDisabled;
}

// A child of a disabled window answers FALSE as well, even if its own WS_DISABLED bit is clear.
BOOL CWnd::IsWindowEnabled() const
{
    return widget_ != nullptr && gtk_widget_is_sensitive(widget_);
}

// Queues a redraw and returns before anything is drawn. The flag is ignored, since Events::draw
// erases on each draw.
void CWnd::Invalidate(BOOL)
{
    if (container_ != nullptr)
        gtk_widget_queue_draw(container_);
}

void CWnd::InvalidateRect(const CRect* rect, BOOL erase)
{
    if (rect == nullptr || container_ == nullptr) {
        Invalidate(erase);
        return;
    }
    gtk_widget_queue_draw_area(container_, rect->left, rect->top, rect->Width(), rect->Height());
}

void CWnd::UpdateWindow()
{
    // Pending draws run now, before the caller goes on.
    if (container_ != nullptr && gtk_widget_get_realized(container_)) {
        gtk_widget_queue_draw(container_);
        // This runs whatever is pending, not just draws, so timers and input handlers can run
        // inside the call.
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
    }
}

// The text is kept for any window, but here it is shown just as a top-level title.
void CWnd::SetWindowText(const std::string& text)
{
    text_ = text;
    if (widget_ != nullptr && GTK_IS_WINDOW(widget_))
        gtk_window_set_title(GTK_WINDOW(widget_), text.c_str());
}

std::string CWnd::GetWindowText() const
{
    return text_;
}

// focusWindow is not set here; Events::focus does it when GTK reports the change. GetFocus may
// therefore still answer the old window right after this call.
CWnd* CWnd::SetFocus()
{
    CWnd* old = focusWindow;
    if (container_ != nullptr) {
        if (GTK_IS_WINDOW(widget_))
            gtk_window_present(GTK_WINDOW(widget_));
        // A control that scrolls (a list) takes the keys in the view inside its scroller.
        GtkWidget* target = container_;
        if (GTK_IS_SCROLLED_WINDOW(target) && gtk_bin_get_child(GTK_BIN(target)) != nullptr)
            target = gtk_bin_get_child(GTK_BIN(target));
        gtk_widget_grab_focus(target);
    }
    return old;
}

CWnd* CWnd::GetFocus()
{
    return focusWindow;
}

// The GTK grab sends this program's mouse events to the container; it does not reach other
// programs.
CWnd* CWnd::SetCapture()
{
    CWnd* old = captureWindow;
    // A second grab by the same window would need a second gtk_grab_remove, so nothing is added.
    if (old == this)
        return old;
    if (old != nullptr) {
        if (old->container_)
            gtk_grab_remove(old->container_);
        // The old window learns who takes over while GetCapture still answers the old window.
        old->WindowProc(WM_CAPTURECHANGED, 0, static_cast<LPARAM>(m_hWnd));
    }
    captureWindow = this;
    if (container_ != nullptr)
        gtk_grab_add(container_);
    return old;
}

CWnd* CWnd::GetCapture()
{
    return captureWindow;
}

BOOL CWnd::ReleaseCapture()
{
    CWnd* old = captureWindow;
    if (old == nullptr)
        return TRUE;
    // Cleared before the message, so a WM_CAPTURECHANGED handler that calls ReleaseCapture again
    // finds nothing to do.
    captureWindow = nullptr;
    if (old->container_ != nullptr)
        gtk_grab_remove(old->container_);
    old->WindowProc(WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

// Looks at direct children, not deeper; with equal ids the one added first wins.
CWnd* CWnd::GetDlgItem(int id) const
{
    for (CWnd* child : children_)
        if (child->id_ == id)
            return child;
    return nullptr;
}

// The font's pointer is kept, so the font must live as long as this window uses it.
void CWnd::SetFont(CFont* font, BOOL redraw)
{
    font_ = font;
    applyFont();
    if (redraw)
        Invalidate();
}

// Follows the Windows result: the top bit, making the value negative, for a held key, and the low
// bit for a lock that is on. Either-side modifiers come from GDK's keymap, left and right ones
// from keysDown, which knows just the presses that reached this program's windows. Other keys
// answer 0.
short GetKeyState(int virtualKey)
{
    GdkDisplay* display = gdk_display_get_default();
    GdkKeymap* keymap = display ? gdk_keymap_get_for_display(display) : nullptr;
    if (keymap == nullptr)
        return 0;
    auto down = [](bool pressed) { return static_cast<short>(pressed ? 0x8000 : 0); };
    guint modifiers = gdk_keymap_get_modifier_state(keymap);
    // Left and right keys by their X key codes (evdev numbering).
    auto held = [](guint keycode) { return keysDown().count(keycode) != 0; };
    switch (virtualKey) {
    case VK_SHIFT:
        return down(modifiers & GDK_SHIFT_MASK);
    case VK_CONTROL:
        return down(modifiers & GDK_CONTROL_MASK);
    case VK_MENU:
        return down(modifiers & GDK_MOD1_MASK);
    case VK_LSHIFT:
        return down(held(50));
    case VK_RSHIFT:
        return down(held(62));
    case VK_LCONTROL:
        return down(held(37));
    case VK_RCONTROL:
        return down(held(105));
    case VK_LMENU:
        return down(held(64));
    case VK_RMENU:
        return down(held(108));
    case VK_CAPITAL:
        return static_cast<short>(gdk_keymap_get_caps_lock_state(keymap) ? 1 : 0);
    case VK_NUMLOCK:
        return static_cast<short>(gdk_keymap_get_num_lock_state(keymap) ? 1 : 0);
    case VK_SCROLL:
        return static_cast<short>(gdk_keymap_get_scroll_lock_state(keymap) ? 1 : 0);
    default:
        break;
    }
    return 0;
}

namespace {

// Made on first use, so a class can be registered from the constructor of another static object.
std::map<std::string, WindowClassFactory>& windowClasses()
{
    static std::map<std::string, WindowClassFactory> classes;
    return classes;
}

}  // namespace

// Registering a name again replaces its factory.
void registerWindowClass(const std::string& name, WindowClassFactory factory)
{
    windowClasses()[name] = std::move(factory);
}

void unregisterWindowClass(const std::string& name)
{
    windowClasses().erase(name);
}

// Null when the name is not registered. Names must match exactly, upper and lower case included.
CWnd* makeWindowOfClass(const std::string& name)
{
    auto found = windowClasses().find(name);
    return found == windowClasses().end() ? nullptr : found->second();
}
