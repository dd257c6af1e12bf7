/*
 * Gives controls their common behaviour: painting, values and limits, text attributes, and the
 * flags for visibility, focus and capture. A setter stores its field and then asks the window for
 * a repaint, which later comes back through Paint as background, content and focus frame. Input
 * and value changes that a control does not deal with climb the chain of parents, and value
 * changes end at the window. Group extends this to children, which it paints, hit-tests and moves
 * along with itself, while the window keeps the list through which controls are deleted.
 */
#include "host/Pane/Control.h"

#include "host/Pane/Parse.h"
#include "host/Pane/Wnd.h"
#include "host/ui/Resources.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Pane {
namespace {

// The text after the last newline, or all of it.
std::string afterLastNewline(const std::string& text)
{
    size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

}  // namespace

// Registers with the window before any derived constructor has run, so AddControl cannot count on
// overrides. The window has to exist until the destructor, which takes the control off its books
// again.
Control::Control(Wnd* window, const CRect& rect, int id)
    : textColor_(GetSysColor(COLOR_BTNTEXT)), window_(window), rect_(rect), focusRect_(rect), id_(id)
{
    focusRect_.DeflateRect(1, 1);
    if (window_ != nullptr) {
        window_->AddControl(this);
        if (window_->GetSafeHwnd() != 0)
            window_->InvalidateArea(&rect_, kMarkOnly);
    }
}

Control::~Control()
{
    // The capture goes without OnCaptureLost: the control is no longer whole.
    if (window_ != nullptr)
        window_->ForgetControl(this);
}

void Control::DrawInto(CDC* dc)
{
    CDC memDC;
    memDC.CreateCompatibleDC(dc);
    DrawBackground(dc, &memDC, rect_);
}

void Control::Paint(CDC* dc, CDC* memDC, const CRect& clip)
{
    CFont* oldFont = font_ != nullptr ? dc->SelectObject(font_) : dc->GetCurrentFont();
    COLORREF oldText = dc->SetTextColor(textColor_);
    COLORREF oldBack = dc->GetBkColor();
    if (bgColor_ != -1)
        dc->SetBkColor(static_cast<COLORREF>(bgColor_));
    DrawBackground(dc, memDC, clip);
    Draw(dc, memDC, clip);
    if (hasFocus_)
        DrawFocus(dc, memDC, clip);
    // This has to follow the drawing, because DrawBackground sets the flag.
    dirty_ = false;
    dc->SelectObject(oldFont);
    dc->SetTextColor(oldText);
    dc->SetBkColor(oldBack);
}

void Control::DrawFocus(CDC* dc, CDC*, const CRect&)
{
    // The frame shows only while the window itself has the keyboard focus; hasFocus_ can stay set
    // when the window loses it.
    if (window_ == nullptr || !window_->ShowsFocus() || CWnd::GetFocus() != window_)
        return;
    // A dotted frame.
    CPen pen(PS_DOT, 1, textColor_);
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush hollow;
    hollow.hollow = true;
    CBrush* oldBrush = dc->SelectObject(&hollow);
    dc->Rectangle(&focusRect_);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

void Control::DrawBackground(CDC* dc, CDC* memDC, const CRect&)
{
    if (bitmap_ != nullptr) {
        // Untiled, the tile is the whole rectangle and the loops run once. With tiles of 40 over a
        // width of 100, columns start at 0, 40 and 80 and the last is cut to 20. A tile of zero
        // size would never advance, hence the guard.
        CSize tile = tiled_ ? GetFrameSize(bitmap_) : rect_.Size();
        if (tile.cx > 0 && tile.cy > 0) {
            for (int y = rect_.top; y < rect_.bottom; y += tile.cy)
                for (int x = rect_.left; x < rect_.right; x += tile.cx) {
                    CRect part(x, y, std::min(x + tile.cx, rect_.right), std::min(y + tile.cy, rect_.bottom));
                    DrawBitmap(dc, memDC, bitmap_, part, CPoint(0, 0));
                }
        }
    } else if (bgColor_ != -1) {
        dc->FillSolidRect(&rect_, static_cast<COLORREF>(bgColor_));
    }
    dirty_ = true;
}

// Input that a control does not handle climbs the parent chain; 0 from the top means nobody took
// it.
int Control::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    return parent_ ? parent_->OnKeyDown(key, repeat, flags) : 0;
}

int Control::OnKeyUp(UINT key, UINT repeat, UINT flags)
{
    return parent_ ? parent_->OnKeyUp(key, repeat, flags) : 0;
}

int Control::OnChar(UINT key, UINT repeat, UINT flags)
{
    return parent_ ? parent_->OnChar(key, repeat, flags) : 0;
}

int Control::OnButtonDown(int button, UINT flags, CPoint point)
{
    return parent_ ? parent_->OnButtonDown(button, flags, point) : 0;
}

int Control::OnButtonDblClk(int button, UINT flags, CPoint point)
{
    return parent_ ? parent_->OnButtonDblClk(button, flags, point) : 0;
}

int Control::OnButtonUp(int button, UINT flags, CPoint point)
{
    return parent_ ? parent_->OnButtonUp(button, flags, point) : 0;
}

void Control::OnCaptureLost()
{
    // Ends a drag under way as if its button had been released at (-1, -1). Handlers such as
    // Button's release the capture themselves; the call after the loop covers those that do not
    // and otherwise does nothing.
    for (int button : {kLeftButton, kMiddleButton, kRightButton})
        OnButtonUp(button, 0, CPoint(-1, -1));
    ReleaseCapture();
}

int Control::OnMouseMove(int buttons, UINT flags, CPoint point)
{
    return parent_ ? parent_->OnMouseMove(buttons, flags, point) : 0;
}

int Control::OnMouseWheel(UINT flags, double notches, CPoint point)
{
    return parent_ ? parent_->OnMouseWheel(flags, notches, point) : 0;
}

int Control::OnContextMenu(CPoint point)
{
    return parent_ ? parent_->OnContextMenu(point) : 0;
}

int Control::OnDeferredAction(int code, double value, void*)
{
    if (code == 0) {
        SetValue(value, kRedraw);
        NotifyValue();
    }
    return 0;
}

void Control::SetToolTipFromResource(UINT stringId)
{
    std::string text = loadString(stringId);
    // The tip is what follows the first newline, whereas names take the text after the last.
    // Without a newline the whole string is the tip, and an empty result keeps the old one.
    size_t newline = text.find('\n');
    if (newline != std::string::npos)
        text = text.substr(newline + 1);
    if (!text.empty())
        toolTip_ = text;
}

bool Control::GetToolTipText(CPoint point, std::string& text)
{
    text = toolTip_;
    if (text.empty() && parent_ != nullptr)
        parent_->GetToolTipText(point, text);
    if (text.empty() && window_ != nullptr)
        window_->GetToolTipText(this, text);
    return !text.empty();
}

void Control::SetNameFromResource(UINT stringId)
{
    name_ = GetTypeDescription() + " " + afterLastNewline(loadString(stringId));
}

void Control::SetName(const std::string& text)
{
    name_ = afterLastNewline(text);
}

std::string Control::GetName() const
{
    if (!name_.empty())
        return name_;
    return std::string(GetTypeName()) + " #" + std::to_string(id_);
}

// Ancestors hear of the change before the window does, and one that returns non-zero keeps it from
// the window. The default OnChildChanged passes the original child up, so a handler high in the
// chain still knows the sender.
void Control::NotifyValueChange(double value)
{
    if (parent_ != nullptr && parent_->OnChildChanged(this, value) != 0)
        return;
    if (window_ != nullptr)
        window_->OnControlChanged(this, value);
}

int Control::OnChildChanged(Control* child, double value)
{
    return parent_ ? parent_->OnChildChanged(child, value) : 0;
}

void Control::NotifyTextChange()
{
    if (window_ != nullptr)
        window_->OnControlTextChanged(this, text_);
}

Control* Control::HitTest(CPoint point)
{
    return rect_.PtInRect(point) ? this : nullptr;
}

// True means that the word was known and its value could be read, not that anything changed.
// Derived classes can handle their own words first and pass the rest on, as Button does. Numbers
// read by atof turn unreadable text into 0, while those read by ParseNumber are refused and leave
// the setting alone.
bool Control::SetAttribute(const char* name, const char* value, int redraw)
{
    if (name == nullptr || value == nullptr)
        return false;
    const std::string_view word = name;
    int number = 0;
    CRect rect;
    if (word == "text") {
        SetText(value, redraw);
    } else if (word == "size" || word == "rect") {
        if (!ParseRect(value, rect, word == "rect"))
            return false;
        SetRect(rect, redraw);
    } else if (word == "value") {
        SetValue(std::atof(value), redraw);
    } else if (word == "default") {
        SetDefault(std::atof(value));
    } else if (word == "min") {
        SetMin(std::atof(value), redraw);
    } else if (word == "max") {
        SetMax(std::atof(value), redraw);
    } else if (word == "stepsize") {
        SetStepSize(std::atof(value), redraw);
    } else if (word == "zoomfactor") {
        SetZoomFactor(std::atof(value));
    } else if (word == "wheelstepsize") {
        SetWheelStepSize(std::atof(value));
    } else if (word == "wheelzoomfactor") {
        SetWheelZoomFactor(std::atof(value));
    } else if (word == "tip" || word == "tooltip") {
        SetToolTip(value);
    } else if (word == "font") {
        CFont* font = GetSpecFont(value);
        if (font == nullptr)
            return false;
        SetFont(font);
    } else if (word == "focussize" || word == "focusrect") {
        if (!ParseRect(value, rect, word == "focusrect"))
            return false;
        SetFocusRect(rect, redraw);
    } else if (word == "textmaxlen" || word == "textcolor" || word == "bgcolor" ||
               word == "transparentcolor" || word == "alphalevel" || word == "ipedit" || word == "visible" ||
               word == "enabled") {
        if (!ParseNumber(value, number))
            return false;
        if (word == "textmaxlen")
            SetTextMaxLen(number);
        else if (word == "textcolor")
            SetTextColor(static_cast<COLORREF>(number), redraw);
        else if (word == "bgcolor")
            SetBgColor(number, redraw);
        else if (word == "transparentcolor")
            SetTransparentColor(number, redraw);
        else if (word == "alphalevel")
            SetAlphaLevel(number, redraw);
        else if (word == "ipedit")
            SetInPlaceEdit(number != 0);
        else if (word == "visible")
            SetVisible(number != 0, redraw);
        else
            SetEnabled(number != 0, redraw);
    } else {
        return false;
    }
    return true;
}

bool Control::SetAttributes(const char* name, const std::vector<std::string>& values, int redraw)
{
    bool all = true;
    // The call stands left of the &&, so the values after a failed one are still applied.
    for (const std::string& value : values)
        all = SetAttribute(name, value.c_str(), redraw) && all;
    return all;
}

// Rounds to the nearest step counted from the minimum, working in fractions of the range: over 0
// to 10 with step 2, 5.5 gives t = 0.55 and r = 0.2, floor(0.65 / 0.2) = 3, and so 6. A zero step
// or an empty range returns v as it is, without the clamp.
double Control::QuantizeValue(double v, double step) const
{
    const double lo = GetMin();
    const double hi = GetMax();
    if (step == 0 || hi - lo == 0)
        return v;
    const double r = step / (hi - lo);
    double t = (v - lo) / (hi - lo);
    // A step wider than the range is not rounded to; such a value is only clamped.
    if (r <= 1)
        t = std::floor((r * 0.5 + t) / r) * r;
    double out = t * (hi - lo) + lo;
    if (step == 1)
        out = std::nearbyint(out);
    // The last step can overshoot: with step 6 over 0 to 10, 10 rounds to 12 and comes back to 10.
    // Sorting the bounds keeps the clamp valid when the minimum is the larger one.
    return std::clamp(out, std::min(lo, hi), std::max(lo, hi));
}

bool Control::SetValue(double value, int redraw)
{
    // The zoom factor scales the step: 1 with a factor of 0.1 moves in steps of 0.1. The
    // comparison follows the rounding, so a move that lands on the same step reports no change.
    // With step 0 the value is stored as given, even outside the limits.
    if (stepSize_ != 0)
        value = QuantizeValue(value, stepSize_ * zoomFactor_);
    if (value == value_)
        return false;
    value_ = value;
    Invalidate(redraw);
    return true;
}

bool Control::SetMin(double value, int redraw)
{
    if (value == min_)
        return false;
    min_ = value;
    // range_ is a stored difference and has to follow both limits. The current value is not pulled
    // inside the new ones.
    range_ = GetMax() - GetMin();
    Invalidate(redraw);
    return true;
}

bool Control::SetMax(double value, int redraw)
{
    if (value == max_)
        return false;
    max_ = value;
    range_ = GetMax() - GetMin();
    Invalidate(redraw);
    return true;
}

void Control::SetStepSize(double value, int redraw)
{
    if (value == stepSize_)
        return;
    stepSize_ = value;
    Invalidate(redraw);
}

void Control::SetText(const std::string& text, int redraw)
{
    if (text == text_)
        return;
    text_ = text;
    Invalidate(redraw);
}

void Control::SetModified(bool flag, int)
{
    modified_ = flag;
    if (flag && window_ != nullptr)
        window_->OnControlModified(this);
}

void Control::SetTextColor(COLORREF color, int redraw)
{
    if (color == textColor_)
        return;
    textColor_ = color;
    Invalidate(redraw);
}

void Control::SetBgColor(int color, int redraw)
{
    if (color == bgColor_)
        return;
    bgColor_ = color;
    Invalidate(redraw);
}

void Control::SetTransparentColor(int color, int redraw)
{
    transparentColor_ = color;
    Invalidate(redraw);
}

void Control::SetAlphaLevel(int alpha, int redraw)
{
    if (alpha == alphaLevel_)
        return;
    alphaLevel_ = alpha;
    Invalidate(redraw);
}

void Control::SetRect(const CRect& rect, int redraw)
{
    rect_ = rect;
    // The focus frame goes back to one pixel inside the rectangle, so a custom SetFocusRect has to
    // come after a move or resize.
    focusRect_ = rect;
    focusRect_.DeflateRect(1, 1);
    Invalidate(redraw);
}

void Control::SetFocusRect(const CRect& rect, int redraw)
{
    focusRect_ = rect;
    if (hasFocus_)
        Invalidate(redraw);
}

void Control::MoveBy(int dx, int dy, int redraw)
{
    CRect moved = rect_;
    moved.OffsetRect(dx, dy);
    SetRect(moved, redraw);
}

Bitmap* Control::controlBitmap(Bitmap* bitmap, bool scale) const
{
    return scale ? GetScaledBitmap(bitmap, rect_) : bitmap;
}

bool Control::LoadBitmap(const BitmapName& nameOrId, bool scale, int redraw)
{
    // A failed load replaces the earlier bitmap with null. The Pane:: is needed because the member
    // of the same name hides the free function.
    bitmap_ = scale ? LoadScaledBitmap(nameOrId, rect_) : Pane::LoadBitmap(nameOrId);
    Invalidate(redraw);
    return bitmap_ != nullptr;
}

bool Control::SetBitmap(Bitmap* bitmap, bool scale, int redraw)
{
    bitmap_ = controlBitmap(bitmap, scale);
    Invalidate(redraw);
    return bitmap_ != nullptr;
}

bool Control::LoadBitmap2(const BitmapName& nameOrId, bool scale, int redraw)
{
    bitmap2_ = scale ? LoadScaledBitmap(nameOrId, rect_) : Pane::LoadBitmap(nameOrId);
    Invalidate(redraw);
    return bitmap2_ != nullptr;
}

bool Control::SetBitmap2(Bitmap* bitmap, bool scale, int redraw)
{
    bitmap2_ = controlBitmap(bitmap, scale);
    Invalidate(redraw);
    return bitmap2_ != nullptr;
}

void Control::SetTiled(bool flag, int redraw)
{
    if (flag == tiled_)
        return;
    tiled_ = flag;
    Invalidate(redraw);
}

bool Control::onUiThread() const
{
    return window_ == nullptr || window_->IsOwnThread();
}

void Control::InvalidateRect(const CRect* rect, int mode)
{
    if (window_ == nullptr)
        return;
    // Off the window's thread the request is posted, so that neither dirty_ nor the window's areas
    // are touched from here. The last argument tells a request for what lies behind from a plain
    // one.
    if (!onUiThread()) {
        window_->PostControlRequest(this, rect, mode, false);
        return;
    }
    dirty_ = true;
    window_->InvalidateArea(rect != nullptr ? rect : &rect_, mode);
}

void Control::Invalidate(int mode)
{
    if (window_ == nullptr)
        return;
    if (!onUiThread()) {
        window_->PostControlRequest(this, nullptr, mode, false);
        return;
    }
    // A hidden control is marked dirty but invalidates no area; InvalidateRect makes no such test.
    dirty_ = true;
    if (IsVisible())
        window_->InvalidateControl(this, mode);
}

// Serves an area the control is about to leave, as when it hides or its group moves; a null rect
// means the control's own.
void Control::InvalidateBehindRect(const CRect* rect, int mode)
{
    if (window_ == nullptr)
        return;
    if (!onUiThread()) {
        window_->PostControlRequest(this, rect, mode, true);
        return;
    }
    dirty_ = true;
    window_->InvalidateBehindArea(rect != nullptr ? rect : &rect_, mode);
}

void Control::InvalidateBehind(int mode)
{
    if (window_ == nullptr)
        return;
    if (!onUiThread()) {
        window_->PostControlRequest(this, nullptr, mode, true);
        return;
    }
    dirty_ = true;
    window_->InvalidateBehindArea(&rect_, mode);
}

void Control::SetVisible(bool flag, int redraw)
{
    if (IsVisible() == flag)
        return;
    if (flag) {
        // The bit comes first, because Invalidate passes nothing to the window while the control
        // counts as hidden.
        stateFlags_ |= kVisibleBit;
        Invalidate(redraw);
    } else {
        InvalidateBehind(redraw);
        stateFlags_ &= ~kVisibleBit;
    }
}

bool Control::IsVisible() const
{
    // A hidden parent hides its children without touching their own bits, so they come back as
    // they were when it is shown again.
    if (parent_ != nullptr && !parent_->IsVisible())
        return false;
    return (stateFlags_ & kVisibleBit) != 0;
}

void Control::SetEnabled(bool flag, int redraw)
{
    if (flag)
        stateFlags_ &= ~kDisabledBit;
    else
        stateFlags_ |= kDisabledBit;
    Invalidate(redraw);
}

bool Control::IsEnabled() const
{
    if (parent_ != nullptr && !parent_->IsEnabled())
        return false;
    return (stateFlags_ & kDisabledBit) == 0;
}

void Control::SetFocus()
{
    if (window_ == nullptr || hasFocus_)
        return;
    // Set before the window is told, so that a call back into SetFocus returns at the first test.
    hasFocus_ = true;
    window_->SetFocusControl(this);
}

void Control::KillFocus()
{
    if (!hasFocus_)
        return;
    hasFocus_ = false;
    if (window_ != nullptr)
        window_->KillFocusControl(this);
}

void Control::SetCapture()
{
    if (window_ == nullptr)
        return;
    hasCapture_ = true;
    window_->SetCaptureControl(this);
}

void Control::ReleaseCapture()
{
    if (!hasCapture_)
        return;
    hasCapture_ = false;
    if (window_ != nullptr)
        window_->ReleaseCaptureControl(this);
}

Group::~Group()
{
    // A window deleting all its controls deletes the children from its list.
    if (window_ == nullptr || window_->IsDeletingAllControls())
        return;
    // Children may remove each other; take them one at a time.
    CControlPtrArray children;
    children.swap(children_);
    for (Control* child : children)
        window_->DeleteControl(child);
}

bool Group::AddControl(Control* child)
{
    // The child also stays in the window's list, where its constructor put it; the group adds
    // parentage, drawing and hit testing. It must not be null.
    child->SetParent(this);
    children_.push_back(child);
    return true;
}

void Group::Draw(CDC* dc, CDC* memDC, const CRect& clip)
{
    for (Control* child : children_) {
        CRect overlap;
        // Each child gets only its own part of the clip, and later children draw over earlier
        // ones.
        if (child->IsVisible() && overlap.IntersectRect(child->GetRect(), clip))
            child->Paint(dc, memDC, overlap);
    }
}

void Group::DrawBackground(CDC* dc, CDC* memDC, const CRect& clip)
{
    Control::DrawBackground(dc, memDC, clip);
}

Control* Group::HitTest(CPoint point)
{
    // Children are reachable only inside the group's own rectangle, and the first match in order
    // of adding wins. A point on a hidden or disabled child goes to another child there or to the
    // group itself.
    if (!rect_.PtInRect(point))
        return nullptr;
    for (Control* child : children_)
        if (child->IsVisible() && child->IsEnabled())
            if (Control* hit = child->HitTest(point))
                return hit;
    return this;
}

void Group::SetRect(const CRect& rect, int redraw)
{
    const int dx = rect.left - rect_.left;
    const int dy = rect.top - rect_.top;
    if (dx != 0 || dy != 0) {
        // The old area goes first, while rect_ still holds it. Children have window coordinates
        // and shift by the same amount: a group moved from left 10 to 15 takes a child from 12 to
        // 17. A resize that keeps the top left corner leaves them alone.
        InvalidateBehind(redraw);
        for (Control* child : children_)
            child->MoveBy(dx, dy, kMarkOnly);
    }
    Control::SetRect(rect, redraw);
}

// When a window is given, the returned control is already in that window's list.
Control* ControlTypeReg::Create(Wnd* window, const CRect& rect, int id) const
{
    return new Control(window, rect, id);
}

Control* GroupTypeReg::Create(Wnd* window, const CRect& rect, int id) const
{
    return new Group(window, rect, id);
}

}  // namespace Pane
