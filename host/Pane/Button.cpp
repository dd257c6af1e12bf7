/*
 * Turns mouse presses into a small state index and shows that index as a bitmap frame or a
 * bordered text. A press takes the capture, works out a new index from the mode and the half that
 * was hit, stores it, copies it into the base class's value and then notifies; the release needs
 * that capture and brings kicks and rockers back to rest. The index and the LED bit share one
 * state word, so code that changes one has to carry the other over.
 */
#include "host/Pane/Button.h"

#include "host/Pane/Parse.h"

#include <cmath>
#include <cstdlib>

namespace Pane {
namespace {

// The position of a word is its Mode number, so the order has to follow the enum.
constexpr const char* kModeWords[] = {"kick",      "toggle",    "togglelr", "toggleud",
                                      "rockerhor", "rockerver", "trigger"};

bool isRocker(UINT mode)
{
    return mode == Button::RockerHor || mode == Button::RockerVer;
}

}  // namespace

Button::Button(const std::string& text, Wnd* window, const CRect& rect, int id, UINT mode)
    : Text(text, window, rect, id), highlight_(GetSysColor(COLOR_BTNHIGHLIGHT)),
      shadow_(GetSysColor(COLOR_BTNSHADOW))
{
    bgColor_ = static_cast<int>(GetSysColor(COLOR_BTNFACE));
    border_ = true;
    border3d_ = true;
    format_ |= DT_VCENTER;
    // mode_ starts as all ones, which no listed mode equals, so this first call does not return
    // early and sets the resting index.
    SetMode(mode, kMarkOnly);
    Control::SetValue(GetValue(), kMarkOnly);
}

std::string Button::GetTypeDescription() const
{
    return "Type " + std::to_string(modeNumber()) + " Button" + ((mode_ & LedFlag) ? "+LED" : "");
}

double Button::GetValue() const
{
    return isRocker(modeNumber()) ? index() * 0.5 : static_cast<double>(index());
}

bool Button::SetValue(double value, int redraw)
{
    // The argument is a fraction of the range, whereas GetValue gives the index: with 4 states 0.5
    // gives trunc(1.5) = 1, and 0.99 still gives 2.
    double scaled = std::trunc((stateCount_ - 1) * value);
    int newIndex = static_cast<int>(std::clamp(scaled, 0.0, static_cast<double>(stateCount_ - 1)));
    if (static_cast<UINT>(newIndex) == index())
        return false;
    SetButtonState((state_ & kLedLit) | static_cast<UINT>(newIndex), redraw);
    return true;
}

// Compares the whole word, so a change of the LED bit alone still repaints. The caller keeps the
// index below the state count, and no listener is notified.
void Button::SetButtonState(UINT state, int redraw)
{
    if (state == state_)
        return;
    state_ = state;
    // The base method is named outright because Button's own override would read the index as a
    // fraction.
    Control::SetValue(GetValue(), kMarkOnly);
    Invalidate(redraw);
}

void Button::SetMode(UINT mode, int redraw)
{
    if (mode == mode_)
        return;
    mode_ = mode;
    const UINT number = modeNumber();
    if (number == Kick)
        outsideRelease_ = true;
    // A change of the mode word, even of the LED flag alone, puts the index back to rest: 1, the
    // middle, for rockers and 0 otherwise. The lit bit survives only when the new mode has an LED.
    UINT led = (mode_ & LedFlag) ? (state_ & kLedLit) : 0;
    if (isRocker(number)) {
        stateCount_ = 3;
        state_ = led | 1;
    } else {
        state_ = led;
    }
    Control::SetValue(GetValue(), kMarkOnly);
    Invalidate(redraw);
}

void Button::SetStateCount(int count, int redraw)
{
    count = std::max(1, count);
    if (count == stateCount_)
        return;
    stateCount_ = count;
    if (static_cast<int>(index()) >= count) {
        state_ = (state_ & kLedLit) | static_cast<UINT>(count - 1);
        Control::SetValue(GetValue(), kMarkOnly);
        Invalidate(redraw);
    }
}

bool Button::SetFaceBitmap(Bitmap* bitmap, bool scaled, int redraw)
{
    bgColor_ = -1;
    Bitmap* face = bitmap;
    if (bitmap != nullptr && scaled) {
        // One control-sized cell per frame.
        CRect cells(rect_.left, rect_.top, rect_.left + rect_.Width() * bitmap->frameColumns,
                    rect_.top + rect_.Height() * bitmap->frameRows);
        face = GetScaledBitmap(bitmap, cells);
    }
    face_ = face;
    frameSize_ = GetFrameSize(face_);
    Invalidate(redraw);
    return face_ != nullptr;
}

void Button::SetTransparentColor(int color, int redraw)
{
    if (face_ != nullptr) {
        if (color == -1 || (color >= 0 && color < 0x1000000)) {
            face_->transparentColor = color;
        } else {
            face_->transparentColor = -1;
            // Values outside the colour range carry an alpha level in their low nine bits:
            // 0x1000080 gives 128. The face object itself is changed, so other users of the same
            // bitmap see it too.
            face_->alphaLevel = static_cast<short>(color & 0x1FF);
        }
    }
    Control::SetTransparentColor(color, redraw);
}

void Button::SetAlphaLevel(int alpha, int redraw)
{
    if (face_ != nullptr)
        face_->alphaLevel = static_cast<short>(alpha);
    Control::SetAlphaLevel(alpha, redraw);
}

bool Button::SetAttribute(const char* name, const char* value, int redraw)
{
    if (name == nullptr || value == nullptr)
        return false;
    const std::string_view word = name;
    if (word == "mode") {
        std::string_view mode = Trim(value);
        if (mode == "led") {
            SetMode(mode_ | LedFlag, redraw);
            return true;
        }
        if (mode == "noled") {
            SetMode(mode_ & ~static_cast<UINT>(LedFlag), redraw);
            return true;
        }
        for (UINT i = 0; i < 7; ++i)
            if (mode == kModeWords[i]) {
                SetMode((mode_ & LedFlag) | i, redraw);
                return true;
            }
        return false;
    }
    if (word == "states") {
        int count = 0;
        if (!ParseNumber(value, count))
            return false;
        SetStateCount(count, redraw);
        return true;
    }
    return Text::SetAttribute(name, value, redraw);
}

// Leaves the base class's value alone; callers follow a change with Control::SetValue to keep the
// two in step.
bool Button::storeIndex(UINT newIndex)
{
    UINT old = index();
    state_ = (state_ & kLedLit) | (newIndex & 0xFF);
    return old != newIndex;
}

int Button::OnButtonDown(int button, UINT, CPoint point)
{
    // While the button is held, a further press is ignored, double clicks included.
    if (button != kLeftButton || hasCapture_)
        return 0;
    const int width = std::max(1, rect_.Width());
    const int height = std::max(1, rect_.Height());
    // The half that was hit, 0 or 1: at width 21 an offset of 10 gives 20 / 21 = 0 and 11 gives 22
    // / 21 = 1. The clamp covers points outside the rectangle.
    const UINT qx = static_cast<UINT>(std::clamp(2 * (point.x - rect_.left) / width, 0, 1));
    const UINT qy = static_cast<UINT>(std::clamp(2 * (point.y - rect_.top) / height, 0, 1));
    SetCapture();
    pressed_ = true;
    UINT number = modeNumber();
    UINT newIndex = 1;
    bool forced = false;
    switch (number) {
    case Toggle:
        newIndex = (index() + 1) % static_cast<UINT>(std::max(1, stateCount_));
        break;
    case ToggleLR:
        newIndex = qx;
        break;
    case ToggleUD:
        newIndex = qy;
        break;
    case RockerHor:
        newIndex = 2 * qx;
        break;
    case RockerVer:
        newIndex = 2 * qy;
        break;
    case Trigger:
        // A trigger keeps its index, so without the forced flag its press would notify nobody.
        newIndex = index();
        forced = true;
        if (GetFrameCount(face_) >= 2 * stateCount_)
            Invalidate(kRedraw);
        break;
    default:  // kick, and modes outside the table
        forced = true;
        break;
    }
    if (storeIndex(newIndex) || forced) {
        Control::SetValue(GetValue(), kRedraw);
        Invalidate(kRedraw);
        NotifyValue();
    }
    return 1;
}

int Button::OnButtonUp(int button, UINT, CPoint point)
{
    if (button != kLeftButton || !hasCapture_)
        return 0;
    // Cleared before the redraws below, since CurrentFrame picks the pressed picture by it.
    pressed_ = false;
    UINT number = modeNumber();
    UINT newIndex = index();
    switch (number) {
    case RockerHor:
    case RockerVer:
        newIndex = 1;
        break;
    case Toggle:
    case Trigger:
        if (GetFrameCount(face_) >= 2 * stateCount_)
            Invalidate(kRedraw);
        break;
    case ToggleLR:
    case ToggleUD:
        break;
    default:
        newIndex = 0;
        break;
    }
    if (storeIndex(newIndex)) {
        Control::SetValue(GetValue(), kRedraw);
        Invalidate(kRedraw);
        double reported = GetValue();
        // A kick released outside reports 2 instead of 0, while the stored value stays 0.
        // OnCaptureLost arrives here with (-1, -1), which counts as outside unless the button
        // covers that point.
        if (outsideRelease_ && HitTest(point) == nullptr)
            reported += 2;
        NotifyValueChange(reported);
    }
    ReleaseCapture();
    return 1;
}

void Button::ledFrames(int& rows, int& offset) const
{
    rows = face_ != nullptr ? face_->frameRows : 0;
    offset = 0;
    // Eight rows are four per LED state, the lit ones starting at row 4; with an odd count the LED
    // has no frames of its own.
    if ((mode_ & LedFlag) && rows % 2 == 0) {
        rows /= 2;
        offset = (state_ & kLedLit) ? rows : 0;
    }
}

// The result includes the LED offset. A two-state toggle at index 1, held down on an 8-row LED
// face, shows 2 * 1 + 1 = 3, or 7 when lit. A disabled kick uses the third frame when there is
// one.
int Button::CurrentFrame() const
{
    int rows = 0;
    int offset = 0;
    ledFrames(rows, offset);
    int frame = static_cast<int>(index());
    UINT number = modeNumber();
    if (number == Kick && !IsEnabled() && rows > 2)
        frame = 2;
    else if ((number == Toggle || number == Trigger) && rows >= 2 * stateCount_)
        frame = 2 * frame + (pressed_ ? 1 : 0);
    return frame + offset;
}

void Button::Draw(CDC* dc, CDC* memDC, const CRect&)
{
    if (face_ != nullptr) {
        CPoint origin = GetFrameOrigin(face_, CurrentFrame());
        // A smaller frame is centred and a larger one cut to the control: 20 pixels in a width of
        // 30 start 5 from the left.
        CRect dest = rect_;
        if (dest.Width() > frameSize_.cx)
            dest.left += (dest.Width() - frameSize_.cx) / 2;
        if (dest.Height() > frameSize_.cy)
            dest.top += (dest.Height() - frameSize_.cy) / 2;
        dest.right = dest.left + std::min(frameSize_.cx, rect_.Width());
        dest.bottom = dest.top + std::min(frameSize_.cy, rect_.Height());
        DrawBitmap(dc, memDC, face_, dest, origin);
        return;
    }
    CRect inner = rect_;
    if (border_) {
        if (border3d_) {
            if (index() == 0)
                dc->Draw3dRect(&rect_, shadow_, highlight_);
            else
                dc->Draw3dRect(&rect_, highlight_, shadow_);
        } else {
            CBrush brush(borderColor_);
            dc->FrameRect(&rect_, &brush);
        }
        inner.DeflateRect(1, 1);
    }
    if (!text_.empty()) {
        COLORREF oldText = dc->SetTextColor(textColor_);
        CRect textRect = textRect_;
        textRect.IntersectRect(textRect, inner);
        dc->DrawText(text_, &textRect, format_);
        dc->SetTextColor(oldText);
    }
}

// The constructor registers the button with the window, and the mode attribute can replace Kick
// afterwards.
Control* ButtonTypeReg::Create(Wnd* window, const CRect& rect, int id) const
{
    return new Button("", window, rect, id, Button::Kick);
}

}  // namespace Pane
