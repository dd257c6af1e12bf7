/*
 * Lays out, draws and operates a knob. The layout step splits the window into label, face, value
 * line and spin buttons, and both the drawing and the hit tests read those rectangles, so it has
 * to run again whenever size or font changes. Mouse, wheel, spin timer and keys end in Notify,
 * which leaves the stored value alone; it changes once the receiver hands the scroll code to
 * OnKnobScroll. The arrow bitmaps are shared by all knobs and loaded at class registration. The
 * exchange functions at the end copy values between dialog data and a knob in either direction.
 */
#include "host/app/KnobWnd.h"

#include "host/Pane/TwoPassScale.h"
#include "host/app/WindowResources.h"
#include "host/ui/Dialog.h"
#include "host/ui/KeyCodes.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

// Starts in circular mode. ValueFromPoint treats a mode outside 2 to 5 as circular too.
int8_t CKnobWnd::knobMode_ = 0;

namespace {

constexpr UINT_PTR kSpinTimer = 100;
constexpr int kDragThreshold = 4;  // pixels, as the system's drag rectangle
constexpr UINT DLGC_WANTARROWS = 0x0001;
constexpr int SB_LEFT = 6, SB_RIGHT = 7;

struct KnobResources
{
    std::unique_ptr<CBitmap> arrows[6];  // left normal, pressed, inactive; right likewise
    ResourceCursor cursor{"CURSOR_KNOB", 8, 8};
};

// The static is built on the first call, so it does not depend on the order in which globals of
// other source files are initialised.
KnobResources& shared()
{
    static KnobResources resources;
    return resources;
}

// Entry k: 100 sin(0.9 k degrees), truncated.
struct SineTable
{
    // Covers one quarter turn in 100 steps; entry 50 is 100 sin 45 degrees = 70.7, stored as 70.
    int entries[100];
    SineTable()
    {
        for (int k = 0; k < 100; ++k)
            entries[k] = static_cast<int>(100.0 * std::sin(0.9 * k * 3.14159265358979323846 / 180.0));
    }
    // drawPointer asks for entry 100 - k, which is 100 when k is 0. That index lies past the
    // array, so the sine of 90 degrees is answered here.
    int operator()(int k) const { return k >= 100 ? 100 : entries[k]; }
};

const SineTable& sine()
{
    static const SineTable table;
    return table;
}

// The scroll code of a key, or -1.
int scrollCodeOfKey(UINT key)
{
    switch (key) {
    case VK_PRIOR:
    // With Num Lock on, the keypad sends digits, so 9, 3, 1 and 7 are mapped like the navigation
    // functions printed on the same keys.
    case VK_NUMPAD0 + 9:
        return SB_PAGEUP;
    case VK_NEXT:
    case VK_NUMPAD0 + 3:
        return SB_PAGEDOWN;
    case VK_END:
    case VK_NUMPAD0 + 1:
        return SB_RIGHT;
    case VK_HOME:
    case VK_NUMPAD0 + 7:
        return SB_LEFT;
    // Left and up both lower the value, because OnKnobScroll takes SB_LINEUP as minus one.
    case VK_LEFT:
    case VK_UP:
        return SB_LINEUP;
    case VK_RIGHT:
    case VK_DOWN:
        return SB_LINEDOWN;
    default:
        return -1;
    }
}

// Yields null when there is no dialog, no such control, or a control of another class; the
// exchange functions then leave both sides unchanged.
CKnobWnd* knobOf(CDataExchange* dx, int id)
{
    return dx->m_pDlgWnd != nullptr ? dynamic_cast<CKnobWnd*>(dx->m_pDlgWnd->GetDlgItem(id)) : nullptr;
}

}  // namespace

CKnobWnd::CKnobWnd() = default;

CKnobWnd::~CKnobWnd()
{
    // Destroys a window that still exists while the members its handlers use are alive.
    if (m_hWnd != 0)
        CWnd::DestroyWindow();
}

void CKnobWnd::RegisterWndClass()
{
    registerWindowClass("Knob", [] { return new CKnobWnd; });
    const char* names[6] = {"OBM_LFARROW", "OBM_LFARROWD", "OBM_LFARROWI",
                            "OBM_RGARROW", "OBM_RGARROWD", "OBM_RGARROWI"};
    // Filled slots are skipped, so registering again does not reload them. A slot whose load
    // failed stays null, and drawButton then draws nothing for it.
    for (int i = 0; i < 6; ++i)
        if (!shared().arrows[i])
            shared().arrows[i] = loadBitmapResource(names[i]);
}

void CKnobWnd::UnregisterWndClass()
{
    unregisterWindowClass("Knob");
    for (auto& arrow : shared().arrows)
        arrow.reset();
    shared().cursor.release();
}

BOOL CKnobWnd::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("", style, rect, parent, id);
}

int CKnobWnd::OnCreate()
{
    // The text height comes first, since layout sizes the label, value line and spin buttons from
    // it.
    textHeight_ = fontTextHeight(GetFont());
    CRect client;
    GetClientRect(&client);
    width_ = client.Width();
    height_ = client.Height();
    layout();
    shared().cursor.attachTo(container_);
    return 0;
}

void CKnobWnd::OnSize(UINT type, int cx, int cy)
{
    // 0 and 2 are the restored and maximized size types; others, such as minimized, must not
    // collapse the layout.
    if (type != 0 && type != 2)
        return;
    width_ = cx;
    height_ = cy;
    layout();
    Invalidate();
}

void CKnobWnd::applyFont()
{
    textHeight_ = fontTextHeight(GetFont());
    layout();
}

// Cuts strips off the outside and gives the face the largest centred square left. With 60 by 90
// pixels, text height 13, label and spin buttons but no border, the label ends at y 14, the value
// line starts at 77, the remainder is 60 by 62, and the face becomes (1, 16, 59, 74).
void CKnobWnd::layout()
{
    CRect rest(0, 0, width_, height_);
    if (style_ & kBorderStyle)
        rest.DeflateRect(1, 1);
    // Parts whose style is off keep empty rectangles from here on, whatever an earlier layout gave
    // them.
    label_ = valueRect_ = buttons_[0] = buttons_[1] = {};
    if (style_ & kLabelStyle) {
        label_ = {rest.left, rest.top, rest.right, rest.top + textHeight_ + 1};
        rest.top = label_.bottom;
    }
    // Spin buttons share the value line's strip, so either style reserves it; the text then gets
    // the space between the two square buttons.
    if (style_ & (kValueStyle | kSpinStyle)) {
        valueRect_ = {rest.left, rest.bottom - textHeight_, rest.right, rest.bottom};
        if (style_ & kSpinStyle) {
            buttons_[0] = {rest.left, valueRect_.top, rest.left + textHeight_, rest.bottom};
            buttons_[1] = {rest.right - textHeight_, valueRect_.top, rest.right, rest.bottom};
            valueRect_.left = buttons_[0].right;
            valueRect_.right = buttons_[1].left;
        }
        rest.bottom = valueRect_.top - 1;
    }
    // The lower bound of 0 keeps the side from going negative when the strips use up the whole
    // window.
    const int side = std::max(0, std::min(rest.Width(), rest.Height()));
    face_ = {rest.left + (rest.Width() - side) / 2, rest.top + (rest.Height() - side) / 2, 0, 0};
    face_.right = face_.left + side;
    face_.bottom = face_.top + side;
    face_.DeflateRect(1, 1);
    // The cached image has the old face size; drawFace makes a new one when it next needs it.
    stretchedFace_.reset();
}

// Values.

void CKnobWnd::SetRange(int minimum, int maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
    // The value is pulled into the new range without a notification, so the parent does not hear
    // of this change.
    if (value_ < minimum_)
        value_ = minimum_;
    else if (value_ > maximum_)
        value_ = maximum_;
    Invalidate();
}

// Stores the value as given, without clamping. PointerSteps copes with strays: below the minimum
// no pointer is drawn, above the maximum it rests at the end position.
void CKnobWnd::SetValue(int value)
{
    if (value == value_)
        return;
    value_ = value;
    Invalidate();
}

void CKnobWnd::SetColor(COLORREF color)
{
    pointerColor_ = color;
    Invalidate();
}

BOOL CKnobWnd::SetBitmap(UINT resourceId)
{
    // A number sign followed by digits is the Windows convention for naming a resource by its
    // integer id.
    std::unique_ptr<CBitmap> face = loadBitmapResource("#" + std::to_string(resourceId));
    if (!face)
        return FALSE;
    // Reached only after a successful load, so a failure keeps the previous face.
    faceBitmap_ = std::move(face);
    stretchedFace_.reset();
    Invalidate();
    return TRUE;
}

void CKnobWnd::SetWindowText(const std::string& text)
{
    CWnd::SetWindowText(text.substr(0, 79));
    if (style_ & kLabelStyle)
        Invalidate();
}

void CKnobWnd::OnKnobScroll(UINT code, UINT position, CWnd* control)
{
    auto* knob = dynamic_cast<CKnobWnd*>(control);
    if (knob == nullptr)
        return;
    const int minimum = knob->minimum_, maximum = knob->maximum_, value = knob->value_;
    // The page is a thirtieth of the number of values, at least 10 but not more than the whole
    // range: 0..999 gives 33, 0..127 gives 10, and 0..4 gives 5.
    const int n = std::abs(maximum - minimum + 1);
    const int page = std::min(n, std::max(10, n / 30));
    int next = value;
    switch (code) {
    case SB_LINEUP:
        next = value > minimum ? value - 1 : value;
        break;
    case SB_LINEDOWN:
        next = value < maximum ? value + 1 : value;
        break;
    case SB_PAGEUP:
        next = std::max(minimum, value - page);
        break;
    case SB_PAGEDOWN:
        next = std::min(maximum, value + page);
        break;
    // A negative minimum makes the 16 bits signed, so 0xFFFB reads as -5; otherwise it reads as
    // 65531. The sign has to be recovered here because Notify masks it off.
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // Positions travel in 16 bits.
        next = minimum < 0 ? static_cast<int16_t>(position & 0xFFFF) : static_cast<int>(position & 0xFFFF);
        break;
    case SB_LEFT:
        next = minimum;
        break;
    case SB_RIGHT:
        next = maximum;
        break;
    // SB_ENDSCROLL also lands here and leaves the value as it is.
    default:
        return;
    }
    knob->SetValue(next);
}

void CKnobWnd::OnHScroll(UINT code, UINT position, CWnd* control)
{
    // Without a control the message is taken as meant for this knob itself.
    OnKnobScroll(code, position, control != nullptr ? control : this);
}

void CKnobWnd::Notify(int value, int code, bool end)
{
    CWnd* parent = GetParent();
    if (parent == nullptr)
        return;
    // The code goes into the low word and the low 16 bits of the value into the high word, as in a
    // scroll bar's message.
    parent->SendMessage(WM_HSCROLL, static_cast<WPARAM>(code) | static_cast<WPARAM>(value & 0xFFFF) << 16,
                        m_hWnd);
    // The handle is tested again because the parent's handler may have destroyed the window. The
    // closing message carries value_, which is what the parent made of the request, not the value
    // asked for.
    if (end && m_hWnd != 0)
        parent->SendMessage(WM_HSCROLL, SB_ENDSCROLL | static_cast<WPARAM>(value_ & 0xFFFF) << 16, m_hWnd);
}

CRect CKnobWnd::monitorRect() const
{
    GdkDisplay* display = gdk_display_get_default();
    GdkWindow* window = container_ != nullptr ? gtk_widget_get_window(container_) : nullptr;
    GdkMonitor* monitor = nullptr;
    if (display != nullptr)
        monitor = window != nullptr ? gdk_display_get_monitor_at_window(display, window)
                                    : gdk_display_get_primary_monitor(display);
    // GDK may report no primary monitor, so the first one is tried before the fixed fallback size.
    if (monitor == nullptr && display != nullptr)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr)
        return {0, 0, 1024, 768};
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    // Width and height are at least 1 because ValueFromPoint divides by them.
    return {area.x, area.y, area.x + std::max(1, area.width), area.y + std::max(1, area.height)};
}

int CKnobWnd::ValueFromPoint(CPoint point) const
{
    // The count of values is taken in 64 bits, as a range spanning all of int would overflow 32.
    const std::int64_t r = static_cast<std::int64_t>(maximum_) - minimum_ + 1;
    int mode = knobMode_;
    // Holding Alt switches for the moment: circular becomes vertical relative, and the other modes
    // become circular.
    if (GetKeyState(VK_MENU) & 0x8000)
        mode = mode <= 1 ? 2 : 0;
    const CRect monitor = monitorRect();
    const std::int64_t h = monitor.Height(), w = monitor.Width();
    std::int64_t v = value_;
    switch (mode) {
    case 2:
        // A third of the monitor height covers the whole range. With 0..127 on 1080 pixels,
        // dragging up 90 adds 128 * 90 * 3 / 1080 = 32 to the value at the start of the drag.
        v = startValue_ + r * (down_.y - point.y) * 3 / h;
        break;
    case 4:
        v = startValue_ + r * (point.x - down_.x) * 3 / w;
        break;
    case 3:
        v = minimum_ + r * (h - point.y) / h;
        break;
    case 5:
        v = minimum_ + r * point.x / w;
        break;
    default: {
        const CPoint centre = face_.CenterPoint();
        const int dx = point.x - centre.x, dy = point.y - centre.y;
        const int ax = std::abs(dx), ay = std::abs(dy);
        // The exact centre has no direction, and returning for it also keeps the division below
        // from having a zero divisor.
        if ((dy > 0 && ax < dy) || (ax == 0 && ay == 0))
            return value_;  // the gap at the bottom keeps the value
        // The ratio of the shorter to the longer offset, 0 to 100, stands in for the angle within
        // a 45 degree sector.
        const int t = 100 * std::min(ax, ay) / std::max(ax, ay);
        // Six sectors run clockwise from the lower-left to the lower-right diagonal, 0 to 600 in
        // total. Where the ratio falls along the way it is inverted, so the position keeps rising.
        // Straight up is sector 2 at 100, thus 300, and in 0..127 gives 128 * 300 / 601 = 63.
        int sector = 0, position = 0;
        if (dx < 0 && ax >= ay)
            sector = dy > 0 ? 0 : 1, position = dy > 0 ? 100 - t : t;
        else if (dy < 0 && dx <= 0)
            sector = 2, position = 100 - t;
        else if (dy < 0 && ay >= ax)
            sector = 3, position = t;
        else if (dy < 0)
            sector = 4, position = 100 - t;
        else
            sector = 5, position = t;
        v = minimum_ + r * (100 * sector + position) / 601;
        break;
    }
    }
    // std::clamp requires its upper bound not to be below the lower one; the max keeps that true
    // for a reversed range.
    return static_cast<int>(std::clamp<std::int64_t>(v, minimum_, std::max(minimum_, maximum_)));
}

int CKnobWnd::PointerSteps(int value, int minimum, int maximum)
{
    std::int64_t n = static_cast<std::int64_t>(maximum) - minimum + 1;
    // An odd count is made even so that the middle value points straight up: in 0..100, n becomes
    // 100 and value 50 gives step 150.
    if (n > 1 && (n & 1))
        --n;
    const std::int64_t p = static_cast<std::int64_t>(value) - minimum;
    if (p < 0 || n < 1)
        return -1;
    std::int64_t sector = p * 6 / n;
    std::int64_t step = (p * 300 / n) % 50;
    // The maximum of an odd-sized range reaches sector 6 after that reduction, as 100 does in
    // 0..100, and is held at the last step, 299.
    if (sector > 5)
        sector = 5, step = 49;
    return static_cast<int>(50 * sector + step);
}

// Mouse and keys.

void CKnobWnd::onButtonDown(CPoint point)
{
    if (!focus_)
        SetFocus();
    // Only the press that takes the capture sets the drag's origin; a second mouse button pressed
    // meanwhile keeps it.
    if (!captured_) {
        SetCapture();
        captured_ = true;
        down_ = point;
        startValue_ = value_;
        moved_ = false;
    }
    lastPoint_ = point;
    for (int j = 0; j < 2; ++j)
        if ((style_ & kSpinStyle) && buttons_[j].PtInRect(point)) {
            pressedButton_ = j;
            // The first step is sent at once; the timer repeats it after 200 ms and then every 50
            // ms.
            Notify(value_, j == 0 ? SB_LINEUP : SB_LINEDOWN, false);
            InvalidateRect(&buttons_[j]);
            SetTimer(kSpinTimer, 200);
            return;
        }
    // A fresh press has just cleared moved_, so this applies when another button already has a
    // drag under way.
    if (moved_)
        Notify(ValueFromPoint(point), SB_THUMBTRACK, false);
}

void CKnobWnd::OnMouseMove(UINT, CPoint point)
{
    // Recorded even without capture and before any return, because OnTimer tests it to see whether
    // the pointer is still on the pressed spin button.
    lastPoint_ = point;
    if (!captured_)
        return;
    // Once passed, the threshold stays passed for the rest of the drag, so returning near the
    // start still tracks.
    if (std::abs(point.x - down_.x) >= kDragThreshold || std::abs(point.y - down_.y) >= kDragThreshold)
        moved_ = true;
    if (moved_ && pressedButton_ < 0) {
        const int value = ValueFromPoint(point);
        if (value != value_)
            Notify(value, SB_THUMBTRACK, false);
    }
}

void CKnobWnd::onButtonUp(CPoint point)
{
    if (!captured_)
        return;
    ReleaseCapture();
    captured_ = false;
    // Ending a spin press sends nothing more. The rectangle is invalidated before the index is
    // cleared, since the index selects it.
    if (pressedButton_ >= 0) {
        InvalidateRect(&buttons_[pressedButton_]);
        pressedButton_ = -1;
        KillTimer(kSpinTimer);
        return;
    }
    // A click that stayed within the threshold leaves the value alone.
    if (moved_)
        Notify(ValueFromPoint(point), SB_THUMBPOSITION, true);
}

void CKnobWnd::OnTimer(UINT_PTR id)
{
    if (id != kSpinTimer)
        return;
    if (pressedButton_ < 0) {
        KillTimer(kSpinTimer);
        return;
    }
    // Off the button the steps pause, but the timer keeps running, so they resume when the pointer
    // returns.
    if (buttons_[pressedButton_].PtInRect(lastPoint_))
        Notify(value_, pressedButton_ == 0 ? SB_LINEUP : SB_LINEDOWN, false);
    SetTimer(kSpinTimer, 50);
}

BOOL CKnobWnd::OnMouseWheel(UINT flags, short delta, CPoint screenPoint)
{
    CPoint point = screenPoint;
    ScreenToClient(&point);
    if (!CRect(0, 0, width_, height_).PtInRect(point))
        return FALSE;
    double steps = delta / 120.0;
    const double r = static_cast<double>(maximum_) - minimum_ + 1;
    // Ranges of more than 100 values move by a hundredth per notch of 120: 0..999 moves 10, or 1
    // with Shift. The cast below drops fractions, so 0..127 moves 1.
    if (!(flags & MK_SHIFT) && r / 100 > 1)
        steps *= r / 100;
    const std::int64_t next = std::clamp<std::int64_t>(value_ + static_cast<std::int64_t>(steps), minimum_,
                                                       std::max(minimum_, maximum_));
    if (next != value_)
        Notify(static_cast<int>(next), SB_THUMBTRACK, false);
    return TRUE;
}

void CKnobWnd::OnKeyDown(UINT key, UINT, UINT)
{
    const int code = scrollCodeOfKey(key);
    if (code >= 0)
        Notify(value_, code, true);
}

LRESULT CKnobWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_KEYDOWN:
    case WM_KEYUP:
        // Keys the knob has no use for are posted to the parent, both down and up, so that it can
        // act on them.
        if (scrollCodeOfKey(static_cast<UINT>(wParam)) < 0) {
            if (GetParent() != nullptr)
                GetParent()->PostMessage(message, wParam, lParam);
            return 0;
        }
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CKnobWnd::OnSetFocus(CWnd*)
{
    focus_ = true;
    Invalidate();
}

void CKnobWnd::OnKillFocus(CWnd*)
{
    focus_ = false;
    Invalidate();
}

// Drawing.

BOOL CKnobWnd::OnEraseBkgnd(CDC* dc)
{
    if (transparent)
        return TRUE;
    drawBackground(dc);
    return TRUE;
}

void CKnobWnd::OnPaint()
{
    CPaintDC dc(this);
    DrawAll(&dc);
}

void CKnobWnd::DrawAll(CDC* dc)
{
    dc->SelectObject(GetFont() != nullptr ? GetFont() : defaultGuiFont());
    if (!transparent)
        drawBackground(dc);
    if ((style_ & kLabelStyle) && !label_.IsRectEmpty()) {
        dc->SetBkMode(TRANSPARENT);
        // A knob without a window, drawn into a bitmap, counts as enabled; the same test recurs in
        // drawFace and drawPointer.
        dc->SetTextColor(textColor_ != static_cast<COLORREF>(-1) ? textColor_
                         : IsWindowEnabled() || m_hWnd == 0      ? GetSysColor(COLOR_WINDOWTEXT)
                                                                 : GetSysColor(COLOR_GRAYTEXT));
        CRect text = label_;
        dc->DrawText(GetWindowText(), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    // The pointer must follow the face, which would otherwise cover it.
    drawFace(dc);
    drawPointer(dc);
    if (style_ & (kValueStyle | kSpinStyle))
        drawValue(dc);
    if (style_ & kSpinStyle)
        for (int j = 0; j < 2; ++j)
            drawButton(dc, j);
    if ((style_ & kFocusStyle) && focus_)
        drawFocusFrame(dc, CRect(0, 0, width_, height_), GetSysColor(COLOR_WINDOWTEXT));
}

void CKnobWnd::drawBackground(CDC* dc)
{
    CRect area(0, 0, width_, height_);
    if (style_ & kBorderStyle) {
        dc->Draw3dRect(&area, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        area.DeflateRect(1, 1);
    }
    dc->FillSolidRect(&area,
                      background_ != static_cast<COLORREF>(-1) ? background_ : GetSysColor(COLOR_BTNFACE));
}

void CKnobWnd::drawFace(CDC* dc)
{
    if (face_.IsRectEmpty())
        return;
    if (faceBitmap_) {
        if (!stretchedFace_)
            stretchedFace_ = StretchBitmapCopy(*faceBitmap_, face_.Width(), face_.Height());
        cairo_t* cr = dc->context();
        if (cr != nullptr && stretchedFace_) {
            // The scaled unit circle gives an ellipse. Restoring undoes the scaling but keeps the
            // path, which cairo does not save with the state; clipping has to come after it, or
            // the restore would drop the clip.
            cairo_save(cr);
            cairo_translate(cr, face_.left + face_.Width() / 2.0, face_.top + face_.Height() / 2.0);
            cairo_scale(cr, face_.Width() / 2.0, face_.Height() / 2.0);
            cairo_arc(cr, 0, 0, 1, 0, 2 * 3.14159265358979323846);
            cairo_restore(cr);
            cairo_clip(cr);
            blitBitmap(dc, face_, stretchedFace_.get(), 0, 0, 0, 0, false);
            cairo_reset_clip(cr);
            return;
        }
    }
    const bool enabled = IsWindowEnabled() || m_hWnd == 0;
    CPen outline(PS_SOLID, 2, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW));
    CBrush fill(faceColor_ != static_cast<COLORREF>(-1) ? faceColor_ : GetSysColor(COLOR_BTNFACE));
    CPen* oldPen = dc->SelectObject(&outline);
    CBrush* oldBrush = dc->SelectObject(&fill);
    dc->Ellipse(&face_);
    CRect inner = face_;
    inner.DeflateRect(2, 2);
    CPen light(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    CPen dark(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    // The two arcs share their end points on a diagonal, so a light and a dark half together give
    // the rim a raised look.
    dc->SelectObject(&light);
    dc->Arc(&inner, {inner.right, inner.top}, {inner.left, inner.bottom});
    dc->SelectObject(&dark);
    dc->Arc(&inner, {inner.left, inner.bottom}, {inner.right, inner.top});
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

void CKnobWnd::drawPointer(CDC* dc)
{
    const int steps = PointerSteps(value_, minimum_, maximum_);
    if (steps < 0 || face_.IsRectEmpty())
        return;
    // Quarter turns clockwise from straight down: down-left, left-up, up-right, right-down.
    const int turned = steps + 50;
    // Steps of 0.9 degrees within the quarter. At the minimum, turned is 50: quarter 0, k 50, so
    // dx is -70 and dy is 70, the lower-left diagonal.
    const int k = turned % 100;
    int dx = 0, dy = 0;
    switch (turned / 100) {
    case 0:
        dx = -sine()(k), dy = sine()(100 - k);
        break;
    case 1:
        dx = -sine()(100 - k), dy = -sine()(k);
        break;
    case 2:
        dx = sine()(k), dy = -sine()(100 - k);
        break;
    default:
        dx = sine()(100 - k), dy = sine()(k);
        break;
    }
    CRect inner = face_;
    inner.DeflateRect(1, 1);
    const CPoint centre = inner.CenterPoint();
    // The radii are cut to pointerLength percent, and dx and dy are then hundredths of them: with
    // a radius of 29, -70 moves the tip 20 pixels left.
    const int rx = inner.Width() / 2 * pointerLength / 100;
    const int ry = inner.Height() / 2 * pointerLength / 100;
    const bool enabled = IsWindowEnabled() || m_hWnd == 0;
    CPen pen(enabled ? PS_SOLID : PS_DOT, pointerWidth,
             pointerColor_ != 0 ? pointerColor_ : GetSysColor(COLOR_WINDOWTEXT));
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(centre.x, centre.y);
    dc->LineTo(centre.x + dx * rx / 100, centre.y + dy * ry / 100);
    dc->SelectObject(old);
}

std::string CKnobWnd::ValueText() const
{
    char text[64];
    // Value 1234 with divisor 100 and precision 2 shows 12.34. A divisor of 0 counts as 1, and at
    // most 9 decimals are shown, which keeps the text well inside the buffer.
    if (precision != 0)
        std::snprintf(text, sizeof text, "%.*f", std::clamp(precision, 0, 9),
                      static_cast<double>(value_) / (divisor != 0 ? divisor : 1));
    else
        std::snprintf(text, sizeof text, "%d", value_);
    return text;
}

void CKnobWnd::drawValue(CDC* dc)
{
    if (valueRect_.IsRectEmpty())
        return;
    dc->FillSolidRect(&valueRect_,
                      background_ != static_cast<COLORREF>(-1) ? background_ : GetSysColor(COLOR_BTNFACE));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    CRect rect = valueRect_;
    dc->DrawText(ValueText(), &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void CKnobWnd::drawButton(CDC* dc, int button)
{
    // Forms are 0 normal, 1 pressed, 2 inactive, in the order the bitmaps were loaded; the pressed
    // right button is 1 * 3 + 1 = 4.
    const int form = m_hWnd != 0 && !IsWindowEnabled() ? 2 : pressedButton_ == button ? 1 : 0;
    CBitmap* arrow = shared().arrows[button * 3 + form].get();
    if (arrow == nullptr)
        return;
    const CSize size = arrow->GetSize();
    blitBitmap(dc, buttons_[button], arrow, 0, 0, size.cx, size.cy, true);
}

// Data exchange.

void DDX_Knob(CDataExchange* dx, int id, unsigned& value)
{
    CKnobWnd* knob = knobOf(dx, id);
    if (knob == nullptr)
        return;
    if (dx->m_bSaveAndValidate)
        value = static_cast<unsigned>(knob->GetValue());
    else
        knob->SetValue(static_cast<int>(value));
}

void DDX_KnobByte(CDataExchange* dx, int id, uint8_t& value)
{
    CKnobWnd* knob = knobOf(dx, id);
    if (knob == nullptr)
        return;
    // Saving keeps the low 8 bits of the value.
    if (dx->m_bSaveAndValidate)
        value = static_cast<uint8_t>(knob->GetValue());
    else
        knob->SetValue(value);
}

void DDX_KnobScaled(CDataExchange* dx, int id, double& value)
{
    CKnobWnd* knob = knobOf(dx, id);
    if (knob == nullptr)
        return;
    const int divisor = knob->divisor != 0 ? knob->divisor : 1;
    // Loading reverses this: 2.5 with divisor 10 sets 25, fractions being dropped. The product is
    // clamped first, as converting a double outside int is undefined, and an infinite or NaN value
    // leaves the knob unchanged.
    if (dx->m_bSaveAndValidate)
        value = static_cast<double>(knob->GetValue()) / divisor;
    else if (std::isfinite(value))
        knob->SetValue(static_cast<int>(std::clamp(value * divisor, -2147483648.0, 2147483647.0)));
}
