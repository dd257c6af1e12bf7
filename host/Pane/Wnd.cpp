/*
 * Hosts a list of controls in one window, draws them and routes input to them. Controls live in
 * content coordinates; the scroll offset is subtracted to reach client coordinates and added on
 * the way back. Drawing goes into a back buffer that holds the content from its origin, and
 * painting copies the visible part to the screen. Invalidation from another thread is queued under
 * a lock and carried out when a posted message arrives; deferred control actions travel by a
 * second message. Before a control is deleted, ForgetControl must clear the window's references to
 * it.
 */
#include "host/Pane/Wnd.h"

#include "host/Pane/Blend.h"
#include "host/Pane/IPEdit.h"
#include "host/ui/Menu.h"
#include "host/ui/Message.h"
#include "host/ui/Resources.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>

namespace Pane {
namespace {

// The constructor and destructor count here, so that the first window sets up what the windows
// share and the last one frees the caches.
int& liveWindows()
{
    static int count = 0;
    return count;
}

// The casts to short keep the sign: a pointer dragged left of the client area arrives as a low
// word of 0xFFFB and must become -5, not 65531.
CPoint pointFrom(LPARAM lParam)
{
    return {static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam))),
            static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam)))};
}

// The clip of a paint context, in its user coordinates.
CRect clipOf(CDC* dc, const CRect& fallback)
{
    if (dc == nullptr || dc->context() == nullptr)
        return fallback;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    cairo_clip_extents(dc->context(), &x1, &y1, &x2, &y2);
    // The far edges round up so that a partly covered pixel counts as inside: 10.25 becomes 11,
    // while 10.0 stays 10.
    CRect clip(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 + 0.999),
               static_cast<int>(y2 + 0.999));
    return clip.IsRectEmpty() ? fallback : clip;
}

}  // namespace

// GTK asks for the tooltip at a point of the window.
int Wnd::queryToolTip(GtkWidget*, int x, int y, int keyboard, GtkTooltip* tooltip, void* data)
{
    std::string text;
    CRect rect;
    // Keyboard-triggered queries are refused, since the lookup needs a pointer position.
    if (keyboard || !static_cast<Wnd*>(data)->ToolTipAt(CPoint(x, y), text, rect))
        return FALSE;
    gtk_tooltip_set_text(tooltip, text.c_str());
    GdkRectangle area{rect.left, rect.top, rect.Width(), rect.Height()};
    // With the tip area set, GTK asks again once the pointer leaves the control's rectangle, so a
    // neighbouring control gets its own text.
    gtk_tooltip_set_tip_area(tooltip, &area);
    return TRUE;
}

// The payload of one posted ControlMessage, passed as a pointer in lParam. The window owns it
// through actions_ until the message is handled, and control turns null if the control is deleted
// first.
struct Wnd::ControlAction
{
    Control* control = nullptr;
    int code = 0;
    double value = 0;
    void* data = nullptr;
};

// The number is assigned at run time and is the same for each registration of the same string, so
// it can be kept in a static. As it is no constant, WindowProc compares it before its switch.
UINT Wnd::InternalMessage()
{
    static const UINT message = RegisterWindowMessage("PaneInternalMsg");
    return message;
}

UINT Wnd::ControlMessage()
{
    static const UINT message = RegisterWindowMessage("PaneControlMsg");
    return message;
}

int Wnd::LiveWindowCount()
{
    return liveWindows();
}

Wnd::Wnd() : bgColor_(static_cast<int>(GetSysColor(COLOR_WINDOW))), ownThread_(std::this_thread::get_id())
{
    // The static's initialiser runs once per process, however many windows are created.
    static const bool classRegistered = [] {
        registerWindowClass(kClassName, [] { return new Wnd; });
        return true;
    }();
    (void)classRegistered;
    // The old count is tested, so 0 means this is the only live window. The setup runs again if a
    // window is opened after the last one was closed.
    if (liveWindows()++ == 0) {
        InternalMessage();
        ControlMessage();
        bindSystemBlits();
    }
}

// Frees what the window owns in a fixed order: controls, undelivered actions, the in-place editor,
// then the back buffer. The editor has to outlast the controls because ForgetControl still asks it
// for its owner.
Wnd::~Wnd()
{
    closing_ = true;
    // Controls go from the last to the first, each from the list: a group leaves its children to
    // it, as its own lookup of each child in the list would cost a pass over the list per child
    // (a table of 40,000 rows took a minute to close). No child is left pointing at a deleted group.
    deletingAll_ = true;
    for (Control* control : controls_)
        control->SetParent(nullptr);
    while (!controls_.empty()) {
        Control* control = controls_.back();
        // Taken off the list before it is deleted, so that code run by its destructor no longer
        // finds it there.
        controls_.pop_back();
        ForgetControl(control);
        delete control;
    }
    // Frees the action records whose messages were not handled; whatever their data pointers refer
    // to is left alone.
    for (ControlAction* action : actions_)
        delete action;
    actions_.clear();
    edit_.reset();
    // The DC goes first because the bitmap is still selected into it.
    backDC_.reset();
    backBitmap_.reset();
    if (--liveWindows() == 0)
        FreeCaches();
}

// Takes ownership: the destructor deletes what is in the list, so a control must be non-null and
// added once. The end of the list is the top, as it is drawn last and asked first in hit tests.
bool Wnd::AddControl(Control* control)
{
    controls_.push_back(control);
    return true;
}

// Deletes up to count controls from index on. The index stays put because the erase moves the next
// control into its place, and a count running past the end simply stops there.
void Wnd::DeleteControlsAt(size_t index, size_t count)
{
    while (count-- > 0 && index < controls_.size()) {
        Control* control = controls_[index];
        controls_.erase(controls_.begin() + static_cast<std::ptrdiff_t>(index));
        ForgetControl(control);
        delete control;
    }
}

// Searches from the top down. A control that is not in the list is left alone, not deleted.
void Wnd::DeleteControl(Control* control)
{
    for (size_t i = controls_.size(); i-- > 0;)
        if (controls_[i] == control) {
            DeleteControlsAt(i, 1);
            return;
        }
}

// Clears the window's references to a control about to be deleted: capture, focus, menu, queued
// requests, deferred actions and the editor's owner. Null is ignored.
void Wnd::ForgetControl(Control* control)
{
    if (control == nullptr)
        return;
    if (captureControl_ == control) {
        // Cleared before the system capture is released, so that the resulting WM_CAPTURECHANGED
        // finds no control and does not call OnCaptureLost on one being deleted.
        captureControl_ = nullptr;
        if (CWnd::GetCapture() == this)
            CWnd::ReleaseCapture();
    }
    if (focusControl_ == control)
        focusControl_ = nullptr;
    if (menuControl_ == control)
        menuControl_ = nullptr;
    {
        // Other threads add requests, hence the lock. An entry stays in the queue with a null
        // control, and OnInternalMessage skips it.
        std::lock_guard guard(requestsLock_);
        for (PaneRequest& request : requests_)
            if (request.control == control)
                request.control = nullptr;
    }
    // The action itself must stay alive, because its message is still on the way and carries the
    // pointer; WindowProc frees it then.
    for (ControlAction* action : actions_)
        if (action->control == control)
            action->control = nullptr;
    if (edit_ && edit_->Owner() == control)
        edit_->ForgetOwner();
}

// Opens the editor for a control and returns false without a control, without a window or when the
// editor can't be created. There is one editor at a time, so a running one is finished and
// destroyed first.
bool Wnd::StartInPlaceEdit(Control* control, bool selectAll)
{
    if (control == nullptr || GetSafeHwnd() == 0)
        return false;
    if (edit_) {
        edit_->Finish();
        edit_->DestroyWindow();
    }
    edit_ = std::make_unique<IPEdit>(control);
    if (!edit_->Create(CPoint(scrollX_, scrollY_), selectAll)) {
        // Reset on failure so that a set edit_ stands for an editor that was really created.
        edit_.reset();
        return false;
    }
    return true;
}

// Returns the previous setting. Switching off hides both bars but leaves the scroll offset as it
// is; switching on recomputes them, with -1 standing for the current client size.
bool Wnd::SetAutoScroll(bool on)
{
    bool previous = autoScroll_;
    autoScroll_ = on;
    if (on) {
        UpdateScrollRange(-1, -1);
    } else {
        hBar_.shown = false;
        vBar_.shown = false;
    }
    return previous;
}

// Fits the scroll offset and both bars to the visible size and the content extent. Negative sizes
// are replaced by the client size; without a usable size or extent the bars keep their state.
void Wnd::UpdateScrollRange(int width, int height)
{
    if (GetSafeHwnd() == 0 || !autoScroll_)
        return;
    CRect client;
    GetClientRect(&client);
    if (width < 0)
        width = client.Width();
    if (height < 0)
        height = client.Height();
    const int extentWidth = extent_.Width();
    const int extentHeight = extent_.Height();
    if (width <= 0 || height <= 0 || (extentWidth <= 0 && extentHeight <= 0))
        return;
    // Pulls the content back when enlarging the window would show space past its end: with an
    // extent of 500, a height of 200 and an offset of 400, 100 rows are left, so the offset
    // becomes 300. This comes before vBar_ is filled, which takes over the new offset.
    if (scrollY_ != 0 && extentHeight - scrollY_ < height)
        setScrollPosition(SB_VERT, std::max(0, extentHeight - height));
    vBar_ = {std::max(0, extentHeight - 1), std::min(height, extentHeight), scrollY_, extentHeight > height};
    if (scrollX_ != 0 && extentWidth - scrollX_ < width)
        setScrollPosition(SB_HORZ, std::max(0, extentWidth - width));
    hBar_ = {std::max(0, extentWidth - 1), std::min(width, extentWidth), scrollX_, extentWidth > width};
}

// Stores the offset and the bar position together and asks for a redraw. The position is not
// checked here, so callers must pass one already limited to the range.
void Wnd::setScrollPosition(int bar, int position)
{
    int& current = bar == SB_VERT ? scrollY_ : scrollX_;
    if (position == current)
        return;
    current = position;
    (bar == SB_VERT ? vBar_ : hBar_).position = position;
    // The back buffer holds the content from its origin: the screen takes another part of it; the
    // newly visible part is rendered by the erase.
    pending_ = true;
    // Without this flag the erase would leave the buffer as it is, and the newly visible strip
    // would show old content.
    eraseRequested_ = true;
    if (GetSafeHwnd() != 0)
        CWnd::Invalidate(TRUE);
}

// Turns a scroll bar code into a position, limits it and applies it. Lines move by 4 pixels and
// pages by half the visible size; other codes leave the position alone, so setScrollPosition finds
// nothing to do.
void Wnd::scroll(int bar, int code, int thumb)
{
    ScrollBar& state = bar == SB_VERT ? vBar_ : hBar_;
    int position = state.position;
    switch (code) {
    case SB_LINEUP:
        position -= 4;
        break;
    case SB_LINEDOWN:
        position += 4;
        break;
    case SB_PAGEUP:
        position -= state.page / 2;
        break;
    case SB_PAGEDOWN:
        position += state.page / 2;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        position = thumb;
        break;
    case SB_TOP:
        position = 0;
        break;
    case SB_BOTTOM:
        position = state.max - 1;
        break;
    default:
        break;
    }
    if (position < 0)
        position = 0;
    if (position + state.page >= state.max)
        position = std::max(0, state.max - state.page);
    state.position = position;
    setScrollPosition(bar, position);
}

// Restarts timer 1. The system timer gets at least 1 ms while timerPeriod_ keeps the value as
// passed. Resetting lastTick_ makes the first tick measure from now and not from an earlier run.
void Wnd::StartTimer(int milliseconds)
{
    KillTimer(1);
    SetTimer(1, static_cast<UINT>(std::max(1, milliseconds)));
    timerPeriod_ = milliseconds;
    lastTick_ = std::chrono::steady_clock::now();
}

// Marks a rectangle given in content coordinates, or the whole client area for null, as needing a
// redraw. Bit 0 of mode asks for the background and the controls on it to be rendered anew;
// without it, painting redraws just the controls that are dirty.
void Wnd::InvalidateArea(const CRect* rect, int mode)
{
    // Tested before any member is touched, as the pending state has no lock; the same call is
    // repeated on the window's own thread.
    if (!IsOwnThread()) {
        postAreaRequest(rect, mode, false);
        return;
    }
    CRect client;
    if (GetSafeHwnd() != 0)
        GetClientRect(&client);
    CRect area = client;
    if (rect != nullptr) {
        area = *rect;
        // From content to client: with a vertical offset of 100, a top of 120 becomes 20.
        // pendingRect_ gathers client coordinates too.
        area.OffsetRect(-scrollX_, -scrollY_);
    }
    pending_ = true;
    pendingRect_ = UnionRects(pendingRect_, area);
    // With kMarkOnly the area waits for the next PaintPending, which the timer tick triggers, and
    // the system is not told yet.
    if (mode == kMarkOnly || GetSafeHwnd() == 0)
        return;
    if (mode & 1)
        eraseRequested_ = true;
    if (!area.IsRectEmpty())
        CWnd::InvalidateRect(&area, mode & 1);
}

void Wnd::InvalidateControl(Control* control, int mode)
{
    if (control != nullptr && GetSafeHwnd() != 0 && control->IsVisible())
        InvalidateArea(&control->GetRect(), mode);
}

// Also invalidates the visible controls that overlap the rectangle, each with just the overlapping
// part, and then the window area itself. With a null rectangle the controls are not visited.
void Wnd::InvalidateBehindArea(const CRect* rect, int mode)
{
    if (!IsOwnThread()) {
        postAreaRequest(rect, mode, true);
        return;
    }
    if (rect != nullptr) {
        for (Control* control : controls_) {
            CRect overlap;
            if (control->IsVisible() && overlap.IntersectRect(control->GetRect(), *rect))
                control->InvalidateRect(&overlap, mode);
        }
    }
    InvalidateArea(rect, mode);
}

// Packs a window request. kRectValid is set either way and kNoRect marks a null rectangle, so the
// receiver can pass on null instead of an empty rectangle.
void Wnd::postAreaRequest(const CRect* rect, int mode, bool behind)
{
    PaneRequest request;
    request.flags = (static_cast<std::uint32_t>(mode) & PaneRequest::kModeMask) | PaneRequest::kRectValid;
    if (rect != nullptr)
        request.rect = *rect;
    else
        request.flags |= PaneRequest::kNoRect;
    if (behind)
        request.flags |= PaneRequest::kBehind;
    postRequest(request);
}

// Packs a request for one control. Here a null rectangle leaves kRectValid out, and
// OnInternalMessage then calls the control's method that takes no rectangle.
void Wnd::PostControlRequest(Control* control, const CRect* rect, int mode, bool behind)
{
    PaneRequest request;
    request.control = control;
    request.flags = PaneRequest::kForControl | (static_cast<std::uint32_t>(mode) & PaneRequest::kModeMask);
    if (rect != nullptr) {
        request.rect = *rect;
        request.flags |= PaneRequest::kRectValid;
    }
    if (behind)
        request.flags |= PaneRequest::kBehind;
    postRequest(request);
}

// Queues a request and wakes the window with a message. Requests made once closing has begun are
// dropped; without a window handle the request waits in the queue until a later message empties
// it.
void Wnd::postRequest(const PaneRequest& request)
{
    if (closing_)
        return;
    {
        // The lock covers just the push, so it is not held while the message is posted.
        std::lock_guard guard(requestsLock_);
        requests_.push_back(request);
    }
    if (GetSafeHwnd() != 0)
        ::PostMessage(GetSafeHwnd(), InternalMessage(), 1, 0);
}

// Copies out the oldest request under the lock. The caller then works without it, so a control may
// post new requests while one is being handled.
bool Wnd::takeRequest(PaneRequest& request)
{
    std::lock_guard guard(requestsLock_);
    if (requests_.empty())
        return false;
    request = requests_.front();
    requests_.pop_front();
    return true;
}

void Wnd::OnInternalMessage(WPARAM wParam)
{
    if (LOWORD(wParam) != 1)
        return;
    PaneRequest request;
    // One message empties the whole queue, so messages posted for the other requests may find
    // nothing left to do.
    while (takeRequest(request)) {
        const int mode = static_cast<int>(request.flags & PaneRequest::kModeMask);
        const bool behind = (request.flags & PaneRequest::kBehind) != 0;
        const CRect* rect =
            (request.flags & PaneRequest::kRectValid) && !(request.flags & PaneRequest::kNoRect)
                ? &request.rect
                : nullptr;
        if (request.flags & PaneRequest::kForControl) {
            // The control was deleted after the request was posted; ForgetControl set the pointer
            // to null.
            if (request.control == nullptr)
                continue;
            if (request.flags & (PaneRequest::kNoRect | PaneRequest::kRectValid)) {
                if (behind)
                    request.control->InvalidateBehindRect(rect, mode);
                else
                    request.control->InvalidateRect(rect, mode);
            } else if (behind) {
                request.control->InvalidateBehind(mode);
            } else {
                request.control->Invalidate(mode);
            }
        } else if (behind) {
            InvalidateBehindArea(rect, mode);
        } else {
            InvalidateArea(rect, mode);
        }
    }
}

// A color of -1 means no background fill, see DrawWindowBackground. Setting the same color again
// causes no redraw.
void Wnd::SetBkColor(int color)
{
    if (color == bgColor_)
        return;
    bgColor_ = color;
    InvalidateArea(nullptr, kRedrawErase);
}

// Gives mouse capture to a control. Returns null, changing nothing, while a different control
// holds it.
Control* Wnd::SetCaptureControl(Control* control)
{
    if (captureControl_ != nullptr && captureControl_ != control)
        return nullptr;
    captureControl_ = control;
    CWnd::SetCapture();
    return control;
}

// Gives the capture back; false when the control doesn't hold it.
bool Wnd::ReleaseCaptureControl(Control* control)
{
    if (control == nullptr || control != captureControl_)
        return false;
    // Called from within OnCaptureLost: handleCaptureChanged clears the holder itself once that
    // returns.
    if (inCaptureChange_)
        return true;
    // Releasing the system capture brings WM_CAPTURECHANGED, which does the rest. If the system
    // capture is already elsewhere no such message will come, so the handler is called directly.
    if (CWnd::GetCapture() == this)
        CWnd::ReleaseCapture();
    else
        handleCaptureChanged(nullptr);
    return true;
}

// Tells the holder that its capture is gone. captureControl_ stays set during the call and is
// cleared afterwards, and the flag keeps a release made inside the call from starting the
// procedure again.
void Wnd::handleCaptureChanged(CWnd* gaining)
{
    inCaptureChange_ = true;
    Control* control = captureControl_;
    if (control != nullptr && gaining != this)
        control->OnCaptureLost();
    captureControl_ = nullptr;
    inCaptureChange_ = false;
}

void Wnd::SetFocusControl(Control* control)
{
    // While this is set, KillFocusControl leaves focusControl_ alone, as the new control is stored
    // right below.
    inFocusChange_ = true;
    if (focusControl_ != nullptr && focusControl_ != control)
        focusControl_->KillFocus();
    focusControl_ = control;
    if (showFocus_ && control != nullptr)
        control->Invalidate(kRedrawErase);
    inFocusChange_ = false;
    if (GetSafeHwnd() != 0)
        CWnd::SetFocus();
}

// Ignored for a control that doesn't have the focus. It is repainted when focus display is on, so
// that its focus mark disappears.
void Wnd::KillFocusControl(Control* control)
{
    if (control == nullptr || control != focusControl_)
        return;
    if (!inFocusChange_)
        focusControl_ = nullptr;
    if (showFocus_)
        control->Invalidate(kRedrawErase);
}

// Defers a call to the control's OnDeferredAction until the posted message is handled; false when
// there is no window or posting fails. actions_ is changed without a lock, so this belongs on the
// window's own thread.
bool Wnd::PostControlAction(Control* control, int code, double value, void* data)
{
    auto* action = new ControlAction{control, code, value, data};
    if (GetSafeHwnd() == 0 ||
        !::PostMessage(GetSafeHwnd(), ControlMessage(), 0, reinterpret_cast<LPARAM>(action))) {
        // No message carries the pointer, so nobody else would free it.
        delete action;
        return false;
    }
    actions_.push_back(action);
    return true;
}

// Returns the geometry of the monitor showing the window, else of the primary one, else of the
// first; an empty rectangle if there is none. The last step matters because GDK may report no
// primary monitor.
CRect Wnd::GetMonitorRect(CWnd* window)
{
    GdkDisplay* display = gdk_display_get_default();
    if (display != nullptr) {
        GdkMonitor* monitor = nullptr;
        GtkWidget* widget = window != nullptr ? window->widget() : nullptr;
        if (widget != nullptr && gtk_widget_get_window(widget) != nullptr)
            monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(widget));
        if (monitor == nullptr)
            monitor = gdk_display_get_primary_monitor(display);
        if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
            monitor = gdk_display_get_monitor(display, 0);
        if (monitor != nullptr) {
            GdkRectangle area;
            gdk_monitor_get_geometry(monitor, &area);
            return {area.x, area.y, area.x + area.width, area.y + area.height};
        }
    }
    return {0, 0, 0, 0};
}

BOOL Wnd::TrackMenuNoAnimation(CWnd* window, CMenu* menu, UINT flags, int x, int y, const CRect* rect)
{
    if (menu == nullptr)
        return FALSE;
    return menu->TrackPopupMenu(flags | TPM_NOANIMATION, x, y, window, rect);
}

// Names the window after its type description and the part of the resource string behind the last
// line break: "Open a file\nOpen" contributes "Open".
void Wnd::SetNameFromResource(UINT stringId)
{
    std::string text = loadString(stringId);
    size_t newline = text.rfind('\n');
    name_ = GetTypeDescription() + " " + (newline == std::string::npos ? text : text.substr(newline + 1));
}

// Keeps the text behind the last line break. A text ending in a line break leaves the name empty,
// and GetName then falls back to its generated one.
void Wnd::SetName(const std::string& text)
{
    size_t newline = text.rfind('\n');
    name_ = newline == std::string::npos ? text : text.substr(newline + 1);
}

// Unnamed windows are told apart by their type name and address; the buffer cuts this text off at
// 127 characters.
std::string Wnd::GetName() const
{
    if (!name_.empty())
        return name_;
    char text[128];
    std::snprintf(text, sizeof text, "%s %p", GetTypeName(), static_cast<const void*>(this));
    return text;
}

// Forwards the change to the parent if the window has the kStyleNotifyParent style. The header can
// live on the stack because SendMessage returns after the parent has handled it.
void Wnd::OnControlModified(Control*)
{
    CWnd* parent = GetParent();
    if (parent == nullptr || !(GetStyle() & kStyleNotifyParent))
        return;
    NMHDR header{GetSafeHwnd(), static_cast<UINT_PTR>(GetDlgCtrlID()), kModifiedNotification};
    parent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&header));
}

void Wnd::OnContextMenuDefault(CWnd* window, Control*, CPoint screenPoint)
{
    DefWindowProc(WM_CONTEXTMENU, window != nullptr ? window->GetSafeHwnd() : 0,
                  MAKELPARAM(screenPoint.x, screenPoint.y));
}

// Connects GTK's tooltip query to queryToolTip with this window as its data. Without a child
// container there are no tooltips.
int Wnd::OnCreate()
{
    if (GtkWidget* surface = childContainer()) {
        gtk_widget_set_has_tooltip(surface, TRUE);
        g_signal_connect(surface, "query-tooltip", G_CALLBACK(queryToolTip), this);
    }
    return CWnd::OnCreate();
}

// Finds the tooltip for a client point, going from the top control down. Unlike ControlFromPoint
// it also considers disabled controls, and it ignores the capture. On success clientRect is the
// hit control's rectangle moved back to client coordinates.
bool Wnd::ToolTipAt(CPoint clientPoint, std::string& text, CRect& clientRect)
{
    CPoint content(clientPoint.x + scrollX_, clientPoint.y + scrollY_);
    for (size_t i = controls_.size(); i-- > 0;) {
        Control* control = controls_[i];
        // Children are skipped because the HitTest of their group answers for them.
        if (control->GetParent() != nullptr || !control->IsVisible())
            continue;
        Control* hit = control->HitTest(content);
        if (hit == nullptr)
            continue;
        text.clear();
        // The topmost hit decides: if it has no text, a control hidden beneath it must not show
        // its own.
        if (!hit->GetToolTipText(content, text))
            return false;
        clientRect = hit->GetRect();
        clientRect.OffsetRect(-scrollX_, -scrollY_);
        toolTipText_ = text;
        return true;
    }
    return false;
}

// The offset is removed first, as ClientToScreen expects client coordinates: with an offset of
// 100, content row 150 is client row 50.
CPoint Wnd::ContentToScreen(CPoint point) const
{
    point.x -= scrollX_;
    point.y -= scrollY_;
    ClientToScreen(&point);
    return point;
}

CPoint Wnd::ScreenToContent(CPoint point) const
{
    ScreenToClient(&point);
    return {point.x + scrollX_, point.y + scrollY_};
}

// Finds the control that gets a mouse event at a client point and adds kAltFlag to flags while Alt
// is down, which mouse messages don't report themselves.
Control* Wnd::ControlFromPoint(CPoint clientPoint, UINT& flags)
{
    if (GetKeyState(0x12 /* VK_MENU */) < 0)
        flags |= kAltFlag;
    // The holder of the capture gets the event wherever the pointer is, even while disabled, which
    // is why the button and move handlers test IsEnabled again.
    if (captureControl_ != nullptr)
        return captureControl_;
    CPoint content(clientPoint.x + scrollX_, clientPoint.y + scrollY_);
    for (size_t i = controls_.size(); i-- > 0;) {
        Control* control = controls_[i];
        // Children answer through their groups.
        if (control->GetParent() != nullptr || !control->IsVisible() || !control->IsEnabled())
            continue;
        if (Control* hit = control->HitTest(content))
            return hit;
    }
    return nullptr;
}

// Focus moves before the control sees the click, so its handler already runs with the focus. A
// result of 0 makes WindowProc pass the message to the base class.
int Wnd::OnButtonDown(int button, UINT flags, CPoint point)
{
    if (GetStyle() & kStyleClickFocus)
        CWnd::SetFocus();
    Control* control = ControlFromPoint(point, flags);
    if (control == nullptr || !control->IsEnabled())
        return 0;
    if (control->IsFocusable())
        control->SetFocus();
    return control->OnButtonDown(button, flags, CPoint(point.x + scrollX_, point.y + scrollY_));
}

int Wnd::OnButtonDblClk(int button, UINT flags, CPoint point)
{
    Control* control = ControlFromPoint(point, flags);
    if (control == nullptr || !control->IsEnabled())
        return 0;
    return control->OnButtonDblClk(button, flags, CPoint(point.x + scrollX_, point.y + scrollY_));
}

int Wnd::OnButtonUp(int button, UINT flags, CPoint point)
{
    Control* control = ControlFromPoint(point, flags);
    if (control == nullptr || !control->IsEnabled())
        return 0;
    return control->OnButtonUp(button, flags, CPoint(point.x + scrollX_, point.y + scrollY_));
}

int Wnd::OnMouseMove(int buttons, UINT flags, CPoint point)
{
    Control* control = ControlFromPoint(point, flags);
    if (control == nullptr || !control->IsEnabled())
        return 0;
    return control->OnMouseMove(buttons, flags, CPoint(point.x + scrollX_, point.y + scrollY_)) != 0 ? 1 : 0;
}

// Hands the controls the time really passed since the last tick, not the nominal period, so late
// or merged timer messages don't slow them down. Changes that are pending by then are painted at
// once.
void Wnd::OnTimerTick()
{
    auto now = std::chrono::steady_clock::now();
    int elapsed =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - lastTick_).count());
    lastTick_ = now;
    // Counted by index with the size read each round, since an OnTimer that adds or removes
    // controls would invalidate iterators.
    for (size_t i = 0; i < controls_.size(); ++i)
        controls_[i]->OnTimer(elapsed);
    if (pending_)
        PaintPending();
}

// Makes sure the back buffer exists and is large enough. True means that its content is gone and
// the visible part must be rendered anew.
bool Wnd::ensureBackBuffer()
{
    bool created = false;
    if (!backDC_) {
        backDC_ = std::make_unique<CDC>();
        backDC_->CreateCompatibleDC(nullptr);
        backDC_->SetBkMode(TRANSPARENT);
        created = true;
    }
    CRect client;
    GetClientRect(&client);
    // The buffer must reach to the end of the visible part even where that lies past the extent: a
    // client height of 300, an offset of 100 and an extent of 350 need 400 rows.
    CSize needed(std::max(client.Width() + scrollX_, extent_.Width()),
                 std::max(client.Height() + scrollY_, extent_.Height()));
    needed.cx = std::max(1, needed.cx);
    needed.cy = std::max(1, needed.cy);
    if (backBitmap_ && backSize_.cx >= needed.cx && backSize_.cy >= needed.cy)
        return created;
    // The buffer grows to exactly the needed size and never shrinks.
    needed.cx = std::max(needed.cx, backSize_.cx);
    needed.cy = std::max(needed.cy, backSize_.cy);
    auto bitmap = std::make_unique<CBitmap>();
    if (!bitmap->CreateBitmap(needed.cx, needed.cy))
        return created;
    // The new bitmap is selected before the assignment below frees the old one, which the DC would
    // otherwise still be using.
    backDC_->SelectObject(bitmap.get());
    backDC_->SetBkMode(TRANSPARENT);
    backBitmap_ = std::move(bitmap);
    backSize_ = needed;
    return true;
}

void Wnd::DrawWindowBackground(CDC* dc, CDC*, const CRect& rect)
{
    if (bgColor_ != -1)
        dc->FillSolidRect(&rect, static_cast<COLORREF>(bgColor_));
}

// Renders an area in content coordinates: background first, then the controls in list order, so
// later ones cover earlier ones. Children are left to their groups. The clip keeps a control from
// drawing outside the area and is undone at the end.
void Wnd::RenderArea(CDC* backDC, const CRect& area)
{
    int saved = backDC->SaveDC();
    backDC->IntersectClipRect(area);
    DrawWindowBackground(backDC, ScratchDC(), area);
    for (size_t i = 0; i < controls_.size(); ++i) {
        Control* control = controls_[i];
        CRect overlap;
        if (control->IsVisible() && control->GetParent() == nullptr &&
            overlap.IntersectRect(control->GetRect(), area))
            control->Paint(backDC, ScratchDC(), overlap);
    }
    backDC->RestoreDC(saved);
}

// Brings the back buffer up to date and shows it. With a paint DC it copies the rectangle to the
// screen; with a null one it invalidates what changed, and the copy follows in the next WM_PAINT.
void Wnd::paint(CDC* dc, const CRect& clientRect)
{
    // Cleared before drawing, so that an invalidation made by a control while it paints stays
    // pending for the next round.
    pending_ = false;
    CRect client;
    GetClientRect(&client);
    CRect area = clientRect;
    area.OffsetRect(scrollX_, scrollY_);
    if (ensureBackBuffer()) {
        // A fresh buffer is empty outside the requested rectangle too, so everything up to the
        // visible corner is rendered.
        area = CRect(0, 0, client.Width() + scrollX_, client.Height() + scrollY_);
        RenderArea(backDC_.get(), area);
    }
    CRect drawn;
    for (size_t i = 0; i < controls_.size(); ++i) {
        Control* control = controls_[i];
        // Unlike in RenderArea, children are painted directly here, so one dirty child needs no
        // repaint of its whole group.
        if (control->IsVisible() && control->IsDirty()) {
            control->Paint(backDC_.get(), ScratchDC(), area);
            drawn = UnionRects(drawn, control->GetRect());
        }
    }
    if (dc == nullptr || dc->context() == nullptr) {
        // Outside a paint the screen takes the area at its next draw.
        drawn = UnionRects(
            drawn, pendingRect_.IsRectEmpty() ? CRect() : [&] {
                CRect r = pendingRect_;
                r.OffsetRect(scrollX_, scrollY_);
                return r;
            }());
        drawn.OffsetRect(-scrollX_, -scrollY_);
        if (!drawn.IsRectEmpty() && GetSafeHwnd() != 0)
            CWnd::InvalidateRect(&drawn, FALSE);
        return;
    }
    // The whole clip is drawn again from the buffer; controls repainted outside it follow.
    dc->BitBlt(clientRect.left, clientRect.top, clientRect.Width(), clientRect.Height(), backDC_.get(),
               clientRect.left + scrollX_, clientRect.top + scrollY_);
    drawn.OffsetRect(-scrollX_, -scrollY_);
    CRect inside;
    inside.IntersectRect(drawn, clientRect);
    // Part of what was drawn lies outside the copied rectangle, so the screen still shows the old
    // pixels there. No erase is needed, as the buffer already holds the new ones.
    if (!drawn.IsRectEmpty() && inside != drawn)
        CWnd::InvalidateRect(&drawn, FALSE);
}

void Wnd::PaintPending()
{
    if (GetSafeHwnd() == 0)
        return;
    paint(nullptr, CRect());
    // Cleared after paint, which reads it to decide what the screen must fetch.
    pendingRect_ = CRect();
}

// Handles the two registered messages first, then turns system messages into control calls. Input
// a handler reports as handled, with a nonzero result, does not reach the base class.
LRESULT Wnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == InternalMessage()) {
        OnInternalMessage(wParam);
        return 0;
    }
    if (message == ControlMessage()) {
        auto* action = reinterpret_cast<ControlAction*>(lParam);
        if (action == nullptr)
            return 0;
        // Taken off the list before the call: if the control's action destroys the window, the
        // destructor must not free this record as well.
        actions_.erase(std::remove(actions_.begin(), actions_.end(), action), actions_.end());
        LRESULT result = action->control != nullptr
                             ? action->control->OnDeferredAction(action->code, action->value, action->data)
                             : 0;
        delete action;
        return result;
    }
    const UINT flags = static_cast<UINT>(wParam);
    switch (message) {
    // Nothing is drawn on the screen here; just the back buffer is refreshed, if it is new or an
    // erase was asked for. Returning 1 reports the background as done, which avoids a flash of
    // plain color before WM_PAINT copies the buffer.
    case WM_ERASEBKGND: {
        auto* dc = reinterpret_cast<CDC*>(wParam);
        CRect client;
        GetClientRect(&client);
        CRect update = clipOf(dc, client);
        bool created = ensureBackBuffer();
        if (created || eraseRequested_) {
            CRect area = update;
            area.OffsetRect(scrollX_, scrollY_);
            if (created)
                area = CRect(0, 0, client.Width() + scrollX_, client.Height() + scrollY_);
            RenderArea(backDC_.get(), area);
            eraseRequested_ = false;
        }
        return 1;
    }
    case WM_PAINT: {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        paint(&dc, clipOf(&dc, client));
        pendingRect_ = CRect();
        return 0;
    }
    case WM_SIZE: {
        LRESULT result = CWnd::WindowProc(message, wParam, lParam);
        // A minimised window has no useful size, and fitting the range to it would move the scroll
        // offset.
        if (wParam != 1 /* minimised */)
            UpdateScrollRange(LOWORD(static_cast<std::uintptr_t>(lParam)),
                              HIWORD(static_cast<std::uintptr_t>(lParam)));
        return result;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        // A nonzero lParam would come from a separate scroll bar control, not from the window's
        // own bars.
        if (lParam == 0)
            scroll(message == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(wParam),
                   static_cast<short>(HIWORD(wParam)));
        return 0;
    case WM_TIMER:
        if (wParam == 1)
            OnTimerTick();
        return CWnd::WindowProc(message, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
        const bool left = message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_LBUTTONUP;
        const bool right =
            message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK || message == WM_RBUTTONUP;
        const int button = left ? kLeftButton : right ? kRightButton : kMiddleButton;
        const CPoint point = pointFrom(lParam);
        int result = 0;
        if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN)
            result = OnButtonDown(button, flags, point);
        else if (message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP)
            result = OnButtonUp(button, flags, point);
        else
            result = OnButtonDblClk(button, flags, point);
        return result != 0 ? 0 : CWnd::WindowProc(message, wParam, lParam);
    }
    case WM_MOUSEMOVE: {
        int buttons = ((flags & MK_LBUTTON) ? kLeftButton : 0) | ((flags & MK_RBUTTON) ? kRightButton : 0) |
                      ((flags & MK_MBUTTON) ? kMiddleButton : 0);
        return OnMouseMove(buttons, flags, pointFrom(lParam)) != 0
                   ? 0
                   : CWnd::WindowProc(message, wParam, lParam);
    }
    case WM_MOUSEWHEEL: {
        CPoint point = pointFrom(lParam);
        // Wheel messages carry screen coordinates, unlike the other mouse messages here.
        ScreenToClient(&point);
        UINT keyFlags = LOWORD(wParam);
        Control* control = ControlFromPoint(point, keyFlags);
        // The signed high word is divided into notches: -120 becomes -1.0, and finer wheels give
        // fractions.
        if (control != nullptr)
            control->OnMouseWheel(keyFlags,
                                  static_cast<short>(HIWORD(wParam)) / static_cast<double>(WHEEL_DELTA),
                                  CPoint(point.x + scrollX_, point.y + scrollY_));
        return 1;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        // Keys go to the focus control and then to the base class as well, whatever the control
        // did with them.
        if (focusControl_ != nullptr) {
            UINT repeat = LOWORD(static_cast<std::uintptr_t>(lParam));
            UINT keyFlags = HIWORD(static_cast<std::uintptr_t>(lParam));
            if (message == WM_KEYDOWN)
                focusControl_->OnKeyDown(flags, repeat, keyFlags);
            else if (message == WM_KEYUP)
                focusControl_->OnKeyUp(flags, repeat, keyFlags);
            else
                focusControl_->OnChar(flags, repeat, keyFlags);
        }
        return CWnd::WindowProc(message, wParam, lParam);
    case WM_GETDLGCODE:
        return 0x80;  // DLGC_WANTCHARS
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        LRESULT result = CWnd::WindowProc(message, wParam, lParam);
        // Gaining or losing the window focus changes how the focus control looks, so it is redrawn
        // when focus display is on.
        if (showFocus_ && focusControl_ != nullptr)
            focusControl_->Invalidate(kRedrawErase);
        return result;
    }
    case WM_CAPTURECHANGED:
        handleCaptureChanged(CWnd::FromHandle(static_cast<HWND>(lParam)));
        return CWnd::WindowProc(message, wParam, lParam);
    case WM_CONTEXTMENU: {
        CPoint screen = pointFrom(lParam);
        CPoint content = ScreenToContent(screen);
        Control* target = captureControl_;
        if (target == nullptr) {
            // ControlFromPoint expects client coordinates, so the offset that ScreenToContent
            // added is taken off again.
            CPoint client(content.x - scrollX_, content.y - scrollY_);
            UINT keyFlags = 0;
            target = ControlFromPoint(client, keyFlags);
        }
        // A control returning 0 has shown no menu of its own, and the default handling takes over.
        if (target == nullptr || target->OnContextMenu(content) == 0)
            OnContextMenuDefault(CWnd::FromHandle(static_cast<HWND>(wParam)), target, screen);
        return 0;
    }
    case WM_INITMENUPOPUP:
        // Menu messages go to the control in menuControl_; the base class sees them if there is
        // none or it returns 0.
        if (menuControl_ != nullptr &&
            menuControl_->OnInitMenuPopup(reinterpret_cast<CMenu*>(wParam),
                                          LOWORD(static_cast<std::uintptr_t>(lParam)),
                                          HIWORD(static_cast<std::uintptr_t>(lParam)) != 0) != 0)
            return 0;
        return CWnd::WindowProc(message, wParam, lParam);
    case WM_MENUSELECT:
        if (menuControl_ != nullptr &&
            menuControl_->OnMenuSelect(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<CMenu*>(lParam)) != 0)
            return 0;
        return CWnd::WindowProc(message, wParam, lParam);
    case WM_CLOSE:
        // Runs before the base class handles the close, while the window and its controls still
        // exist.
        handleClose();
        return CWnd::WindowProc(message, wParam, lParam);
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

void Wnd::handleClose()
{
    // Set first, so that postRequest takes in nothing new while the capture is wound up and the
    // queue is emptied.
    closing_ = true;
    if (captureControl_ != nullptr) {
        Control* control = captureControl_;
        control->ReleaseCapture();
        // The control may still be registered after its own release, so the capture is then ended
        // here.
        if (captureControl_ == control)
            handleCaptureChanged(nullptr);
    }
    // Requests still waiting are dropped with the queue.
    std::lock_guard guard(requestsLock_);
    requests_.clear();
}

}  // namespace Pane
