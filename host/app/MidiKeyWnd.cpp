/*
 * Shows a piano keyboard with controller wheels and turns mouse and computer-key input into short
 * MIDI messages for a notify window or the parent. Input passes through the hit tests to PressKey,
 * ReleaseKey or SetWheelValue, which update the state, send, and leave repainting to invalidation.
 * ShowMidiMessage feeds incoming messages into the same state without sending them on. The
 * rectangles made by layout serve both hit tests and drawing, so it runs after changes of size,
 * font, key range or wheel count. The class has to be registered before a keyboard is constructed,
 * because the constructor grants wheels only if the shared texture is loaded.
 */
#include "host/app/MidiKeyWnd.h"

#include "host/app/WindowResources.h"

#include "host/Pane/TwoPassScale.h"
#include "host/midi/KbdSettings.h"
#include "host/ui/Message.h"
#include "host/ui/Resources.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The largest 14-bit value, 127 * 128 + 127; wheel values are kept in this form and split into two
// 7-bit halves for sending.
constexpr int kMaxValue = 16383;
constexpr UINT_PTR kButtonTimer = 100;
constexpr UINT DLGC_WANTCHARS = 0x0080;

// Black-key kinds by note mod 12 (0 = white) and their edges, in black-key widths, from the
// boundary between the two white keys they sit on.
constexpr int kBlackKind[12] = {0, 1, 0, 3, 0, 0, 1, 0, 2, 0, 3, 0};
// C sharp and F sharp (kind 1) lie mostly left of the boundary, G sharp (2) is centred, D sharp
// and A sharp (3) lie mostly right. In each kind the two edges are one black-key width apart.
constexpr float kLeftEdge[4] = {0.f, -2.f / 3.f, -1.f / 2.f, -1.f / 3.f};
constexpr float kRightEdge[4] = {0.f, 1.f / 3.f, 1.f / 2.f, 2.f / 3.f};
// The zeros double as the test for a black key throughout the layout, hit tests and drawing.
constexpr char kLetter[12] = {'C', 0, 'D', 0, 'E', 'F', 0, 'G', 0, 'A', 0, 'B'};

// The two computer-keyboard rows of note keys by set-1 scan code.
constexpr uint8_t kRowScanCodes[2][17] = {
    {0x2C, 0x1F, 0x2D, 0x20, 0x2E, 0x2F, 0x22, 0x30, 0x23, 0x31, 0x24, 0x32, 0x33, 0x26, 0x34, 0x27, 0x35},
    {0x10, 0x03, 0x11, 0x04, 0x12, 0x13, 0x06, 0x14, 0x07, 0x15, 0x08, 0x16, 0x17, 0x0A, 0x18, 0x0B, 0x19},
};

// These codes come without the extended-key flag, so numeric-pad keys that share a code with a
// navigation key act the same.
enum ControlScan : UINT
{
    ScanLeftShift = 0x2A,
    ScanRightShift = 0x36,
    ScanUp = 0x48,
    ScanDown = 0x50,
    ScanRight = 0x4D,
    ScanLeft = 0x4B,
    ScanHome = 0x47,
    ScanEnd = 0x4F,
    ScanInsert = 0x52,
    ScanDelete = 0x53,
    ScanPageUp = 0x49,
    ScanPageDown = 0x51,
};

// The three kind tests are plain functions so that HandleKey can pass them as pointers to
// stepWheelsOfKind and returnWheelsOfKind.
bool isControllerKind(uint8_t kind)
{
    return kind <= 126;
}
bool isPitchBendKind(uint8_t kind)
{
    return kind == CMidiKeyWnd::kPitchBendWheel;
}
bool isVelocityKind(uint8_t kind)
{
    return kind == CMidiKeyWnd::kVelocityWheel;
}

// What all keyboards share: the wheel texture, the six arrow bitmaps and the cursor.
struct KeyboardResources
{
    std::unique_ptr<CBitmap> texture;
    std::unique_ptr<CBitmap> arrows[6];  // up normal, pressed, inactive; down likewise
    ResourceCursor cursor{"CURSOR_MIDIKEYB", 0, 0};
};

KeyboardResources& shared()
{
    static KeyboardResources resources;
    return resources;
}

void invertRect(CDC* dc, const CRect& rect)
{
    cairo_t* cr = dc->context();
    if (cr == nullptr || rect.IsRectEmpty())
        return;
    cairo_save(cr);
    // The difference from white is one minus the colour beneath, so white turns black and black
    // turns white whatever has been painted there.
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace

CMidiKeyWnd::CMidiKeyWnd()
{
    // 255 marks a free slot in both tables; notes end at 127, so it cannot be mistaken for one.
    std::memset(heldList_, 255, sizeof heldList_);
    std::memset(keyNotes_, 255, sizeof keyNotes_);
    for (int note = 0; note < 128; ++note) {
        keys_[note].note = static_cast<uint8_t>(note);
        keys_[note].letter = kLetter[note % 12];
    }
    // Without the texture the limit is 0 and SetWheelCount can then give no wheels. Loading it
    // later does not change a keyboard that already exists.
    wheelLimit_ = shared().texture ? kMaxWheels : 0;
}

CMidiKeyWnd::~CMidiKeyWnd()
{
    // The window goes while the members its handlers use are still alive.
    if (m_hWnd != 0)
        CWnd::DestroyWindow();
}

void CMidiKeyWnd::RegisterWndClass()
{
    KeyboardResources& resources = shared();
    registerWindowClass("MidiKeyb", [] { return new CMidiKeyWnd; });
    // Bitmaps already loaded are kept, so registering again does not reload them.
    if (!resources.texture)
        resources.texture = loadBitmapResource("VWHEEL");
    const char* arrowNames[6] = {"OBM_UPARROW", "OBM_UPARROWD", "OBM_UPARROWI",
                                 "OBM_DNARROW", "OBM_DNARROWD", "OBM_DNARROWI"};
    for (int i = 0; i < 6; ++i)
        if (!resources.arrows[i])
            resources.arrows[i] = loadBitmapResource(arrowNames[i]);
}

void CMidiKeyWnd::UnregisterWndClass()
{
    KeyboardResources& resources = shared();
    unregisterWindowClass("MidiKeyb");
    for (auto& arrow : resources.arrows)
        arrow.reset();
    // Keyboards that outlive this draw neither textured wells nor arrows, since the drawing code
    // skips null bitmaps.
    resources.texture.reset();
    resources.cursor.release();
}

BOOL CMidiKeyWnd::Create(DWORD style, const CRect& rect, CWnd* parent, UINT id)
{
    return CWnd::Create("", style, rect, parent, id);
}

void CMidiKeyWnd::SendMidi(UINT message, DWORD data)
{
    // A window set for notifications takes precedence over the parent; with neither, the message
    // is dropped. The pointer is used on each send, so that window object has to outlive its
    // registration here.
    CWnd* target = notifyWnd_ != nullptr ? notifyWnd_ : GetParent();
    if (target != nullptr)
        ::SendMessage(target->m_hWnd, message, static_cast<WPARAM>(notifyValue_), static_cast<LPARAM>(data));
}

void CMidiKeyWnd::sendShort(int status, int data1, int data2)
{
    // Status goes in the low byte, then the two data bytes. Note 60 at velocity 100 on channel 0
    // becomes 0x643C90. Masking to 7 bits also lets callers pass a longer number when they want
    // just its low part.
    SendMidi(notifyMessage_, static_cast<DWORD>((status & 0xFF) | (data1 & 127) << 8 | (data2 & 127) << 16));
}

// Creation, size and font.

int CMidiKeyWnd::OnCreate()
{
    // Measured before the layout below, which sizes wheel labels and buttons from it.
    textHeight_ = fontTextHeight(GetFont());
    // Sets the default colours through the setter because the middle tone and the highlight
    // strength are derived there.
    SetColors(RGB(0, 0, 0), RGB(255, 255, 255));
    CRect client;
    GetClientRect(&client);
    width_ = client.Width();
    height_ = client.Height();
    layout();
    shared().cursor.attachTo(container_);
    return 0;
}

void CMidiKeyWnd::OnSize(UINT type, int cx, int cy)
{
    // Other size types, such as minimized, leave the last layout in place.
    if (type != SIZE_RESTORED && type != SIZE_MAXIMIZED)
        return;
    width_ = cx;
    height_ = cy;
    layout();
    Invalidate();
}

void CMidiKeyWnd::applyFont()
{
    textHeight_ = fontTextHeight(GetFont());
    layout();
}

// Settings.

void CMidiKeyWnd::SetKeyRange(int count, int first)
{
    first = std::clamp(first, 0, 127);
    // The count is cut to the keys that remain above the first one: 200 keys from note 100 become
    // 28.
    count = std::clamp(count, 0, 128 - first);
    // At least two keys, which always include a white one: the layout divides by the white keys
    // and the shading by half the key count.
    if (count < 2) {
        count = 2;
        // The first key may be at most 126, so the second one is still a valid note.
        first = std::min(first, 126);
    }
    keyCount_ = static_cast<uint8_t>(count);
    firstKey_ = static_cast<uint8_t>(first);
    layout();
    Invalidate();
}

void CMidiKeyWnd::SetVelocity(int velocity)
{
    velocity_ = static_cast<uint8_t>(std::clamp(velocity, 0, 127));
    // Velocity wheels follow, holding velocity * 128: 100 gives 12800, and SendWheel divides that
    // back to 100. No MIDI message results, as a velocity wheel just updates the field.
    for (int i = 0; i < wheelCount_; ++i)
        if (wheels_[i].state.kind == kVelocityWheel)
            SetWheelValue(i, velocity_ * 128, true);
}

void CMidiKeyWnd::SetColors(COLORREF black, COLORREF white)
{
    black_ = black & 0xFFFFFF;
    white_ = white & 0xFFFFFF;
    mid_ = RGB((GetRValue(black_) + GetRValue(white_)) / 2, (GetGValue(black_) + GetGValue(white_)) / 2,
               (GetBValue(black_) + GetBValue(white_)) / 2);
    // The highlight adds this amount to the black-key colour, so it is limited by the room left
    // below 255 in the brightest channel. Pure black gets 96; a channel at 200 leaves 55, reduced
    // to 41.
    shade_ = std::min({96, 255 - GetRValue(black_), 255 - GetGValue(black_), 255 - GetBValue(black_)});
    if (shade_ < 96)
        shade_ = shade_ * 3 / 4;
    // Does nothing without a window, so colours can be set before creation.
    invalidateKeysArea();
}

void CMidiKeyWnd::SetWheelBackground(COLORREF color)
{
    if (color == wheelBackground_)
        return;
    wheelBackground_ = color;
    Invalidate();
}

void CMidiKeyWnd::SetChannel(int channel)
{
    // The channel is combined into the low four bits of status bytes and must not spill into the
    // upper ones.
    channel_ = static_cast<uint8_t>(std::clamp(channel, 0, 15));
}

void CMidiKeyWnd::SetPolyphony(BOOL polyphonic, int monoMode)
{
    polyphonic_ = polyphonic != 0;
    monoMode_ = static_cast<uint8_t>(monoMode >= 0 && monoMode <= 3 ? monoMode : 0);
}

void CMidiKeyWnd::SetRowBaseNote(int row, int note)
{
    // The mask confines the index to the two rows; row 0 is the lower one.
    rowBase_[row & 1] = static_cast<uint8_t>(note);
    invalidateBars();
}

void CMidiKeyWnd::SetWheelHeight(int percent)
{
    wheelHeight_ = static_cast<uint8_t>(std::clamp(percent, 1, 100));
    layout();
    Invalidate();
}

void CMidiKeyWnd::SetWheelCount(int count)
{
    // The limit fixed at construction caps the count, so it may stay below what was asked for.
    wheelCount_ = static_cast<uint8_t>(std::clamp(count, 0, static_cast<int>(wheelLimit_)));
    struct Default
    {
        uint8_t kind;
        const char* label;
        DWORD flags;
    };
    // All slots go back to these defaults, including those past the count. Layout, text, type and
    // position therefore have to be set after the count, as ApplySettings does. By default the
    // pitch wheel springs back to the centre and the other two stay where they are left.
    const Default defaults[kMaxWheels] = {
        {kPitchBendWheel, "P", WheelLabel | WheelUpward | WheelReturnCentre},
        {1, "M", WheelLabel | WheelUpward},
        {kVelocityWheel, "V", WheelLabel | WheelUpward}};
    // The values are stored directly, so resetting the wheels sends nothing. 8192 is the centre of
    // the 14-bit range.
    const int16_t values[kMaxWheels] = {8192, 0, static_cast<int16_t>(velocity_ * 128)};
    for (int i = 0; i < kMaxWheels; ++i) {
        Wheel& wheel = wheels_[i];
        wheel.state = WheelState{};
        wheel.state.kind = defaults[i].kind;
        wheel.state.label = defaults[i].label;
        wheel.state.flags = defaults[i].flags;
        wheel.state.value = values[i];
        wheel.pressedButton = -1;
    }
    layout();
    Invalidate();
}

void CMidiKeyWnd::SetWheelLayout(int wheel, DWORD flags)
{
    if (wheel < 0 || wheel >= wheelCount_)
        return;
    // The flags replace the old ones as a whole. They decide on frame, label and buttons, which
    // take space from the well, so the wheel is laid out again.
    wheels_[wheel].state.flags = flags;
    layoutWheel(wheel);
    InvalidateRect(&wheels_[wheel].state.whole);
}

void CMidiKeyWnd::SetWheelText(int wheel, const std::string& text)
{
    if (wheel < 0 || wheel >= wheelCount_)
        return;
    wheels_[wheel].state.label = text.substr(0, 80);
    InvalidateRect(&wheels_[wheel].state.whole);
}

void CMidiKeyWnd::SetWheelType(int wheel, int kind, int lsbController)
{
    if (wheel < 0 || wheel >= wheelCount_)
        return;
    WheelState& state = wheels_[wheel].state;
    // A kind that does not fit in a byte turns into the no-wheel kind rather than being cut to
    // some other one.
    state.kind = static_cast<uint8_t>(kind >= 0 && kind <= 255 ? kind : kNoWheel);
    // 255 means no second controller; SendWheel then sends just the upper 7 bits.
    state.lsbController =
        static_cast<uint8_t>(lsbController >= 0 && lsbController < 128 ? lsbController : 255);
    // A wheel that becomes a velocity wheel takes over the current velocity instead of imposing
    // its own value.
    if (state.kind == kVelocityWheel)
        SetWheelValue(wheel, velocity_ * 128, true);
}

void CMidiKeyWnd::SetWheelValues(int wheel, int parameterNumber, BOOL dataEntryLsb)
{
    if (wheel < 0 || wheel >= wheelCount_)
        return;
    // A number whose upper byte is 0xFF stands for no parameter; SendWheel and ShowMidiMessage
    // both pass over such a wheel.
    wheels_[wheel].state.parameterNumber = static_cast<uint16_t>(parameterNumber);
    wheels_[wheel].state.dataEntryLsb = dataEntryLsb != 0;
}

void CMidiKeyWnd::SetWheelPosition(int wheel, int value, BOOL)
{
    if (wheel < 0 || wheel >= wheelCount_)
        return;
    // The raw value is stored first, so a value outside the range differs from its clamped form
    // and that one is sent.
    const int16_t old = wheels_[wheel].state.value;
    wheels_[wheel].state.value = static_cast<int16_t>(value);
    // A value inside the range now equals the stored one, so this call returns at once and sends
    // nothing; that is why the well is invalidated separately below. A value of 20000 is clamped
    // to 16383, differs, and is sent.
    SetWheelValue(wheel, value, true);
    if (wheels_[wheel].state.value != old)
        invalidateWell(wheel);
}

// Clamps, stores, optionally sends and repaints. The wheel index is not checked here, so callers
// have to pass one below the wheel count.
void CMidiKeyWnd::SetWheelValue(int wheel, int value, bool send)
{
    value = std::clamp(value, 0, kMaxValue);
    WheelState& state = wheels_[wheel].state;
    // An unchanged value produces no message, which keeps small mouse moves that map to the same
    // value quiet.
    if (state.value == value)
        return;
    // Stored before sending, because SendWheel reads the value from the state.
    state.value = static_cast<int16_t>(value);
    if (send)
        SendWheel(wheel);
    invalidateWell(wheel);
}

void CMidiKeyWnd::SendWheel(int wheel)
{
    const WheelState& state = wheels_[wheel].state;
    // 8192 splits into 64 and 0, and 16383 into 127 and 127.
    const int msb = (state.value >> 7) & 127;
    const int lsb = state.value & 127;
    const int controller = 0xB0 | channel_;
    if (state.kind == kPitchBendWheel) {
        // Pitch bend carries the low 7 bits in its first data byte, the reverse of the controller
        // pairs below.
        sendShort(0xE0 | channel_, lsb, msb);
    } else if (state.kind == kVelocityWheel) {
        // Sends nothing; the new velocity takes effect with notes played from the computer
        // keyboard or handed over in mono mode.
        velocity_ = static_cast<uint8_t>(std::min(127, state.value / 128));
    } else if (state.kind == kNrpnWheel || state.kind == kRpnWheel) {
        if ((state.parameterNumber >> 8) == 0xFF)
            return;
        // The parameter is selected first, upper half and then lower half, because the data entry
        // messages that follow act on the selected parameter. Parameter 136 goes out as 1 and 8.
        sendShort(controller, state.kind, state.parameterNumber >> 7);
        sendShort(controller, state.kind - 1, state.parameterNumber);
        sendShort(controller, 6, msb);
        if (state.dataEntryLsb)
            sendShort(controller, 38, lsb);
    } else if (state.kind < 128) {
        // The kind itself is the controller number here; the low half follows when a second
        // controller is set.
        sendShort(controller, state.kind, msb);
        if (state.lsbController != 255)
            sendShort(controller, state.lsbController, lsb);
    }
}

// Layout.

void CMidiKeyWnd::layout()
{
    // Keeps 8 pixels at the bottom for the two bars of 4 pixels that show the computer-keyboard
    // rows, if the window is high enough.
    const int strip = (GetStyle() & kOctaveIndicatorStyle) && height_ > 15 ? 8 : 0;
    blackLength_ = (height_ - strip) * 62 / 100;
    // A wheel takes a twentieth of the window width, and the keys start right of the last one.
    const int column = width_ / 20;
    for (int i = 0; i < wheelCount_; ++i) {
        wheels_[i].state.whole = {i * column, 0, (i + 1) * column, height_};
        layoutWheel(i);
    }
    const int x0 = column * wheelCount_;
    const int last = lastShownKey();
    int whites = 0;
    for (int note = firstKey_; note <= last; ++note)
        whites += keys_[note].letter != 0;
    whiteCount_ = static_cast<uint8_t>(whites);
    // The width of a white key. If the last key is black, part of it reaches past the last white
    // one and is added to the divisor. For C and C sharp over 110 pixels that is 110 / (1 + 2/9) =
    // 90; black keys are then 60 wide and the right edge falls at 90 + 20 = 110.
    const float w =
        static_cast<float>(width_ - x0) / (whites + 2.f / 3.f * kRightEdge[kBlackKind[last % 12]]);
    const float a = 2.f / 3.f * w;
    float x = static_cast<float>(x0);
    // x is the left edge of the next white key, which is also the boundary a black key sits on, so
    // it advances for white keys only.
    for (int note = firstKey_; note <= last; ++note) {
        Key& key = keys_[note];
        if (key.letter != 0) {
            key.upper = {static_cast<int>(x), 1, static_cast<int>(x + w), blackLength_};
            // The upper part of a white key ends where its black neighbours begin. The same
            // expressions give the black key's edges, so the rectangles meet without overlapping.
            if (note > firstKey_ && keys_[note - 1].letter == 0)
                key.upper.left = static_cast<int>(x + a * kRightEdge[kBlackKind[(note - 1) % 12]]);
            if (note < last && keys_[note + 1].letter == 0)
                key.upper.right = static_cast<int>(x + w + a * kLeftEdge[kBlackKind[(note + 1) % 12]]);
            key.lower = {static_cast<int>(x), blackLength_, static_cast<int>(x + w), height_ - strip};
            key.highlight = {};
            x += w;
        } else {
            const int kind = kBlackKind[note % 12];
            key.upper = {static_cast<int>(x + a * kLeftEdge[kind]), 0,
                         static_cast<int>(x + a * kRightEdge[kind]), blackLength_};
            key.lower = {};
            // The highlight is inset by a sixth of the key width; on keys less than 6 pixels wide
            // the inset would be 0, and the highlight is left empty.
            const int s = static_cast<int>(a / 6);
            key.highlight = s >= 1 ? CRect(key.upper.left + s, blackLength_ / 9, key.upper.right - s,
                                           blackLength_ - blackLength_ / 10)
                                   : CRect();
        }
        key.outline = UnionRects(key.upper, key.lower);
        // The flag has PaintArea redraw the key even if the area being painted does not touch it.
        key.dirty = true;
    }
}

// Takes frame, height margin, bar strip, label and buttons off the wheel's area in turn; the well
// gets what is left, trimmed to the texture's proportions. The order matters, as each step works
// on the remainder of the one before.
void CMidiKeyWnd::layoutWheel(int index)
{
    WheelState& state = wheels_[index].state;
    CRect area = state.whole;
    if (state.flags & WheelSunken)
        area.DeflateRect(1, 1);
    if (wheelHeight_ < 100) {
        const int h = area.Height();
        // The unused height is split evenly above and below: at 98 percent of 100 pixels, one
        // pixel goes on either side.
        const int cut = (h - h * wheelHeight_ / 100) / 2;
        area.top += cut;
        area.bottom -= cut;
    }
    if ((GetStyle() & kOctaveIndicatorStyle) && area.Height() > 15)
        area.bottom -= 10;
    state.labelRect = {};
    if (state.flags & WheelLabel) {
        state.labelRect = {area.left, area.top, area.right, area.top + textHeight_ + 1};
        area.top = state.labelRect.bottom;
    }
    state.buttons[0] = state.buttons[1] = {};
    if (state.flags & WheelButtons) {
        // Buttons are squares as high as the text, made smaller if the wheel is narrower than
        // that.
        const int b = std::max(0, std::min(textHeight_, area.Width()));
        // Two buttons go side by side only where both fit; otherwise they are stacked. The flag
        // that sets them apart overrides this.
        const bool sideBySide = (state.flags & WheelButtonsSideBySide) && area.Width() >= 2 * b &&
                                !(state.flags & WheelButtonsApart);
        const int centre = (area.left + area.right) / 2;
        // A centred square at height 0, which the helper below moves to its place.
        const CRect single(centre - b / 2, 0, centre - b / 2 + b, b);
        auto at = [](CRect rect, int x, int y) {
            rect.OffsetRect(x, y);
            return rect;
        };
        if (state.flags & WheelButtonsAbove) {
            if (sideBySide) {
                state.buttons[0] = {centre - b, area.top, centre, area.top + b};
                state.buttons[1] = {centre, area.top, centre + b, area.top + b};
                area.top += b;
            } else {
                state.buttons[0] = at(single, 0, area.top);
                state.buttons[1] = at(single, 0, area.top + b);
                area.top += 2 * b;
            }
        } else if (state.flags & WheelButtonsApart) {
            // One button above the well and one below it, so the space is taken from both ends.
            state.buttons[0] = at(single, 0, area.top);
            state.buttons[1] = at(single, 0, area.bottom - b);
            area.top += b;
            area.bottom -= b;
        } else if (sideBySide) {
            state.buttons[0] = {centre - b, area.bottom - b, centre, area.bottom};
            state.buttons[1] = {centre, area.bottom - b, centre + b, area.bottom};
            area.bottom -= b;
        } else {
            state.buttons[0] = at(single, 0, area.bottom - 2 * b);
            state.buttons[1] = at(single, 0, area.bottom - b);
            area.bottom -= 2 * b;
        }
    }
    // The well takes the texture's shape (half of its height shows).
    CBitmap* texture = shared().texture.get();
    // Without a texture the well is shaped as if one of 21 by 200 were loaded.
    const CSize size = texture ? texture->GetSize() : CSize(21, 200);
    const int aw = area.Width(), ah = area.Height();
    if (size.cx > 0 && size.cy > 0 && aw > 0 && ah > 0) {
        // The height that suits the full width, and next to it the width that suits the full
        // height. An area of 42 by 150 with a 21 by 200 texture gives 200 and 31: the height is
        // kept and the width cut to 31.
        const int fh = aw * size.cy / (2 * size.cx);
        const int fw = ah * 2 * size.cx / size.cy;
        if (fh < ah) {
            // A well that would come out under 6 pixels is given 7 when the area has room for it;
            // the width is treated likewise below.
            const int h = fh < 6 && ah > 6 ? 7 : fh;
            area.top += (ah - h) / 2;
            area.bottom = area.top + h;
        }
        if (fw < aw) {
            const int w = fw < 6 && aw > 6 ? 7 : fw;
            area.left += (aw - w) / 2;
            area.right = area.left + w;
        }
    }
    state.well = area;
}

// Hit tests.

int CMidiKeyWnd::KeyFromPoint(CPoint point) const
{
    const int count = keyCount_;
    int i = 0;
    // Left edges rise with the note, so strides of three keys find the neighbourhood quickly. The
    // exact test then covers at most five keys around it, bounded because the last stride may
    // overshoot.
    while (i < count && keys_[firstKey_ + i].upper.left < point.x)
        i += 3;
    for (int k = std::max(0, i - 4); k <= std::min(count - 1, i); ++k) {
        const Key& key = keys_[firstKey_ + k];
        // Black keys have no lower part, so for them the upper rectangle decides alone.
        if (key.upper.PtInRect(point) || (key.letter != 0 && key.lower.PtInRect(point)))
            return firstKey_ + k;
    }
    return -1;
}

int CMidiKeyWnd::VelocityFromPoint(int note, CPoint point) const
{
    const Key& key = keys_[note & 127];
    const int top = key.upper.top;
    const int bottom = key.letter != 0 ? key.lower.bottom : blackLength_;
    const int h = bottom - top;
    // A key without height, as before the first useful layout, counts as struck at full velocity.
    if (h <= 0)
        return 127;
    // Velocity grows towards the front edge. On a black key 62 pixels long, y 30 gives 31 * 127 /
    // 62 = 63, and the last row gives 127; points further down are held at that.
    const int v = std::min(point.y - top + 1, h) * 127 / h;
    // Zero is raised to 1, because a note-on with velocity 0 means note-off in MIDI.
    return v <= 0 || v > 127 ? 1 : v;
}

bool CMidiKeyWnd::barRect(int row, CRect* rect) const
{
    const int last = lastShownKey();
    const int base = rowBase_[row];
    // A row has 17 keys, so its bar runs from the base note to 16 above it.
    const int top = base + 16;
    // A row wholly outside the shown keys has no bar, and the rectangle is left untouched; callers
    // must check the result first.
    if (base > last || top < firstKey_)
        return false;
    // White keys are measured by their lower part, which has their full width, while the upper
    // part may be narrowed by black keys.
    auto leftOf = [&](int note) {
        return keys_[note].letter != 0 ? keys_[note].lower.left : keys_[note].upper.left;
    };
    auto rightOf = [&](int note) {
        return keys_[note].letter != 0 ? keys_[note].lower.right : keys_[note].upper.right;
    };
    // A bar that sticks out on either side is cut off at the first or last shown key.
    const int left = base < firstKey_ ? keys_[firstKey_].upper.left : leftOf(base);
    const int right = top > last ? keys_[last].upper.right : rightOf(top);
    *rect =
        row == 0 ? CRect(left, height_ - 4, right, height_) : CRect(left, height_ - 8, right, height_ - 4);
    return true;
}

void CMidiKeyWnd::dragBar(int row, int x)
{
    const int last = lastShownKey();
    // Positions past either end count as the end key, so a drag beyond the keyboard still moves
    // the bar.
    x = std::clamp(x, keys_[firstKey_].upper.left, keys_[last].upper.left);
    int k = firstKey_;
    for (int note = firstKey_; note <= last; ++note)
        if (keys_[note].upper.left <= x)
            k = note;
    // The bar stays until the pointer leaves its 17 keys, then jumps to a base that is a multiple
    // of 12. Key 60 gives 12 * (59 / 12) = 48, whose bar covers 48 to 64 and so contains the key.
    if (k < rowBase_[row] || k > rowBase_[row] + 16) {
        rowBase_[row] = static_cast<uint8_t>(12 * ((k - 1) / 12));
        invalidateBars();
    }
}

int CMidiKeyWnd::wheelValueFromPoint(int wheel, CPoint point) const
{
    const WheelState& state = wheels_[wheel].state;
    const int h = state.well.Height();
    if (h <= 0)
        return state.value;
    const int p = std::clamp(point.y - state.well.top, 0, h);
    // Halfway down a well of 100 pixels is 8192. The very bottom would give 16384, one more than
    // the largest value, hence the cap. Upward wheels count from the other end, where the same
    // point gives 8191.
    const int v = std::min(kMaxValue, 16384 * p / h);
    return (state.flags & WheelUpward) ? kMaxValue - v : v;
}

void CMidiKeyWnd::stepWheel(int wheel, int button)
{
    const WheelState& state = wheels_[wheel].state;
    // Button 0 is the upper or left one. It raises an upward wheel and lowers the others, by 128,
    // which is one step of the upper 7 bits.
    const bool adds = (state.flags & WheelUpward) ? button == 0 : button == 1;
    SetWheelValue(wheel, state.value + (adds ? 128 : -128), true);
}

int CMidiKeyWnd::returnValue(int wheel) const
{
    // The return rule is a field of several bits and has to be compared as a whole. The centre
    // comes to 8192, and -1 tells callers that the wheel stays where it is.
    switch (wheels_[wheel].state.flags & WheelReturnMask) {
    case WheelReturnCentre:
        return (0 + kMaxValue + 1) / 2;
    case WheelReturnMaximum:
        return kMaxValue;
    case WheelReturnMinimum:
        return 0;
    default:
        return -1;
    }
}

void CMidiKeyWnd::stepWheelsOfKind(bool (*matches)(uint8_t), int divisions, int direction)
{
    // All wheels of the kind move together, by 16383 / 17 = 963 for controllers and 16383 / 26 =
    // 630 for pitch bend; SetWheelValue stops them at the ends.
    for (int i = 0; i < wheelCount_; ++i)
        if (matches(wheels_[i].state.kind))
            SetWheelValue(i, wheels_[i].state.value + direction * (kMaxValue / divisions), true);
}

void CMidiKeyWnd::returnWheelsOfKind(bool (*matches)(uint8_t))
{
    // Wheels without a return rule keep their position when the key is let go.
    for (int i = 0; i < wheelCount_; ++i)
        if (matches(wheels_[i].state.kind) && returnValue(i) >= 0)
            SetWheelValue(i, returnValue(i), true);
}

// Keys.

void CMidiKeyWnd::PressKey(int note, int velocity)
{
    if (note < 0 || note > 127)
        return;
    velocity = std::clamp(velocity, 1, 127);
    // A different key starts a new pressure measurement from its own striking velocity.
    if (note != lastKey_) {
        pressStart_ = static_cast<uint8_t>(velocity);
        pressureActive_ = false;
        lastKey_ = static_cast<uint8_t>(note);
    }
    // Pressure is the rise above the lowest velocity since the press. A key struck at 40 and
    // dragged to 70 has pressure 30; dragged back to 30, it makes 30 the new reference and has
    // pressure 0.
    int d = velocity - pressStart_;
    if (d < 0) {
        pressStart_ = static_cast<uint8_t>(velocity);
        d = 0;
    } else if (d > 0) {
        pressureActive_ = true;
    }
    Key& key = keys_[note];
    // A key not yet held gets a note-on; for one already held the call can only report pressure,
    // so repeating it does not strike the note again.
    if (key.held == 0)
        sendShort(0x90 | channel_, note, velocity);
    else if (sendAftertouch_ && pressureActive_)
        sendShort(0xA0 | channel_, note, d);
    // The nonzero velocity doubles as the mark that the key is down.
    key.held = static_cast<uint8_t>(velocity);
    if (sendChannelPressure_ && pressureActive_)
        sendShort(0xD0 | channel_, d, 0);
    // Cleared after the messages, so falling back to zero is reported once and then stays quiet
    // until the pressure rises again.
    if (d == 0)
        pressureActive_ = false;
}

void CMidiKeyWnd::ReleaseKey(int note)
{
    // A key that is not down sends nothing, so a second release of the same key is harmless to the
    // receiver. The release velocity is always 64.
    if (note < 0 || note > 127 || keys_[note].held == 0)
        return;
    keys_[note].held = 0;
    sendShort(0x80 | channel_, note, 64);
}

void CMidiKeyWnd::pushMono(int note)
{
    if (polyphonic_)
        return;
    // The list keeps held notes in the order they were pressed. The note is removed and then
    // appended, so it occurs once and stands last; the tail left over by std::remove is reset to
    // 255.
    uint8_t* end = std::remove(heldList_, heldList_ + 128, static_cast<uint8_t>(note));
    std::fill(end, heldList_ + 128, 255);
    uint8_t* terminator = std::find(heldList_, heldList_ + 128, 255);
    if (terminator != heldList_ + 128)
        *terminator = static_cast<uint8_t>(note);
    // Just one note may sound in mono mode, so the others are released here, before the caller
    // presses the new one. They stay in the list for handOverMono to return to.
    for (int other = 0; other < 128; ++other)
        if (other != note && keys_[other].held != 0) {
            ReleaseKey(other);
            invalidateKey(other);
        }
}

// Takes the note off the list and sounds one of those still held. Callers release the old note
// afterwards, so the new one starts before the old one stops.
void CMidiKeyWnd::handOverMono(int note)
{
    if (polyphonic_)
        return;
    uint8_t* end = std::remove(heldList_, heldList_ + 128, static_cast<uint8_t>(note));
    std::fill(end, heldList_ + 128, 255);
    const int count = static_cast<int>(std::find(heldList_, heldList_ + 128, 255) - heldList_);
    // With no other note held, or with rule 0, the release is followed by silence.
    if (count == 0 || monoMode_ == 0)
        return;
    // The newest held note is the default. With 60 and 64 still held in that order this picks 64;
    // rule 1 would pick 60, and rule 2 the highest, again 64.
    int picked = heldList_[count - 1];
    if (monoMode_ == 1)
        picked = *std::min_element(heldList_, heldList_ + count);
    else if (monoMode_ == 2)
        picked = *std::max_element(heldList_, heldList_ + count);
    PressKey(picked, velocity_);
    invalidateKey(picked);
}

// Plays a note, or operates shift, rows or wheels, for a scan code; the result says whether the
// key was used, and an unused one goes on to the window.
bool CMidiKeyWnd::HandleKey(UINT scanCode, bool down)
{
    for (int row = 0; row < 2; ++row)
        for (int offset = 0; offset < 17; ++offset) {
            if (kRowScanCodes[row][offset] != scanCode)
                continue;
            uint8_t& playing = keyNotes_[row][offset];
            if (down) {
                uint8_t note = static_cast<uint8_t>(rowBase_[row] + offset);
                // State 1 is no Shift. The left key lowers the row by two octaves and the right
                // key raises it by two.
                if (shiftState_ == 0)
                    note = static_cast<uint8_t>(note - 24);
                else if (shiftState_ == 2)
                    note = static_cast<uint8_t>(note + 24);
                // Shifting below 0 wraps in the byte, as 10 - 24 gives 242, so this test rejects
                // both ends. The held test also swallows the repeated key-downs of a key kept
                // pressed.
                if (note > 127 || keys_[note].held != 0)
                    return true;
                playing = note;
                pushMono(note);
                PressKey(note, velocity_);
                invalidateKey(note);
            } else if (playing != 255) {
                // The note the key started, even when Shift or the row changed meanwhile.
                const int note = playing;
                playing = 255;
                // The hand-over comes first so that in mono mode the next note overlaps the one
                // being released.
                handOverMono(note);
                ReleaseKey(note);
                invalidateKey(note);
            }
            return true;
        }
    switch (scanCode) {
    case ScanLeftShift:
        shiftState_ = down ? 0 : 1;
        return true;
    case ScanRightShift:
        shiftState_ = down ? 2 : 1;
        return true;
    case ScanUp:
    case ScanDown:
    case ScanRight:
    case ScanLeft:
        if (down) {
            // Up and down move the lower row, right and left the upper one, by an octave at a
            // time.
            uint8_t& base = rowBase_[scanCode == ScanUp || scanCode == ScanDown ? 0 : 1];
            if ((scanCode == ScanUp || scanCode == ScanRight) && base < 120)
                base = static_cast<uint8_t>(base + 12);
            else if ((scanCode == ScanDown || scanCode == ScanLeft) && base >= 12)
                base = static_cast<uint8_t>(base - 12);
            invalidateBars();
        }
        return true;
    case ScanHome:
    case ScanEnd:
        // Wheels move while the key repeats and go back on release if they have a return rule;
        // pitch bend below works the same way.
        if (down)
            stepWheelsOfKind(isControllerKind, 17, scanCode == ScanHome ? 1 : -1);
        else
            returnWheelsOfKind(isControllerKind);
        return true;
    case ScanInsert:
    case ScanDelete:
        if (down)
            stepWheelsOfKind(isPitchBendKind, 26, scanCode == ScanInsert ? 1 : -1);
        else
            returnWheelsOfKind(isPitchBendKind);
        return true;
    case ScanPageUp:
    case ScanPageDown:
        // Velocity has no return on release, so it stays where the keys left it.
        if (down)
            stepWheelsOfKind(isVelocityKind, 128, scanCode == ScanPageUp ? 1 : -1);
        return true;
    default:
        return false;
    }
}

bool CMidiKeyWnd::PreTranslateMessage(UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_KEYDOWN && message != WM_KEYUP)
        return false;
    // Bits 16 to 23 of lParam hold the scan code, which stands for a key's position and does not
    // depend on the keyboard language.
    return HandleKey(static_cast<UINT>((lParam >> 16) & 0xFF), message == WM_KEYDOWN);
}

LRESULT CMidiKeyWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS;
    case WM_KEYDOWN:
    case WM_KEYUP:
        // Keys the keyboard does not play go on to the parent unchanged.
        if (GetParent() != nullptr)
            GetParent()->PostMessage(message, wParam, lParam);
        return 0;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

// Mouse.

void CMidiKeyWnd::onButtonDown(bool right, CPoint point)
{
    // Focus is needed for the computer keys to play notes.
    if (!focus_)
        SetFocus();
    if (!captured_) {
        SetCapture();
        captured_ = true;
    }
    const int note = KeyFromPoint(point);
    if (note >= 0) {
        mouseOnKeys_ = true;
        // The right button works as a toggle: the first press leaves the key down, because
        // onButtonUp does not release it for that button, and another right press lets it go.
        if (right && keys_[note].held != 0) {
            ReleaseKey(note);
        } else {
            // The other mono notes are released before the new one sounds.
            pushMono(note);
            PressKey(note, VelocityFromPoint(note, point));
        }
        invalidateKey(note);
        return;
    }
    if (GetStyle() & kOctaveIndicatorStyle)
        for (int row = 0; row < 2; ++row) {
            CRect bar;
            if (barRect(row, &bar) && bar.PtInRect(point)) {
                draggedBar_ = static_cast<uint8_t>(row);
                invalidateBars();
                return;
            }
        }
    // The wheels all lie left of the first key, so a point further right cannot hit one.
    if (point.x >= keys_[firstKey_].upper.left)
        return;
    for (int i = 0; i < wheelCount_; ++i) {
        Wheel& wheel = wheels_[i];
        if (wheel.state.well.PtInRect(point)) {
            activeWheel_ = static_cast<uint8_t>(i);
            // The wheel jumps to the point pressed and then follows the pointer in OnMouseMove.
            SetWheelValue(i, wheelValueFromPoint(i, point), true);
            return;
        }
        if (!(wheel.state.flags & WheelButtons))
            continue;
        for (int j = 0; j < 2; ++j)
            if (wheel.state.buttons[j].PtInRect(point)) {
                activeWheel_ = static_cast<uint8_t>(i);
                wheel.pressedButton = j;
                // Steps once immediately; the timer repeats after 200 ms and then at 50 ms
                // intervals.
                stepWheel(i, j);
                SetTimer(kButtonTimer, 200);
                InvalidateRect(&wheel.state.buttons[j]);
                return;
            }
    }
}

void CMidiKeyWnd::OnMouseMove(UINT, CPoint point)
{
    // Only a drag that began in the window moves anything.
    if (!captured_)
        return;
    if (draggedBar_ != 255) {
        dragBar(draggedBar_, point.x);
        return;
    }
    if (activeWheel_ != 255) {
        // While an arrow button is pressed, pointer movement does not drag the wheel.
        if (wheels_[activeWheel_].pressedButton < 0)
            SetWheelValue(activeWheel_, wheelValueFromPoint(activeWheel_, point), true);
        return;
    }
    if (!mouseOnKeys_)
        return;
    const int note = KeyFromPoint(point);
    // Sliding off the keys leaves the last note sounding until the button is released or another
    // key is reached.
    if (note < 0)
        return;
    // Sliding onto another key releases the one before and strikes the new one; on the same key
    // PressKey turns the movement into pressure.
    if (note != lastKey_) {
        if (lastKey_ != 255) {
            const int previous = lastKey_;
            ReleaseKey(previous);
            invalidateKey(previous);
        }
        pushMono(note);
    }
    PressKey(note, VelocityFromPoint(note, point));
    invalidateKey(note);
}

void CMidiKeyWnd::onButtonUp(bool right, CPoint point)
{
    if (captured_) {
        ReleaseCapture();
        captured_ = false;
    }
    if (draggedBar_ != 255) {
        draggedBar_ = 255;
        invalidateBars();
        return;
    }
    if (activeWheel_ != 255) {
        const int i = activeWheel_;
        // Cleared before the work below, so a late timer tick finds no active wheel.
        activeWheel_ = 255;
        Wheel& wheel = wheels_[i];
        if (wheel.pressedButton >= 0) {
            KillTimer(kButtonTimer);
            const int button = wheel.pressedButton;
            wheel.pressedButton = -1;
            InvalidateRect(&wheel.state.buttons[button]);
        } else {
            // A wheel with a return rule springs back; another takes the value at the point of
            // release.
            const int target = returnValue(i);
            SetWheelValue(i, target >= 0 ? target : wheelValueFromPoint(i, point), true);
        }
        return;
    }
    if (!mouseOnKeys_)
        return;
    mouseOnKeys_ = false;
    // If the button is released off the keys, the last key played is the one to end.
    int note = KeyFromPoint(point);
    if (note < 0)
        note = lastKey_ != 255 ? lastKey_ : -1;
    // Forgetting the key makes the next press of the same one start a new pressure measurement.
    lastKey_ = 255;
    if (note < 0 || right)
        return;
    handOverMono(note);
    ReleaseKey(note);
    invalidateKey(note);
}

void CMidiKeyWnd::OnTimer(UINT_PTR id)
{
    if (id != kButtonTimer)
        return;
    // A tick that arrives after the button was let go stops the timer.
    if (activeWheel_ == 255 || wheels_[activeWheel_].pressedButton < 0) {
        KillTimer(kButtonTimer);
        return;
    }
    stepWheel(activeWheel_, wheels_[activeWheel_].pressedButton);
    // Setting the same timer again replaces the first delay of 200 ms with the faster repeat.
    SetTimer(kButtonTimer, 50);
}

void CMidiKeyWnd::OnSetFocus(CWnd*)
{
    focus_ = true;
    // The release of a Shift key may have gone to another window, so the state starts neutral;
    // losing focus resets it for the same reason.
    shiftState_ = 1;
    invalidateKeysArea();
}

void CMidiKeyWnd::OnKillFocus(CWnd*)
{
    focus_ = false;
    shiftState_ = 1;
    invalidateKeysArea();
}

void CMidiKeyWnd::OnContextMenu(CWnd*, CPoint screenPoint)
{
    CPoint point = screenPoint;
    ScreenToClient(&point);
    // Keys, bars, wells and wheel buttons react to the right button themselves, so the parent is
    // asked for its menu only over the remaining area.
    if (KeyFromPoint(point) >= 0)
        return;
    for (int row = 0; row < 2; ++row) {
        CRect bar;
        if ((GetStyle() & kOctaveIndicatorStyle) && barRect(row, &bar) && bar.PtInRect(point))
            return;
    }
    for (int i = 0; i < wheelCount_; ++i) {
        const WheelState& state = wheels_[i].state;
        if (state.well.PtInRect(point) ||
            ((state.flags & WheelButtons) &&
             (state.buttons[0].PtInRect(point) || state.buttons[1].PtInRect(point))))
            return;
    }
    if (GetParent() != nullptr)
        GetParent()->SendMessage(WM_CONTEXTMENU, m_hWnd, MAKELPARAM(screenPoint.x, screenPoint.y));
}

// Mirroring.

void CMidiKeyWnd::ShowMidiMessage(DWORD message)
{
    const int status = message & 0xFF;
    const int data1 = (message >> 8) & 127;
    const int data2 = (message >> 16) & 127;
    // Messages for other channels are ignored, as is data that does not begin with a status byte.
    if (status < 0x80 || (status & 0x0F) != channel_)
        return;
    switch (status & 0xF0) {
    case 0x90:
    case 0xA0:
        // By MIDI convention a note-on with velocity 0 is a release.
        if ((status & 0xF0) == 0x90 && data2 == 0) {
            if (keys_[data1].held != 0) {
                keys_[data1].held = 0;
                invalidateKey(data1);
            }
            return;
        }
        // Painting shows just whether a key is down, so a mere change of strength needs no
        // repaint. Key pressure takes the same path, and pressure 0 marks the key as up.
        if ((keys_[data1].held != 0) != (data2 != 0))
            invalidateKey(data1);
        keys_[data1].held = static_cast<uint8_t>(data2);
        return;
    case 0x80:
        if (keys_[data1].held != 0) {
            keys_[data1].held = 0;
            invalidateKey(data1);
        }
        return;
    case 0xB0:
        break;
    case 0xE0:
        // False suppresses sending, as in the other wheel updates here, so a mirrored message is
        // not echoed to its receiver.
        for (int i = 0; i < wheelCount_; ++i)
            if (wheels_[i].state.kind == kPitchBendWheel)
                SetWheelValue(i, data2 << 7 | data1, false);
        return;
    default:
        return;
    }
    // Controllers: RPN (101/100) and NRPN (99/98) selections are recorded; data entry moves the
    // wheels of the selected parameter.
    const int n = data1;
    const int d = data2;
    if (n >= 98 && n <= 101) {
        const uint8_t kind = n >= 100 ? kRpnWheel : kNrpnWheel;
        // Switching between the two parameter families drops the number gathered so far, whose
        // halves belonged to the other one.
        if (selectedKind_ != kind) {
            selectedKind_ = kind;
            selectedNumber_ = 0;
        }
        const bool msb = n == 99 || n == 101;
        // The halves may arrive in either order, and each replaces its own 7 bits: 99 with 1 and
        // 98 with 8 select parameter 136.
        selectedNumber_ = static_cast<uint16_t>(msb ? (d << 7 | (selectedNumber_ & 127))
                                                    : ((selectedNumber_ & 0x3F80) | d));
        return;
    }
    for (int i = 0; i < wheelCount_; ++i) {
        const WheelState& state = wheels_[i].state;
        if ((n == 6 || n == 38) && selectedKind_ != 0 && state.kind == selectedKind_ &&
            (state.parameterNumber >> 8) != 0xFF && state.parameterNumber == selectedNumber_) {
            // Controller 6 sets the upper 7 bits and 38 the lower, keeping the other half of the
            // wheel's value. The continue stops the same message from being applied again below.
            SetWheelValue(i, n == 6 ? (d << 7 | (state.value & 127)) : ((state.value & 0x3F80) | d), false);
            continue;
        }
        if (state.kind == n)
            SetWheelValue(i, d << 7 | (state.value & 127), false);
        // The second controller of a wheel supplies its lower 7 bits.
        if (state.lsbController == n)
            SetWheelValue(i, (state.value & 0x3F80) | d, false);
    }
}

// Settings record.

void CMidiKeyWnd::ApplySettings(const SKbdSettings& settings)
{
    SetWheelBackground(static_cast<COLORREF>(settings.wheelBackground));
    SetColors(settings.keyColors[0], settings.keyColors[1]);
    // Unused entries of the record are skipped, so the wheels in use are packed from the left and
    // counted beforehand.
    int inUse = 0;
    for (const SKbdWheel& wheel : settings.wheels)
        inUse += wheel.kind != SKbdSettings::kNoWheel;
    // The styles are set before the key range, whose layout reads them to reserve the strip for
    // the bars.
    ModifyStyle(kOctaveIndicatorStyle | kKeyLabelStyle,
                (settings.octaveIndicators ? kOctaveIndicatorStyle : 0) |
                    (settings.keyLabels ? kKeyLabelStyle : 0));
    SetKeyRange(settings.keyCount, settings.firstKey);
    // Comes before the wheel count, whose defaults give the velocity wheel its position from this
    // value.
    SetVelocity(settings.velocity);
    SetChannel(settings.channel);
    // The record keeps the page's choice (0 lowest, 1 highest, 2 last, 3 none); the keyboard
    // numbers its rules 1 lowest, 2 highest, 3 last, 0 none.
    const int mode = settings.monophonicMode <= 3 ? (settings.monophonicMode + 1) % 4 : 0;
    SetPolyphony(!settings.monophonic, mode);
    SetSendAftertouch(settings.sendPolyAftertouch);
    SetSendChannelPressure(settings.sendChannelPressure);
    SetRowBaseNote(0, settings.lowerRowNote);
    SetRowBaseNote(1, settings.upperRowNote);
    // Resets the wheels, so it has to precede the loop that sets them up. If the limit allows
    // fewer than are in use, the setters ignore the surplus indices.
    SetWheelCount(inUse);
    SetWheelHeight(98);
    int n = 0;
    for (const SKbdWheel& wheel : settings.wheels) {
        if (wheel.kind == SKbdSettings::kNoWheel)
            continue;
        SetWheelLayout(n, static_cast<DWORD>(wheel.layout));
        // strnlen stops at the end of the array, so a label that fills it without a terminator is
        // read correctly.
        SetWheelText(n, std::string(wheel.label, strnlen(wheel.label, sizeof wheel.label)));
        SetWheelType(n, wheel.kind, wheel.secondKind);
        // Plain controllers start at 0. The value is in range, so SetWheelPosition stores it
        // without sending a message.
        if (wheel.kind >= 0 && wheel.kind < 128)
            SetWheelPosition(n, 0);
        SetWheelValues(n, wheel.value16, static_cast<BOOL>(wheel.value32));
        ++n;
    }
}

// Drawing.

void CMidiKeyWnd::invalidateKey(int note)
{
    // Keys outside the shown range are not laid out, so their rectangles may be out of date and
    // must not be invalidated.
    if (note < firstKey_ || note > lastShownKey())
        return;
    keys_[note].dirty = true;
    InvalidateRect(&keys_[note].outline);
}

void CMidiKeyWnd::invalidateKeysArea()
{
    if (m_hWnd == 0)
        return;
    CRect area(wheelCount_ > 0 ? wheels_[wheelCount_ - 1].state.whole.right : 0, 0, width_, height_);
    InvalidateRect(&area);
}

void CMidiKeyWnd::invalidateBars()
{
    if (m_hWnd == 0)
        return;
    CRect strip(0, height_ - 8, width_, height_);
    InvalidateRect(&strip);
}

void CMidiKeyWnd::invalidateWell(int wheel)
{
    if (m_hWnd != 0)
        InvalidateRect(&wheels_[wheel].state.well);
}

BOOL CMidiKeyWnd::OnEraseBkgnd(CDC* dc)
{
    EraseArea(dc);
    return TRUE;
}

void CMidiKeyWnd::OnPaint()
{
    CPaintDC dc(this);
    double x1 = 0, y1 = 0, x2 = width_, y2 = height_;
    if (dc.context() != nullptr)
        cairo_clip_extents(dc.context(), &x1, &y1, &x2, &y2);
    // Only the clipped area needs painting. Its far edges are rounded up, 10.2 to 11, so a partly
    // covered pixel is included.
    PaintArea(&dc, CRect(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2 + 0.999),
                         static_cast<int>(y2 + 0.999)));
}

void CMidiKeyWnd::EraseArea(CDC* dc)
{
    const bool unset = wheelBackground_ == static_cast<COLORREF>(-1);
    for (int i = 0; i < wheelCount_; ++i)
        dc->FillSolidRect(&wheels_[i].state.whole, unset ? GetSysColor(COLOR_BTNFACE) : wheelBackground_);
    const int x0 = wheelCount_ > 0 ? wheels_[wheelCount_ - 1].state.whole.right : 0;
    CRect rest(x0, 0, std::max(x0, width_), height_);
    // Without a chosen background the area behind the keys takes the white-key colour, while the
    // wheels take the system's button face.
    dc->FillSolidRect(&rest, unset ? white_ : wheelBackground_);
}

void CMidiKeyWnd::PaintArea(CDC* dc, const CRect& area)
{
    dc->SelectObject(GetFont() != nullptr ? GetFont() : defaultGuiFont());
    for (int i = 0; i < wheelCount_; ++i) {
        const CRect& whole = wheels_[i].state.whole;
        // Just the horizontal extent is compared, as wheels and keys stand side by side.
        if (whole.left < area.right && whole.right > area.left)
            drawWheel(dc, i);
    }
    for (int note = firstKey_; note <= lastShownKey(); ++note) {
        Key& key = keys_[note];
        if (key.dirty || (key.outline.left < area.right && key.outline.right > area.left)) {
            drawKey(dc, key);
            key.dirty = false;
        }
    }
    const int strip = (GetStyle() & kOctaveIndicatorStyle) && height_ > 15 ? 8 : 0;
    // Drawn after the keys, which would cover it, and kept clear of the strip with the bars.
    if (focus_)
        drawFocusFrame(
            dc, CRect(keys_[firstKey_].upper.left, 0, keys_[lastShownKey()].upper.right, height_ - strip),
            black_);
    if (strip != 0)
        drawBars(dc);
}

void CMidiKeyWnd::drawKey(CDC* dc, Key& key)
{
    const int note = key.note;
    if (key.letter != 0) {
        // With focus the bottom pixel row is left to the focus frame; black keys leave their top
        // row for the same reason.
        CRect lower = key.lower;
        if (focus_)
            lower.bottom -= 1;
        dc->FillSolidRect(&key.upper, white_);
        dc->FillSolidRect(&lower, white_);
        const bool blackFollows = note < lastShownKey() && keys_[note + 1].letter == 0;
        // Where a black key follows, the dividing line starts below it; between two white keys it
        // runs the full height.
        const int top = blackFollows ? blackLength_ : key.upper.top;
        const int right = key.lower.right;
        const int bottom = key.lower.bottom;
        dc->FillSolidRect(right - 1, top, 1, bottom - top, black_);
        dc->FillSolidRect(key.lower.left + 1, bottom - 2, right - key.lower.left - 1, 1, black_);
        // The softer second line beside the divider is left out on keys of 4 pixels or less, where
        // it would fill much of the key.
        const bool midLine = key.lower.Width() > 4;
        if (midLine)
            dc->FillSolidRect(right - 2, top, 1, bottom - top - 2, mid_);
        if (GetStyle() & kKeyLabelStyle) {
            dc->SetBkMode(TRANSPARENT);
            dc->SetTextColor(black_);
            // Octaves are counted so that note 60 is labelled 3 and note 0 is labelled -2. The
            // number stands on the line above the letter.
            const std::string octave = std::to_string(note / 12 - 2);
            const std::string letter(1, key.letter);
            CRect line(key.lower.left, bottom - 2 * textHeight_ - 1, right, bottom - textHeight_ - 1);
            dc->DrawText(octave, &line, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
            line.OffsetRect(0, textHeight_);
            dc->DrawText(letter, &line, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
        }
        if (key.held != 0) {
            // A held key is inverted inside its edges, so the dividing lines stay visible.
            CRect shown = key.lower;
            shown.DeflateRect(2, 2);
            if (midLine)
                shown.right -= 1;
            invertRect(dc, shown);
        }
        return;
    }
    CRect body = key.upper;
    if (focus_)
        body.top += 1;
    dc->FillSolidRect(&body, black_);
    if (!key.highlight.IsRectEmpty() && shade_ != 0) {
        const int half = std::max(1, keyCount_ / 2);
        const int u = note - firstKey_ - half;
        // The highlight is strongest in the middle of the keyboard and falls to half at the ends.
        // With 61 keys and strength 96, half is 30: the middle key gets 96, the first and last 48.
        const int v = shade_ - (shade_ / 2) * std::abs(u) / half;
        dc->FillSolidRect(&key.highlight,
                          RGB(std::min(255, GetRValue(black_) + v), std::min(255, GetGValue(black_) + v),
                              std::min(255, GetBValue(black_) + v)));
    }
    if (key.held != 0)
        invertRect(dc, key.upper);
}

void CMidiKeyWnd::drawWheel(CDC* dc, int index)
{
    const WheelState& state = wheels_[index].state;
    if (state.flags & WheelSunken)
        dc->Draw3dRect(&state.whole, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    if ((state.flags & WheelLabel) && !state.labelRect.IsRectEmpty()) {
        dc->FillSolidRect(&state.labelRect, GetSysColor(COLOR_BTNFACE));
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(GetSysColor((state.flags & WheelGreyLabel) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
        CRect text = state.labelRect;
        dc->DrawText(state.label, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    drawWell(dc, index);
    if (state.flags & WheelButtons)
        for (int j = 0; j < 2; ++j)
            drawWheelButton(dc, index, j);
}

void CMidiKeyWnd::drawWell(CDC* dc, int index)
{
    Wheel& wheel = wheels_[index];
    const WheelState& state = wheel.state;
    CRect inner = state.well;
    // With the default background the well has a sunken frame and the texture starts 2 pixels in;
    // a chosen colour has no frame and a margin of 1.
    if (wheelBackground_ == static_cast<COLORREF>(-1)) {
        dc->Draw3dRect(&state.well, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        inner.DeflateRect(2, 2);
    } else {
        inner.DeflateRect(1, 1);
    }
    CBitmap* texture = shared().texture.get();
    if (texture == nullptr || inner.IsRectEmpty())
        return;
    // The texture is stretched to twice the height of the opening, and turning the wheel slides
    // the opening along it. The copy is remade only when this size changes.
    const CSize size(inner.Width(), 2 * inner.Height());
    if (!wheel.stretched || wheel.stretchedSize != size) {
        wheel.stretched = StretchBitmapCopy(*texture, size.cx, size.cy);
        wheel.stretchedSize = size;
    }
    const int pos = (state.flags & WheelUpward) ? 16384 - state.value : state.value;
    // An opening of 100 pixels with value 8192 gives offset 50 and shows rows 50 to 150 of 200.
    // The offset stays between 0 and 100, so the rows shown lie within the stretched image.
    const int offset = pos * inner.Height() / 16384;
    blitBitmap(dc, inner, wheel.stretched.get(), 0, inner.Height() - offset, 0, 0, false);
}

void CMidiKeyWnd::drawWheelButton(CDC* dc, int index, int button)
{
    const Wheel& wheel = wheels_[index];
    // Forms are 0 normal, 1 pressed, 2 inactive, matching the load order; the pressed down arrow
    // is 1 * 3 + 1 = 4. A keyboard without a window is drawn as enabled.
    const int form = !IsWindowEnabled() && m_hWnd != 0 ? 2 : wheel.pressedButton == button ? 1 : 0;
    CBitmap* arrow = shared().arrows[button * 3 + form].get();
    if (arrow == nullptr)
        return;
    const CSize size = arrow->GetSize();
    blitBitmap(dc, wheel.state.buttons[button], arrow, 0, 0, size.cx, size.cy, true);
}

void CMidiKeyWnd::drawBars(CDC* dc)
{
    for (int row = 0; row < 2; ++row) {
        CRect bar;
        if (!barRect(row, &bar))
            continue;
        COLORREF fill = GetSysColor(COLOR_BTNFACE);
        // While being dragged, the upper row's bar turns red and the lower row's blue.
        if (draggedBar_ == row)
            fill = row == 1 ? RGB(192, 0, 0) : RGB(0, 0, 192);
        // A bar whose fill equals the white-key colour gets a black-key outline, as it would not
        // stand out otherwise.
        CPen outline(PS_SOLID, 1, fill == white_ ? black_ : fill);
        CBrush brush(fill);
        CPen* oldPen = dc->SelectObject(&outline);
        CBrush* oldBrush = dc->SelectObject(&brush);
        dc->Rectangle(&bar);
        // The old pen and brush go back before the local ones leave scope, so the context does not
        // keep pointing at destroyed objects.
        dc->SelectObject(oldPen);
        dc->SelectObject(oldBrush);
    }
}
