/*
 * Draws a numeric value box and turns mouse presses, drags and wheel turns into value changes. A
 * press either toggles a modulation setting, makes one step on the arrows, or opens an edit that
 * beginDrag anchors and onMouseMoved carries on until release or cancel. The drag is worked out
 * from its start point and total distance, so beginDrag has to run before any drag move. New
 * values go through setValue, which refreshes the text and so drops the cached text image that
 * drawText builds again on demand. rockerRect and glowRect serve both drawing and hit tests, which
 * keeps the two in agreement.
 */
#include "source/GUI/Views/BitmapTextParamDisp.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "sdk/gui/draw/IPlatformFont.h"
#include "sdk/gui/events/Events.h"
#include "sdk/gui/events/LegacyEvents.h"
#include "sdk/gui/frame/CFrame.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

using namespace vgui;

namespace {

constexpr int32_t kModifiers = kShift | kControl | kAlt | kApple;
constexpr int32_t kPaletteSize = 586;

// The palette's fixed rows; the colours between two rows run in a straight line from one to the
// other, which keeps the hue turning the same way throughout.
struct PaletteRow
{
    int32_t index;
    uint8_t red, green, blue;
};
// The indices must rise from 0 to kPaletteSize - 1: makePalette fills only what lies between rows,
// so a table ending earlier would leave zero entries, and an index past the end would fail to
// compile.
constexpr PaletteRow kPaletteRows[] = {{0, 254, 2, 0},    {120, 253, 180, 0}, {168, 236, 246, 1},
                                       {240, 0, 254, 8},  {336, 1, 243, 227}, {480, 6, 27, 242},
                                       {585, 178, 10, 71}};

// Red in the low byte, then green, then blue.
constexpr std::array<uint32_t, kPaletteSize> makePalette()
{
    std::array<uint32_t, kPaletteSize> table{};
    for (size_t row = 0; row + 1 < std::size(kPaletteRows); ++row) {
        const auto& a = kPaletteRows[row];
        const auto& b = kPaletteRows[row + 1];
        // Inclusive at both ends, so an inner row is written twice with the same colour; without
        // the last index the final row at 585 would stay zero.
        for (int32_t i = a.index; i <= b.index; ++i) {
            const int32_t t = i - a.index;
            const int32_t span = b.index - a.index;
            // Adding span / 2 before the division rounds to nearest. Index 60 lies halfway between
            // rows 0 and 120: green is (2 * 60 + 180 * 60 + 60) / 120 = 91, red 254 and blue 0.
            const auto mix = [&](int32_t from, int32_t to) {
                return static_cast<uint32_t>((from * (span - t) + to * t + span / 2) / span);
            };
            table[static_cast<size_t>(i)] =
                mix(a.red, b.red) | (mix(a.green, b.green) << 8) | (mix(a.blue, b.blue) << 16);
        }
    }
    return table;
}

constexpr auto kPalette = makePalette();

int32_t modifiersOf(const CButtonState& buttons)
{
    return buttons.getModifierState() & kModifiers;
}

// Masks the mouse button bits away first, so a drag with the left button held still counts as
// shift alone.
bool onlyShift(int32_t buttons)
{
    return (buttons & kModifiers) == kShift;
}

// White stands in when the box is built without a listener.
CColor colourOf(IVellControlListener* listener, const char* name)
{
    return listener ? listener->getUIColor(name) : kWhiteCColor;
}

// Holds no state, so one instance can serve all boxes. The flag it sets on an arrow press is
// cleared again by onMouseDown when a left press on the arrows reaches it.
class RockerPressListener : public IViewEventListener
{
public:
    void viewOnEvent(CView* view, Event& event) override
    {
        if (event.type != EventType::MouseDown)
            return;
        auto* display = dynamic_cast<BitmapTextParamDisp*>(view);
        const auto& down = static_cast<const MouseDownEvent&>(event);
        if (display && display->rockerRect().pointInside(down.mousePosition))
            display->setViewFlag(kViewFlagNoDefaultReset, true);
    }
};

}  // namespace

CColor getPaletteColor(int32_t index)
{
    const uint32_t word = kPalette[static_cast<size_t>(std::clamp(index, 0, kPaletteSize - 1))];
    return CColor(static_cast<uint8_t>(word & 0xff), static_cast<uint8_t>((word >> 8) & 0xff),
                  static_cast<uint8_t>((word >> 16) & 0xff), 255);
}

void drawRockerTriangle(CDrawContext* context, const CPoint& a, const CPoint& b, const CPoint& c)
{
    auto path = context->createGraphicsPath();
    path->beginSubpath(a);
    path->addLine(b);
    path->addLine(c);
    path->closeSubpath();
    context->setDrawMode(kAntiAliasing | kNonIntegralMode);
    context->drawGraphicsPath(*path, CDrawContext::kPathStroked);
    context->drawGraphicsPath(*path, CDrawContext::kPathFilled);
}

IViewEventListener& BitmapTextParamDisp::sharedViewEventListener()
{
    static RockerPressListener listener;
    return listener;
}

BitmapTextParamDisp::BitmapTextParamDisp(const CRect& size, IVellControlListener* listener)
    : VellParamDisplay(size, listener)
{
    setFont(makeOwned<CFontDesc>("Nunito", 10., kBoldFace));
    setWheelInc(0.0125f);
    setViewFlag(kViewFlagAllowModSourceDrag, true);
    setViewFlag(kViewFlagAllowPopText, true);
    // The order must match the members of Colours, since this is positional. The colours are read
    // once, here.
    colours_ = {colourOf(listener, "ArcBlu"),       colourOf(listener, "ArcByp"),
                colourOf(listener, "ArcWht"),       colourOf(listener, "NumBoxRockerWhite"),
                colourOf(listener, "kMyRedCColor"), colourOf(listener, "kMyWhiteCColor"),
                colourOf(listener, "YellowHilight")};
    registerViewEventListener(&sharedViewEventListener());
}

BitmapTextParamDisp::~BitmapTextParamDisp()
{
    unregisterViewEventListener(&sharedViewEventListener());
}

void BitmapTextParamDisp::setDisplayText(const std::string& text)
{
    // Leaving early on equal text keeps the cached image, which matters because setValue calls
    // this with the converted text even when the value did not move.
    if (text == displayText_)
        return;
    displayText_ = text;
    releaseTextBitmap();
    setDirty();
}

// Cuts decimals after the first point only; whole digits and a trailing unit stay, so the result
// can still be too wide. Text without a point, or without a platform font to measure it, comes
// back whole.
std::string BitmapTextParamDisp::shownText() const
{
    std::string text = displayText_;
    const SharedPointer<IPlatformFont> font = getFont() ? getFont()->getPlatformFont() : nullptr;
    const size_t point = text.find('.');
    if (!font || point == std::string::npos)
        return text;
    size_t digitsEnd = point + 1;
    // The cast matters: isdigit is undefined for negative char values, which bytes of non-ASCII
    // text can have.
    while (digitsEnd < text.size() && std::isdigit(static_cast<unsigned char>(text[digitsEnd])))
        ++digitsEnd;
    const CCoord room = getViewSize().getWidth() - 2.;
    while (digitsEnd > point && font->getStringWidth(text) > room) {
        // The last decimal goes; the point goes with the last one.
        --digitsEnd;
        // With point at 2, "12.345 Hz" becomes "12.34 Hz", then "12.3 Hz"; the next cut would
        // leave a bare point, so it removes ".3" together and gives "12 Hz". A point with no
        // digits behind it is erased alone.
        text.erase(digitsEnd == point + 1 ? point : digitsEnd, digitsEnd == point + 1 ? 2 : 1);
        if (digitsEnd == point + 1)
            break;
    }
    return text;
}

void BitmapTextParamDisp::setFixedText(const std::string& text)
{
    // The converter has to go, otherwise the next setValue would overwrite the fixed text.
    setValueToStringFunction2(nullptr);
    setDisplayText(text);
}

void BitmapTextParamDisp::setHideRockers(bool state)
{
    if (state != hideRockers_)
        setDirty();
    hideRockers_ = state;
}

void BitmapTextParamDisp::setGlowBitmap(CBitmap* bitmap)
{
    if (bitmap != glowBitmap_.get())
        setDirty();
    glowBitmap_ = shared(bitmap);
}

void BitmapTextParamDisp::setStepRange(int32_t steps)
{
    if (steps != stepRange_)
        setDirty();
    stepRange_ = steps;
}

// A strip 9 wide at the right edge, as tall as the box and moved by rockerOffset_. The empty
// rectangle contains no point, so callers can hit-test it without asking whether the arrows exist.
CRect BitmapTextParamDisp::rockerRect() const
{
    if (hideRockers_ || stepRange_ <= 0)
        return {};
    const CRect& view = getViewSize();
    const CCoord right = view.right + rockerOffset_.x;
    return {right - 9., view.top + rockerOffset_.y, right, view.bottom + rockerOffset_.y};
}

// The image holds two states one above the other, so the handle is half its height. A 12 by 20
// image gives a rectangle 10 by 10 in the bottom right corner, its last two columns cut off.
CRect BitmapTextParamDisp::glowRect() const
{
    if (!glowBitmap_)
        return {};
    const CRect& view = getViewSize();
    return {view.right + 2. - glowBitmap_->getWidth(), view.bottom - glowBitmap_->getHeight() / 2.,
            view.right, view.bottom};
}

void BitmapTextParamDisp::setModulationDisplay(float amount, float outputLevel, bool bipolar, bool bypassed)
{
    modulation_.setDisplay(*this, amount, outputLevel, bipolar, bypassed);
}

void BitmapTextParamDisp::setModulationState(int32_t state)
{
    modulation_.setMode(*this, state);
}

bool BitmapTextParamDisp::allowsPopTextAt(const CPoint& where)
{
    return !rockerRect().pointInside(where);
}

void BitmapTextParamDisp::setValue(float newValue)
{
    // std::clamp needs its bounds in order, so min and max are sorted first; a range that runs
    // backwards works too.
    const float clamped = std::clamp(newValue, std::min(getMin(), getMax()), std::max(getMin(), getMax()));
    if (clamped != value)
        setDirty();
    CParamDisplay::setValue(clamped);
    std::string text;
    // The text follows the value only while getKind() is 0. If the converter returns false, the
    // previous text stays.
    if (const auto& toString = getValueToStringFunction2();
        toString && getKind() == 0 && toString(value, text, this))
        setDisplayText(text);
}

void BitmapTextParamDisp::endEdit()
{
    // The base class closes the edit first. restore then runs after each edit, arrow steps
    // included, so it must cope with edits that never called beginAmountEdit.
    VellParamDisplay::endEdit();
    modulation_.restore(*this);
    dragButtons_ = 0;
}

// --- Drawing -------------------------------------------------------------------------------------

void BitmapTextParamDisp::draw(CDrawContext* context)
{
    const CRect view = getViewSize();
    context->setLineWidth(1.);
    context->setFillColor(getBackColor());
    context->setDrawMode(kAntiAliasing | kNonIntegralMode);
    context->drawRect(view, kDrawFilled);
    context->setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));

    if (const CRect rockers = rockerRect(); !rockers.isEmpty()) {
        const CCoord x = rockers.left;
        const CCoord t = rockers.top;
        const auto triangle = [&](bool hot, const CPoint& a, const CPoint& b, const CPoint& c) {
            const CColor colour = hot ? colours_.highlight : colours_.rocker;
            context->setFrameColor(colour);
            context->setFillColor(colour);
            context->setLineWidth(1.);
            drawRockerTriangle(context, a, b, c);
        };
        // The y axis points down: the lower arrow has its base at 10 and its tip at 13, the upper
        // one its base at 6 and its tip at 3.
        triangle(downRockerHot_, {x, t + 10.}, {x + 5., t + 10.}, {x + 2.5, t + 13.});
        triangle(upRockerHot_, {x, t + 6.}, {x + 5., t + 6.}, {x + 2.5, t + 3.});
    }

    drawModulation(context);

    // A negative display value means there is no live value to mark; otherwise a dot one unit wide
    // is drawn near the top edge.
    if (const float live = getDisplayValue(); live >= 0.f) {
        const CCoord x = view.left + view.getWidth() * live;
        context->setLineWidth(1.);
        context->setFrameColor(colours_.white);
        context->drawLine({x - 0.5, view.top + 1.}, {x + 0.5, view.top + 1.});
    }

    drawText(context);

    // Drawn last, so the translucent tint covers the text as well. The value is rounded to 0..31,
    // and 0 gives no tint. At 0.5, n is 16 and the palette index (31 - 16) * 8 = 120, yellow; full
    // value gives index 0, red, and n = 1 gives 240, green.
    if (levelTint) {
        const auto n = static_cast<int32_t>(getValueNormalized() * 31.f + 0.5f);
        if (n >= 1) {
            CColor tint = getPaletteColor((31 - std::min(n, 31)) * 8);
            tint.alpha = 32;
            context->setFillColor(tint);
            context->drawRect(view, kDrawFilled);
        }
    }
    setDirty(false);
}

void BitmapTextParamDisp::drawModulation(CDrawContext* context)
{
    const int32_t mode = modulation_.mode;
    if (mode == 0)
        return;
    const CRect handle = glowRect();
    if (glowBitmap_) {
        // Mode 2 and a bypassed modulation share the lower picture; the range line further down is
        // drawn in mode 1 only.
        const bool lowerHalf = mode == 2 || modulation_.bypassed;
        glowBitmap_->draw(context, handle, CPoint(0., lowerHalf ? glowBitmap_->getHeight() / 2. : 0.));
    }
    if (mode != 1)
        return;
    const float v = modulation_.ownValue(*this);
    const float a = modulation_.amount;
    // A bipolar amount spreads evenly around the value, a unipolar one starts at it. Value 0.9
    // with amount 0.4 gives 0.7 to 1.1 or 0.9 to 1.3. A negative amount turns the ends round,
    // hence the swap.
    float lo = modulation_.bipolar ? v - a / 2.f : v;
    float hi = modulation_.bipolar ? v + a / 2.f : v + a;
    if (lo > hi)
        std::swap(lo, hi);
    // Has to be noted before clamping, which would hide that the range went past the end. In the
    // bipolar example above, hi is cut to 1 and gets a red tick.
    const bool loClamped = lo < 0.f || lo > 1.f;
    const bool hiClamped = hi < 0.f || hi > 1.f;
    lo = std::clamp(lo, 0.f, 1.f);
    hi = std::clamp(hi, 0.f, 1.f);

    const CRect view = getViewSize();
    const CCoord y = view.top + 2.;
    const auto x = [&](float t) { return view.left + t * view.getWidth(); };
    context->setLineWidth(3.);
    context->setFrameColor(modulation_.bypassed ? colours_.arcBypassed : colours_.arcBlue);
    context->drawLine({x(hi), y}, {x(lo), y});
    context->setLineWidth(1.);
    context->setFrameColor(modulation_.bypassed ? colours_.arcBypassed : colours_.arcWhite);
    context->drawLine({x(hi), y}, {x(lo), y});
    // The ticks come after both lines, so they stay visible on top, and point inwards from the cut
    // end.
    context->setFrameColor(colours_.red);
    if (hiClamped)
        context->drawLine({x(hi), y}, {x(hi) - 1., y});
    if (loClamped)
        context->drawLine({x(lo), y}, {x(lo) + 1., y});
}

void BitmapTextParamDisp::drawText(CDrawContext* context)
{
    // Without a converter, empty text means there is nothing to show, so no image is made for it.
    if (displayText_.empty() && !getValueToStringFunction2())
        return;
    const CRect view = getViewSize();
    const CRect textArea(view.left + textOffset_.x, view.top + textOffset_.y + 5., view.right + textOffset_.x,
                         view.bottom + textOffset_.y - 1.);
    if (textBitmap_ && textBitmapColour_ != getFontColor())
        releaseTextBitmap();
    // If rendering yields no bitmap, nothing is drawn and the next draw tries again. The text is
    // drawn at the image's origin, so a new text offset only moves the image.
    if (!textBitmap_) {
        const CPoint size = textArea.getSize();
        const bool antialias = (getStyle() & kAntialias) != 0;
        textBitmap_ = renderBitmapOffscreen(size, 2., [&](CDrawContext& offscreen) {
            offscreen.setFont(getFont());
            offscreen.setFontColor(getFontColor());
            offscreen.drawString(shownText(), CRect(CPoint(), size), kCenterText, antialias);
        });
        textBitmapColour_ = getFontColor();
    }
    if (textBitmap_)
        textBitmap_->draw(context, textArea);
}

// --- Mouse ---------------------------------------------------------------------------------------

void BitmapTextParamDisp::onMouseDownEvent(MouseDownEvent& event)
{
    // A click taken as a reset to the default value must not also start a drag.
    if (!checkDefaultValueClick(event))
        VellParamDisplay::onMouseDownEvent(event);
}

float BitmapTextParamDisp::dragRangeFor(const CButtonState& buttons) const
{
    return (buttons & kShift) ? mouseRange_ * mouseRangeShiftMultiplier_ : mouseRange_;
}

// Shift divides the gap by the factor that stretches the drag range, so for a 0 to 1 range it
// keeps its size in pixels: 0.025 * 256 and 0.00625 * 1024 are both 6.4 on each side of the
// centre.
float BitmapTextParamDisp::stickyGap(const CButtonState& buttons) const
{
    return (buttons & kShift) ? 0.025f / mouseRangeShiftMultiplier_ : 0.025f;
}

void BitmapTextParamDisp::setCursor(CCursorType cursor)
{
    if (auto* frame = getFrame())
        frame->setCursor(cursor);
}

CMouseEventResult BitmapTextParamDisp::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton)
        return kMouseEventNotHandled;
    // Any edit still open, from the wheel or an earlier drag, is closed first so that the edits
    // below don't nest.
    finishWheelEditing();
    if (isEditing())
        endEdit();
    const CRect rockers = rockerRect();
    const bool onRockers = rockers.pointInside(where);
    if (onRockers)
        setViewFlag(kViewFlagNoDefaultReset, false);
    const int32_t modifiers = modifiersOf(buttons);
    if (modifiers == (kControl | kAlt)) {
        modulation_.sendBypassToggle(*this);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // When one of these conditions fails, the press is not swallowed but goes on as an arrow press
    // or a drag.
    if (modifiers == (kShift | kAlt) && hasViewFlag(kViewFlagAllowModSourceDrag) && modulation_.mode == 1 &&
        modulation_.amount != 0.f) {
        modulation_.sendBipolarToggle(*this);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (onRockers) {
        // The upper half steps up, the lower half down, split at the same height as in hover, so
        // the lit arrow is the one that acts.
        const int32_t direction =
            where.y - getViewSize().top <= (getViewSize().getHeight() + 1.) / 2. ? 1 : -1;
        // Without a step to go to, no edit is opened. Otherwise the whole edit begins and ends
        // within the press, so no move or release is needed.
        if (const auto stepped =
                stepped_value::step(getValueNormalized(), direction, direction, stepRange_, excludedSteps)) {
            beginEdit();
            setValueNormalized(*stepped);
            valueChanged();
            endEdit();
        }
        invalid();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    beginDrag(where, buttons);
    // The point equals lastMousePoint_, so this lights both arrows and returns before touching the
    // value.
    const auto result = onMouseMoved(where, buttons);
    invalid();
    return result;
}

void BitmapTextParamDisp::beginDrag(const CPoint& where, const CButtonState& buttons)
{
    // The amount edit has to begin before value, getMin and getMax are read below, so that the
    // drag is anchored to whatever is being edited from then on.
    if (getKind() == 0 && modulation_.mode == 1 && glowRect().pointInside(where)) {
        glowDragActive_ = true;
        modulation_.beginAmountEdit(*this);
        setCursor(kCursorVSize);
    } else if (hasViewFlag(kViewFlagAllowModSourceDrag) && modulation_.mode == 1 && allowAltAmountEdit &&
               (buttons & kAlt)) {
        modulation_.beginAmountEdit(*this);
    }
    dragStartPoint_ = lastMousePoint_ = where;
    dragPosition_ = value;
    dragRange_ = dragRangeFor(buttons);
    dragButtons_ = buttons;
    valuePerPixel_ = (getMax() - getMin()) / dragRange_;
    if (centerDetentSticky_ && getKind() == 0) {
        const float d = stickyGap(buttons);
        // The inverse of the centre gap mapping in onMouseMoved, so the value doesn't jump on the
        // first move. For 0.8 and d = 0.025 the position is 0.3 * 0.95 + 0.525 = 0.81, which maps
        // back to 0.285 / 0.95 + 0.5 = 0.8.
        dragPosition_ = value < 0.5f ? value * (1.f - 2.f * d) : (value - 0.5f) * (1.f - 2.f * d) + 0.5f + d;
    }
    if (auto* listener = getVellListener())
        listener->showTooltip(this);
    beginEdit();
}

CMouseEventResult BitmapTextParamDisp::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (buttons.getButtonState() != kLButton || !isEditing() || rockerRect().pointInside(dragStartPoint_))
        return hover(where);
    upRockerHot_ = downRockerHot_ = true;
    if (where == lastMousePoint_)
        return kMouseEventHandled;
    lastMousePoint_ = where;
    // The distance from the start point, right and up counting as positive. As it is not a sum of
    // small moves, a drag past the end of the range has to come back the same way before the value
    // moves again.
    float delta = static_cast<float>((where.x - dragStartPoint_.x) + (dragStartPoint_.y - where.y));
    const auto state = static_cast<int32_t>(buttons);
    float v = 0.f;
    bool keepValue = false;
    if (state != dragButtons_) {
        // After a switch the old anchor no longer fits, so the drag starts afresh from the current
        // value at the current point.
        if (allowAltAmountEdit && !glowDragActive_ && modulation_.switchOnAlt(*this, state)) {
            dragPosition_ = value;
            delta = 0.f;
            dragStartPoint_ = where;
        }
        dragRange_ = dragRangeFor(buttons);
        const float newValuePerPixel = (getMax() - getMin()) / dragRange_;
        // Keeps the position unchanged when the speed changes. With 64 pixels from 0.5 the
        // position is 0.75; going from 1/256 to 1/1024 per pixel adds 0.1875 to the anchor, and
        // 0.6875 + 0.0625 is 0.75 again.
        dragPosition_ += (valuePerPixel_ - newValuePerPixel) * delta;
        valuePerPixel_ = newValuePerPixel;
        dragButtons_ = state;
        if (getKind() == 0 && onlyShift(state) && defeatStepWithShift_) {
            // The shown value may have been snapped to a step, so the free drag is anchored to
            // that value and not to the raw position; this move leaves it as it is.
            dragPosition_ = value - valuePerPixel_ * delta;
            keepValue = true;
        }
    }
    // Taken after a possible switch above, so the comparison at the end is between values of the
    // same kind.
    const float before = value;
    v = keepValue ? value : dragPosition_ + valuePerPixel_ * delta;
    if (!keepValue && centerDetentSticky_ && getKind() == 0) {
        const float d = stickyGap(buttons);
        // Stretches what remains on each side of the gap so that 0 and 1 can still be reached.
        // With d = 0.025, positions between 0.475 and 0.525 give exactly 0.5.
        const float k = 0.5f / (0.5f - d);
        if (v <= 0.5f - d)
            v = v * k;
        else if (v < 0.5f + d)
            v = 0.5f;
        else
            v = (v - 0.5f - d) * k + 0.5f;
        // Control rounds to 128ths, so 0.3 becomes 38 / 128 = 0.296875. This applies only with the
        // sticky centre on.
        if (v != 0.5f && (state & kControl))
            v = std::round(v * 128.f) / 128.f;
    }
    // Stored directly because bounceValue and getValueNormalized work on the member; it must be
    // within range before snapping.
    value = v;
    bounceValue();
    if (getKind() == 0 && stepRange_ > 0 && !(defeatStepWithShift_ && onlyShift(state))) {
        const auto snapped = stepped_value::snapUp(getValueNormalized(), stepRange_, excludedSteps);
        // With no step to snap to, the value from before this move is put back.
        snapped ? setValueNormalized(*snapped) : void(value = before);
    }
    setValue(value);
    if (value != before) {
        valueChanged();
        // setValue found its value already in place and so saw no change; the redraw is asked for
        // here.
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult BitmapTextParamDisp::hover(const CPoint& where)
{
    const CRect rockers = rockerRect();
    if (rockers.pointInside(where)) {
        const bool lower = where.y - getViewSize().top > (getViewSize().getHeight() + 1.) / 2.;
        downRockerHot_ = lower;
        upRockerHot_ = !lower;
        invalid();
        return kMouseEventHandled;
    }
    if (upRockerHot_ || downRockerHot_) {
        upRockerHot_ = downRockerHot_ = false;
        invalid();
    }
    if (modulation_.mode == 1 && modulation_.present())
        setCursor(glowRect().pointInside(where) ? kCursorVSize : kCursorDefault);
    return kMouseEventHandled;
}

CMouseEventResult BitmapTextParamDisp::onMouseUp(CPoint& where, const CButtonState&)
{
    // An edit opened by the wheel is left alone here; finishWheelEditing closes that one.
    if (isEditing() && !isWheelEditing()) {
        if (levelTint)
            valueChanged();
        endEdit();
        glowDragActive_ = false;
    }
    // Released inside the box, both arrows stay lit until the next hover sorts them out.
    if (!getViewSize().pointInside(where) && (upRockerHot_ || downRockerHot_)) {
        upRockerHot_ = downRockerHot_ = false;
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult BitmapTextParamDisp::onMouseCancel()
{
    if (!isEditing() || isWheelEditing())
        return kMouseEventNotHandled;
    // Closes the drag as a release does, but without the extra valueChanged for levelTint.
    endEdit();
    glowDragActive_ = false;
    return kMouseEventHandled;
}

CMouseEventResult BitmapTextParamDisp::onMouseExited(CPoint&, const CButtonState&)
{
    if (upRockerHot_ || downRockerHot_) {
        upRockerHot_ = downRockerHot_ = false;
        invalid();
    }
    // A handle drag keeps its cursor when the mouse leaves the box.
    if (!glowDragActive_)
        setCursor(kCursorDefault);
    return kMouseEventHandled;
}

// --- Wheel ---------------------------------------------------------------------------------------

void BitmapTextParamDisp::onMouseWheelEvent(MouseWheelEvent& event)
{
    if (!takesWheel(event))
        return;
    const int32_t state = buttonStateFromEvent(event) & (kShift | kControl | kAlt | kMouseWheelInverted);
    modulation_.wheelButtons(*this, dragButtons_, state, [this] { finishWheelEditing(); });
    const bool shift = (state & kShift) != 0;
    // Steps apply only while getKind() is 0. Shift passes a single position in place of stepInc_,
    // for finer turns.
    turnWheel(event, wheel_, getKind() == 0 ? stepRange_ : 0, shift ? 1 : stepInc_, excludedSteps);
}
