/*
 * Implements two mouse-edited controls for per-voice settings: a row of numbered buttons that
 * holds one number, and a set of bars that holds one value per voice. Both wrap a change in
 * beginEdit, valueChanged and endEdit. The buttons do so within one mouse-down, while the bars
 * open the edit on mouse-down, go on through editStep for each move and close it on mouse-up. The
 * bars keep a fine-drag anchor between events, and fineDragIndex says which bar it belongs to,
 * with -1 for none.
 */
#include "source/GUI/Views/VoiceModViews.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "source/Core/Prefs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

using namespace vgui;

// --- VoiceModButtons -----------------------------------------------------------------------------

VoiceModButtons::VoiceModButtons(const CRect& size, IControlListener* listener, int32_t tag)
    : CControl(size, listener, tag), font_(kNormalFont)
{
    // The control holds its own reference to the shared default font, which the destructor or
    // setFont gives back.
    font_->remember();
    setMin(1.f);
    setMax(8.f);
    value = 1.f;
}

VoiceModButtons::~VoiceModButtons()
{
    if (font_)
        font_->forget();
}

void VoiceModButtons::setFont(CFontDesc* font)
{
    // Setting the same font again returns early and leaves the reference count alone; otherwise
    // the new font is retained before the old one is released.
    if (font == font_)
        return;
    if (font)
        font->remember();
    if (font_)
        font_->forget();
    font_ = font;
}

void VoiceModButtons::setValue(float newValue)
{
    newValue = std::clamp(newValue, getMin(), getMax());
    if (newValue == value)
        return;
    CControl::setValue(newValue);
    setDirty();
}

void VoiceModButtons::draw(CDrawContext* context)
{
    const int32_t count = lastButton();
    const CRect view = getViewSize();
    // lastButton() is the range, not the count: with 1 to 8 it gives 7, hence the + 1 for eight
    // equal widths.
    const double width = view.getWidth() / (count + 1);
    context->setDrawMode(kAntiAliasing);
    context->setLineWidth(1.);
    CBitmap* background =
        getMouseEnabled() || !getDisabledBackground() ? getBackground() : getDisabledBackground();
    for (int32_t i = 0; i <= count; ++i) {
        const CRect button(view.left + i * width, view.top, view.left + (i + 1) * width, view.bottom);
        const int32_t number = static_cast<int32_t>(getMin()) + i;
        // With a value of 3, buttons 4 to 8 are disabled. Disabled wins over highlighted in both
        // the picture and the font colour.
        const bool disabled = number > value;
        const bool highlighted = i == highlightedIndex_;
        if (background) {
            const int32_t state = disabled ? 2 : highlighted ? 1 : 0;
            // Picks the button's column and the band of its state: in a bitmap 90 high the bands
            // start at 0, 30 and 60.
            background->draw(context, button, CPoint(i * width, state * background->getHeight() / 3.), 1.f);
        }
        context->setFontColor(disabled ? fontColorDisabled_ : highlighted ? fontColorActive_ : fontColor_);
        context->setFont(font_);
        context->drawString(std::to_string(number), button, kCenterText, true);
    }
    setDirty(false);
}

void VoiceModButtons::onMouseDownEvent(MouseDownEvent& event)
{
    // Consumed even when the click is then ignored, so other buttons, modifiers and double-clicks
    // end here too.
    event.consumed = true;
    if (event.clickCount != 1 || !event.buttonState.isLeft() || !event.modifiers.empty())
        return;
    const CRect view = getViewSize();
    // In a view 160 wide with eight buttons, a click at x = 50 gives 2.5, whose floor 2 plus the
    // minimum 1 selects button 3. setValue clamps a target outside the range.
    const double position = (lastButton() + 1) * (event.mousePosition.x - view.left) / view.getWidth();
    const float target = getMin() + static_cast<float>(std::floor(position));
    if (target == value)
        return;
    beginEdit();
    setValue(target);
    invalid();
    valueChanged();
    endEdit();
}

// --- VoiceModDisplay -----------------------------------------------------------------------------

namespace {

CColor withAlpha(CColor color, uint8_t alpha)
{
    color.alpha = alpha;
    return color;
}

}  // namespace

// The fine-drag start value is NaN until editStep stores a real one on the first Shift step over a
// bar.
VoiceModDisplay::VoiceModDisplay(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag), fineDragStartValue(std::numeric_limits<double>::quiet_NaN())
{
    // Ctrl-click and double-click set the middle here rather than opening text entry or
    // resetting to the default.
    setAllowPopText(false);
    setViewFlag(kViewFlagNoDefaultReset, true);
}

CColor VoiceModDisplay::namedColor(const char* name) const
{
    auto* listener = getVellListener();
    return listener ? listener->getUIColor(name) : kWhiteCColor;
}

void VoiceModDisplay::draw(CDrawContext* context)
{
    CView::draw(context);
    const CRect view = getViewSize();
    const double height = view.getHeight();
    const bool oscillator = displayMode < 2;
    const CColor fill = namedColor(oscillator ? "_VoicePanelDisplayFillOSC" : "_VoicePanelDisplayFillMOD");
    const CColor activeFill =
        namedColor(oscillator ? "_VoicePanelDisplayFillActiveOSC" : "_VoicePanelDisplayFillActiveMOD");
    const CColor line = namedColor(oscillator ? "_OSCParamColor" : "_MODSParamColor");
    context->setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    context->setLineWidth(lineWidth);
    // An eighth of the width, which must stay in step with kNumVoices.
    const double bar = view.getWidth() * 0.125;
    const double middle = view.top + height * 0.5;
    for (int32_t i = 0; i < kNumVoices; ++i) {
        const double x1 = view.left + i * bar;
        const double x2 = view.left + (i + 1) * bar - 1.;
        // With a voiceCount of 5, the bars at index 5 to 7 are inactive; a negative count turns
        // this off.
        const bool inactive = voiceCount >= 0 && i + 1 > voiceCount;
        const bool active = i == activeIndex;
        if (inactive) {
            context->setFillColor(CColor(0, 0, 0, 80));
            context->drawRect(CRect(x1, view.top, x2, view.bottom), kDrawFilled);
        }
        // Keeps the whole line inside the view. With a height of 100 and a line width of 2, value
        // 0 lies 1 above the bottom, value 1 lies 1 below the top and 0.5 falls exactly on the
        // middle.
        const double y = view.bottom - lineWidth * 0.5 + (lineWidth - height) * values[i];
        context->setFillColor(inactive ? withAlpha(fill, 30) : active ? activeFill : fill);
        // The fill runs from the middle to the value, so it grows up or down and is empty at 0.5.
        CRect filled(x1, std::min(middle, y), x2, std::max(middle, y));
        context->drawRect(filled, kDrawFilled);
        context->setFrameColor(inactive ? withAlpha(line, 30) : active ? kWhiteCColor : line);
        context->drawLine(CPoint(std::round(x1), std::round(y)), CPoint(std::round(x2), std::round(y)));
    }
}

// Clamped so that a drag beyond either side keeps editing the outermost bar, and so that the
// result is a valid index into values.
int32_t VoiceModDisplay::barAt(const CPoint& where) const
{
    const CRect view = getViewSize();
    const int32_t bar = static_cast<int32_t>((where.x - view.left) * kNumVoices / view.getWidth());
    return std::clamp(bar, 0, kNumVoices - 1);
}

void VoiceModDisplay::editStep(const MouseDownUpMoveEvent& event)
{
    const CRect view = getViewSize();
    const double height = view.getHeight();
    const double y = event.mousePosition.y - view.top;
    const int32_t bar = barAt(event.mousePosition);
    // Stored before valueChanged is called, so that the listener can tell which bar changed.
    lastTouchedIndex = bar;
    if (event.modifiers.is(ModifierKey::Shift)) {
        // The first Shift step on a bar only sets the anchor and reports nothing. Crossing to
        // another bar anchors again there, from that bar's own value.
        if (bar != fineDragIndex) {
            fineDragStartY = y;
            fineDragStartValue = values[bar];
            fineDragIndex = bar;
            return;
        }
        // Measured from the anchor rather than the last event, so small moves lose nothing to
        // rounding. With a height of 100 and a start of 0.5, dragging up by 30 gives 0.6.
        values[bar] = std::clamp(fineDragStartValue + (1. / 3.) / height * (fineDragStartY - y), 0., 1.);
    } else {
        // Drops the anchor, so that pressing Shift later in the same drag starts from the value
        // and height of that moment.
        fineDragIndex = -1;
        if (event.modifiers.is(ModifierKey::Control))
            values[bar] = 0.5;
        else
            values[bar] = std::clamp((height - y) / height, 0., 1.);
    }
    invalid();
    valueChanged();
}

void VoiceModDisplay::onMouseDownEvent(MouseDownEvent& event)
{
    event.consumed = true;
    if (!event.buttonState.isLeft())
        return;
    if (event.clickCount == 2 && !Prefs::instance().getBool(Prefs::Bool::DoubleClickForTextEntry)) {
        // An edit that is already open is reused, which keeps beginEdit and endEdit paired.
        if (!isEditing())
            beginEdit();
        lastTouchedIndex = barAt(event.mousePosition);
        values[lastTouchedIndex] = 0.5;
        valueChanged();
        endEdit();
        invalid();
        fineDragIndex = -1;
        // The edit is already closed here, so the rest of this gesture has nothing to do.
        event.ignoreFollowUpMoveAndUpEvents(true);
        return;
    }
    if (event.clickCount != 1)
        return;
    // The edit must be open before the first step, because that step may already report a change.
    beginEdit();
    editStep(event);
}

void VoiceModDisplay::onMouseMoveEvent(MouseMoveEvent& event)
{
    event.consumed = true;
    if (isEditing())
        editStep(event);
}

void VoiceModDisplay::onMouseUpEvent(MouseUpEvent& event)
{
    event.consumed = true;
    if (isEditing())
        endEdit();
    // Makes the next Shift drag set a fresh anchor, even on the same bar.
    fineDragIndex = -1;
}
