/*
 * Draws a tab for one modulation source and tells a click on it from a drag out of it. Setters
 * store what the tab shows and request a redraw when it changes. Moves without the left button
 * track the hovered half, which chooses between the X and Y source and also shapes the drag label.
 * A press opens an edit; leaving the tab with the button held hands over to the listener's drag,
 * and a release without a started drag reports the value as a click. The drag image is built from
 * the same label and badge.
 */
#include "source/GUI/Views/ModSourceView.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/events/LegacyEvents.h"
#include "sdk/gui/frame/CFrame.h"
#include "source/GUI/ModulationAssignment.h"
#include "source/GUI/Views/EditorUtilities.h"

#include <algorithm>
#include <cctype>

using namespace vgui;

namespace {

constexpr int32_t kModSourceModWheel = 1;
constexpr int32_t kModSourceNote = 17;
constexpr CCoord kBadgeWidth = 17.;
constexpr CCoord kBadgeHeight = 15.;
constexpr CCoord kBadgeStep = 16.;
constexpr CCoord kWideTab = 60.;
// The left and right slices of a numbered tab's background keep their width.
constexpr CCoord kSliceWidth = 6.;

int32_t knownSource(int32_t source)
{
    return source >= 0 && source < kNumModSources ? source : 0;
}

std::string upperCased(std::string text)
{
    // The cast matters because std::toupper is undefined for negative values, which a plain char
    // can hold for bytes above 127.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The named tabs that draw their label: the envelopes, velocity and note.
bool drawsLabel(int32_t source)
{
    return (source >= 2 && source <= 5) || source == 16 || source == kModSourceNote;
}

}  // namespace

ModSourceView::ModSourceView(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellControl(size, listener, tag)
{
    setAllowPopText(false);
}

void ModSourceView::setSource(int32_t source)
{
    source = knownSource(source);
    if (source_ != source) {
        source_ = source;
        invalid();
    }
}

void ModSourceView::setYSource(int32_t source)
{
    source = knownSource(source);
    if (ySource_ != source) {
        ySource_ = source;
        invalid();
    }
}

void ModSourceView::setHoveredHalf(int32_t half)
{
    if (hoveredHalf_ == half)
        return;
    // Stored before the listener is called, so that getEffectiveSource already answers for the new
    // half. Without a Y source both halves mean the same source and the hover text need not be
    // asked for again.
    hoveredHalf_ = half;
    invalid();
    if (ySource_ != 0)
        if (auto* listener = getVellListener())
            listener->getHoverText(this);
}

void ModSourceView::setAssignCount(uint8_t count)
{
    if (assignCount_ != count) {
        assignCount_ = count;
        invalid();
    }
}

void ModSourceView::setHighlighted(bool state)
{
    if (highlighted_ != state) {
        highlighted_ = state;
        invalid();
    }
}

bool ModSourceView::setLiveValue(std::optional<double> value)
{
    // Two empty values also compare equal, so a tab without a ring is not redrawn for repeated
    // empty updates. Going from a value to empty removes the ring.
    if (liveValue_ == value)
        return false;
    liveValue_ = value;
    invalid();
    return true;
}

CColor ModSourceView::color(const char* name) const
{
    auto* listener = getVellListener();
    return listener ? listener->getUIColor(name) : kWhiteCColor;
}

std::string ModSourceView::getDragText() const
{
    std::string text;
    if (source_ == kModSourceModWheel)
        text = "M.W.";
    else if (source_ == kModSourceNote)
        text = "NOTE";
    else
        text = upperCased(modSourceName(source_));
    if (number_ >= 0 && ySource_ != 0 && hoveredHalf_ != 0)
        text += hoveredHalf_ == 2 ? " Y" : " X";
    return text;
}

SharedPointer<CBitmap> ModSourceView::getDragBitmap(double scale)
{
    // Written as a negated comparison so that a NaN scale is caught along with zero and negative
    // ones; these fall back to a scale of 1.
    if (!dragBackground_ || !(scale > 0.))
        return renderViewOffscreen(this, scale > 0. ? scale : 1.);
    const CPoint size = dragBackground_->getSize();
    return renderBitmapOffscreen(CPoint(size.x * scale, size.y * scale), 2., [&](CDrawContext& context) {
        // The bitmap is already sized for the scale, 150 by 57 for a 100 by 38 background at 1.5.
        // The transform lets drawDragImage keep using the background's own coordinates.
        CDrawContext::Transform scaled(context, CGraphicsTransform().scale(scale, scale));
        drawDragImage(&context);
    });
}

void ModSourceView::drawDragImage(CDrawContext* context)
{
    const CCoord w = dragBackground_ ? dragBackground_->getWidth() : getWidth();
    context->setDrawMode(kAntiAliasing);
    if (dragBackground_)
        dragBackground_->draw(context, CRect(CPoint(), dragBackground_->getSize()));
    context->setFont(font_ ? font_.get() : kNormalFontSmall);
    context->setFontColor(color("TextModTabs"));
    context->drawString(getDragText(), CRect(18., 0., w - 20., 38.), kCenterText);
    const bool rightHalfOfXY = number_ >= 0 && ySource_ != 0 && hoveredHalf_ == 2;
    // The column at x 18 is the one draw uses for a selected tab, and the count picks the row: 3
    // starts at y 48. The badge is left out when the Y half is dragged.
    if (badge_ && !rightHalfOfXY)
        badge_->draw(context, CRect(w - 50., 11., w - 50. + kBadgeWidth, 11. + kBadgeHeight),
                     CPoint(18., assignCount_ * kBadgeStep));
}

// --- Drawing -------------------------------------------------------------------------------------

int32_t ModSourceView::backgroundFrame() const
{
    // Frame 0 is plain, 1 highlighted, 2 selected and highlighted, and 3 selected alone. A
    // background with three frames or fewer has no frame 3, so a selected tab uses 2 there in both
    // states.
    if (isSelected())
        return highlighted_ || frameCount_ <= 3 ? 2 : 3;
    return highlighted_ ? 1 : 0;
}

void ModSourceView::drawBackground(CDrawContext* context, int32_t frame) const
{
    CBitmap* background = getDrawBackground();
    if (!background)
        return;
    const CRect size = getViewSize();
    // A frame height that was not set falls back to the view's height. Frame 2 with a height of 24
    // starts at y 48.
    const CCoord frameHeight = frameHeight_ > 0. ? frameHeight_ : size.getHeight();
    background->draw(context, size, CPoint(0., frame * frameHeight));
}

void ModSourceView::drawNumberedBackground(CDrawContext* context, int32_t frame) const
{
    CBitmap* background = getDrawBackground();
    if (!background)
        return;
    const CRect size = getViewSize();
    const CCoord frameHeight = frameHeight_ > 0. ? frameHeight_ : size.getHeight();
    const CCoord top = frame * frameHeight;
    const CCoord bw = background->getWidth();
    const auto source = [&](CCoord left, CCoord right) { return CRect(left, top, right, top + frameHeight); };
    const auto dest = [&](CCoord left, CCoord right) {
        return CRect(size.left + left, size.top, size.left + right, size.bottom);
    };
    const CCoord w = size.getWidth();
    context->drawBitmapScaled(*background, source(0., kSliceWidth), dest(0., kSliceWidth));
    // The middle slice alone is stretched. It reaches one unit under and over its neighbours, so
    // rounding leaves no gap: in a tab 80 wide with a bitmap 40 wide, source 6..34 fills 5..75.
    // The right slice is drawn last and covers the overlap on its side.
    context->drawBitmapScaled(*background, source(kSliceWidth, bw - kSliceWidth), dest(5., w - 5.));
    context->drawBitmapScaled(*background, source(bw - kSliceWidth, bw), dest(w - kSliceWidth, w));
}

void ModSourceView::draw(CDrawContext* context)
{
    const CRect size = getViewSize();
    const CCoord width = size.getWidth();
    const bool selected = isSelected();
    const int32_t frame = backgroundFrame();
    context->setDrawMode(kAntiAliasing);
    context->setFontColor(color("TextModTabs"));
    const CFontDesc* font = font_ ? font_.get() : kNormalFontSmall;
    context->setFont(font);
    if (number_ < 0)
        drawBackground(context, frame);
    else
        drawNumberedBackground(context, frame);
    const auto at = [&](CCoord left, CCoord top, CCoord right, CCoord bottom) {
        return CRect(size.left + left, size.top + top, size.left + right, size.top + bottom);
    };
    if (number_ < 0) {
        if (drawsLabel(source_)) {
            CCoord x = source_ >= 16 ? 5. : 8.;
            if (selected && dragIcon_) {
                dragIcon_->draw(context, at(5., 6., 5. + dragIcon_->getWidth(), 6. + dragIcon_->getHeight()));
                x += 16.;
            }
            const std::string label = source_ == kModSourceNote ? "NOTE" : upperCased(modSourceName(source_));
            context->drawString(label, at(x, 6., width, 18.), kLeftText);
        }
    } else if (ySource_ != 0 && hoveredHalf_ != 0) {
        // While a half is hovered, the letters replace the number, and the early return below also
        // leaves out the badge and the live ring.
        const CColor white = kWhiteCColor;
        CColor dim = white;
        dim.alpha = 128;
        context->setFontColor(hoveredHalf_ == 1 ? white : dim);
        context->drawString("X", at(4., 2., width / 2., 24.));
        context->setFontColor(hoveredHalf_ == 2 ? white : dim);
        context->drawString("Y", at(width / 2., 2., width - 4., 24.));
        context->setFrameColor(dim);
        context->setLineWidth(0.5);
        context->drawLine(CPoint(size.left + width / 2., size.top + 6.),
                          CPoint(size.left + width / 2., size.top + 20.));
        setDirty(false);
        return;
    } else {
        CCoord x = 8.;
        // Tabs up to 60 wide have room for the number alone. Wider ones put "LFO " before it and
        // move x on by the measured width, which has to come from the font set on the context for
        // the number to follow directly.
        if (width > kWideTab) {
            if (selected && dragIcon_) {
                dragIcon_->draw(context, at(5., 6., 5. + dragIcon_->getWidth(), 6. + dragIcon_->getHeight()));
                x = 24.;
            }
            context->drawString("LFO ", at(x, 6., width, 18.), kLeftText);
            x += measureTextWidth("LFO ", font);
        }
        context->drawString(std::to_string(number_ + 1), at(x, 6., width, 18.), kLeftText);
    }
    if (badge_) {
        const CCoord left = width - 23. + badgeOffset_.x;
        // The count picks the row of the badge bitmap and the selection its column: 2 on a
        // selected tab reads from x 18, y 32.
        const CCoord top = 5. + badgeOffset_.y;
        badge_->draw(context, at(left, top, left + kBadgeWidth, top + kBadgeHeight),
                     CPoint(selected ? 18. : 0., assignCount_ * kBadgeStep));
    }
    if (liveValue_) {
        context->setFrameColor(color(getValue() != 0.f ? "kMyWhiteCColor" : "LFOLineColor"));
        context->setLineWidth(2.);
        const CCoord left = width - 23. + badgeOffset_.x;
        // The ring shares the badge's offset, so the two move together. It starts at 135 degrees
        // and spans at most 270, leaving a quarter open: 0.5 ends at 270 degrees, and values
        // outside 0..1 stop at the ends.
        context->drawArc(at(left + 1., badgeOffset_.y + 6., left + 16., badgeOffset_.y + 21.5), 135.f,
                         135.f + 270.f * static_cast<float>(std::clamp(*liveValue_, 0., 1.)));
    }
    setDirty(false);
}

// --- Mouse ---------------------------------------------------------------------------------------

void ModSourceView::hoverAt(const CPoint& where)
{
    // The exact centre counts as the right half. The half is also recorded on tabs without a Y
    // source, where the readers test ySource_ first.
    setHoveredHalf(where.x < getViewSize().getCenter().x ? 1 : 2);
}

CMouseEventResult ModSourceView::onMouseEntered(CPoint& where, const CButtonState&)
{
    hoverAt(where);
    return kMouseEventHandled;
}

CMouseEventResult ModSourceView::onMouseExited(CPoint&, const CButtonState&)
{
    setHoveredHalf(0);
    return kMouseEventHandled;
}

CMouseEventResult ModSourceView::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    beginEdit();
    dragStarted_ = movedOut_ = false;
    invalid();
    // A press inside the tab just resets the cursor there; going through the move handler keeps
    // the inside and outside rules in one place.
    return onMouseMoved(where, buttons);
}

CMouseEventResult ModSourceView::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    // With the left button held the half is left alone by moves, so a drag keeps the source it was
    // pressed on even as the pointer crosses the middle.
    if (!buttons.isLeftButton()) {
        hoverAt(where);
        return kMouseEventHandled;
    }
    if (getViewSize().pointInside(where)) {
        if (CFrame* frame = getFrame())
            frame->setCursor(kCursorDefault);
        invalid();
        return kMouseEventHandled;
    }
    auto* listener = getVellListener();
    const int32_t modifiers = buttons.getModifierState();
    // The test is for Shift alone, so Shift with another modifier counts as an ordinary drag.
    // Named tabs take this branch whatever is held.
    if (number_ < 0 || modifiers != kShift) {
        if (!dragStarted_) {
            // Set before the listener is called, so that a further move during the same press,
            // even one arriving inside that call, does not begin a second drag.
            dragStarted_ = true;
            if (listener)
                listener->beginControlDrag(this, where, buttons);
        }
        return kMouseEventHandled;
    }
    movedOut_ = true;
    // Reached when Shift is added after an ordinary drag has begun. The value is reported and the
    // flag cleared, so this runs once per such switch, while the drag request below is repeated
    // for each move outside the tab.
    if (dragStarted_) {
        valueChanged();
        dragStarted_ = false;
    }
    if (listener)
        listener->beginControlDrag(this, where, buttons);
    return kMouseEventHandled;
}

CMouseEventResult ModSourceView::onMouseUp(CPoint&, const CButtonState&)
{
    // A started drag suppresses the report, so dragging a source out does not also select it. The
    // Shift path leaves the flag false, so its release still reports. The report comes before
    // endEdit and so falls within the edit.
    if (!dragStarted_)
        valueChanged();
    endEdit();
    dragStarted_ = movedOut_ = false;
    invalid();
    return kMouseEventHandled;
}
