/*
 * Draws and handles the small controls of the piano roll: a three-state fold switch, a scroll
 * button, a zoom button and a text readout that sizes itself. The controls take their colours from
 * the listener or the base class and clear their dirty flag once drawn. The fold switch opens an
 * edit on mouse down and settles its value on mouse up, while the zoom button redraws as the
 * pointer enters and leaves. The readout keeps its right edge in place and grows to the left.
 */
#include "source/GUI/PianoRoll/PianoRollButtons.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/IPlatformFont.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

// Without a listener the colour falls back to white, so a control can be built with a null one.
CColor listenerColour(IVellControlListener* listener, const char* name)
{
    return listener ? listener->getUIColor(name) : kWhiteCColor;
}

}  // namespace

NoteFoldButton::NoteFoldButton(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellOnOffButton(size, listener, tag)
{
    setAllowPopText(false);
    setViewFlag(kViewFlagNoDefaultReset, true);
}

void NoteFoldButton::draw(CDrawContext* context)
{
    const CBitmap* bitmap = getDrawBackground();
    // The bitmap holds two images stacked vertically, and any value above the minimum shows the
    // lower one. The middle and maximum states therefore look the same.
    drawBackgroundFrame(*this, context, bitmap && getValue() != getMin() ? bitmap->getHeight() / 2. : 0.);
    setDirty(false);
}

CMouseEventResult NoteFoldButton::onMouseDown(CPoint&, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    // The edit opened here is closed in onMouseUp, which ignores a release that had no matching
    // press.
    beginEdit();
    return kMouseEventHandled;
}

CMouseEventResult NoteFoldButton::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    if (!isEditing())
        return kMouseEventNotHandled;
    // With a range of 0 to 1, a click on a set button returns it to 0, a plain click on a cleared
    // one gives 0.5, and a Ctrl click gives 1. Ctrl must be the sole modifier; with Shift added
    // the result is 0.5. Releasing outside the button changes nothing but still ends the edit.
    if (getViewSize().pointInside(where)) {
        if (getValue() != getMin())
            setValue(getMin());
        else if (buttons.getModifierState() == kControl)
            setValue(getMax());
        else
            setValue(getMin() + (getMax() - getMin()) / 2.f);
        valueChanged();
        invalid();
    }
    endEdit();
    return kMouseEventHandled;
}

PianoRollScrollButton::PianoRollScrollButton(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellKickButton(size, listener, tag),
      backgroundColour(listenerColour(listener, "PianoRollScrollButtonBackground")),
      iconColour(listenerColour(listener, "PianoRollScrollButtonIcon")), font_(new CFontDesc("Arial", 10.))
{
    setAllowPopText(false);
    setViewFlag(kViewFlagNoDefaultReset, true);
}

PianoRollScrollButton::~PianoRollScrollButton()
{
    // The font is reference counted, so the reference taken by new in the constructor is given
    // back with forget and not with delete.
    font_->forget();
}

void PianoRollScrollButton::draw(CDrawContext* context)
{
    // A background bitmap leaves the drawing to the base class; the coloured rectangle and arrow
    // character are the fallback without one.
    if (getDrawBackground()) {
        VellKickButton::draw(context);
        return;
    }
    context->setFillColor(backgroundColour);
    context->drawRect(getViewSize(), kDrawFilled);
    context->setFont(font_);
    context->setFontColor(iconColour);
    context->drawString(scrollLeft ? "<" : ">", getViewSize(), kCenterText);
    setDirty(false);
}

ZoomToFitButton::ZoomToFitButton(const CRect& size, IVellControlListener* listener, int32_t tag)
    : VellKickButton(size, listener, tag), frameColour(listenerColour(listener, "PianoRollButtonFrame")),
      highlightColour(listenerColour(listener, "PianoRollButtonFrameHighlight"))
{
    setAllowPopText(false);
    setViewFlag(kViewFlagNoDefaultReset, true);
}

void ZoomToFitButton::draw(CDrawContext* context)
{
    const CRect view = getViewSize();
    context->setFrameColor(hover_ ? highlightColour : frameColour);
    context->setLineWidth(1.0);
    context->drawRect(view, kDrawStroked);
    // Insets are floored to whole pixels. A 24 by 24 view gets insets of 6 and an inner square of
    // 12, so the bracket arms are 3 long and the diagonals reach 3.96 inwards.
    const double insetX = std::floor(view.getWidth() / 4.0);
    const double insetY = std::floor(view.getHeight() / 4.0);
    const CRect inner(view.left + insetX, view.top + insetY, view.right - insetX, view.bottom - insetY);
    const double m = inner.getWidth() / 4.0;
    const double dx = inner.getWidth() * 0.33;
    const double dy = inner.getHeight() * 0.33;
    const CPoint corners[4] = {{inner.left, inner.top},
                               {inner.right, inner.top},
                               {inner.left, inner.bottom},
                               {inner.right, inner.bottom}};
    for (const auto& corner : corners) {
        // The signs point from a corner towards the centre. Comparing doubles for equality works
        // here because the corners are copies of the same inner values.
        const double sx = corner.x == inner.left ? 1.0 : -1.0;
        const double sy = corner.y == inner.top ? 1.0 : -1.0;
        context->drawLine(corner, CPoint(corner.x + sx * m, corner.y));
        context->drawLine(corner, CPoint(corner.x, corner.y + sy * m));
        context->drawLine(corner, CPoint(corner.x + sx * dx, corner.y + sy * dy));
    }
    setDirty(false);
}

CMouseEventResult ZoomToFitButton::onMouseEntered(CPoint&, const CButtonState&)
{
    hover_ = true;
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult ZoomToFitButton::onMouseExited(CPoint&, const CButtonState&)
{
    hover_ = false;
    invalid();
    return kMouseEventHandled;
}

PianoRollInfoText::PianoRollInfoText(const CRect& size, IVellControlListener* listener)
    : VellParamDisplay(size, listener)
{
    setAllowPopText(false);
    setViewFlag(kViewFlagNoDefaultReset, true);
    setMouseEnabled(false);
}

double PianoRollInfoText::textWidth() const
{
    const auto* font = getFont();
    const auto platform = font ? font->getPlatformFont() : nullptr;
    // With no font or platform font the width is 0, and the control shrinks to its padding.
    return platform ? platform->getStringWidth(text_) : 0.0;
}

void PianoRollInfoText::setInfoText(const std::string& text)
{
    // The right edge is saved first because sizeToFit keeps the left one and moves the right. A
    // view from 100 to 160, 20 high, with text 70 wide becomes 100 to 190, then shifts by -30 to
    // 70 to 160. The text must be stored before that call, which measures it.
    const double right = getViewSize().right;
    text_ = text;
    setDirty();
    sizeToFit();
    CRect size = getViewSize();
    size.offset(right - size.right, 0.);
    setViewSize(size);
    setMouseableArea(size);
}

bool PianoRollInfoText::sizeToFit()
{
    CRect size = getViewSize();
    // The height doubles as horizontal padding, so the margin grows with the control.
    size.setWidth(size.getHeight() + textWidth());
    setViewSize(size);
    setMouseableArea(size);
    return true;
}

void PianoRollInfoText::draw(CDrawContext* context)
{
    if (text_.empty()) {
        setDirty(false);
        return;
    }
    context->setDrawMode(kAntiAliasing);
    context->setLineWidth(1.0);
    context->setFont(getFont());
    const CRect view = getViewSize();
    const double width = context->getStringWidth(text_);
    // The box is measured again with the drawing context and laid out from the right edge, with 20
    // pixels added to the text width.
    const CRect box(view.right - (width + 20.0), view.top, view.right, view.bottom);
    context->setFillColor(getBackColor());
    context->drawRect(box, kDrawFilled);
    context->setFrameColor(getFrameColor());
    context->drawRect(box, kDrawStroked);
    context->setFontColor(getFontColor());
    context->drawString(text_, box, getHoriAlign());
    setDirty(false);
}
