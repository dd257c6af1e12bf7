/*
 * Draws a level as whole LEDs by splitting the view between two bitmaps, and tells the listener of
 * a plain left click without changing the value. The setters store state and mark the view dirty;
 * draw then takes the split point from litOffset and uses it for the target rectangles and the
 * bitmap offsets alike. The rectangles cached by setViewSize stay whole, because draw trims
 * copies.
 */
#include "source/GUI/Views/VellVuMeter.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CDrawContext.h"

#include <algorithm>
#include <cmath>

using namespace vgui;

namespace {

constexpr CColor kVuMeterClipColour{232, 52, 44, 255};

}  // namespace

VellVuMeter::VellVuMeter(const CRect& size, int32_t tag) : CControl(size, nullptr, tag, nullptr)
{
    // The base constructor cannot reach this class's override, so this call fills the cached
    // rectangles.
    setViewSize(size, false);
}

void VellVuMeter::setVertical(bool state)
{
    vertical_ = state;
    setDirty();
}

void VellVuMeter::setNbLed(int32_t count)
{
    nbLed_ = count;
    setDirty();
}

void VellVuMeter::setClipping(bool state)
{
    if (state == clipping_)
        return;
    clipping_ = state;
    setDirty();
}

void VellVuMeter::setValue(float newValue)
{
    const float before = getValue();
    CControl::setValue(std::clamp(newValue, getMin(), getMax()));
    // Compared after clamping, so a level beyond the range causes no further redraws once the
    // meter sits at its limit.
    if (getValue() != before)
        setDirty();
}

void VellVuMeter::setViewSize(const CRect& rect, bool invalid)
{
    CControl::setViewSize(rect, invalid);
    onRect_ = getViewSize();
    onRect_.normalize();
    offRect_ = onRect_;
}

// Takes the value as 0 to 1. With 10 LEDs, a vertical bitmap 100 high and a value of 0.72,
// floor(2.8 + 0.5) = 3 gives 30: three dark LEDs above seven lit ones.
double VellVuMeter::litOffset() const
{
    auto* on = getDrawBackground();
    if (!on || nbLed_ <= 0)
        return 0.;
    const double v = getValue();
    const double n = nbLed_;
    if (vertical_)
        return on->getHeight() * std::floor((1. - v) * n + 0.5) / n;
    return on->getWidth() * std::floor(n * v + 0.5) / n;
}

void VellVuMeter::draw(CDrawContext* context)
{
    auto* on = getDrawBackground();
    if (!on) {
        setDirty(false);
        return;
    }
    const double o = litOffset();
    CRect offRect = offRect_;
    CRect onRect = onRect_;
    CPoint onOffset;
    CPoint offOffset;
    if (vertical_) {
        offRect.bottom = offRect.top + o;
        onRect.top += o;
        onOffset = CPoint(0., o);
    } else {
        offRect.left += o;
        onRect.right = onRect.left + o;
        offOffset = CPoint(o, 0.);
    }
    if (offBitmap_ && offRect.getWidth() > 0. && offRect.getHeight() > 0.)
        offBitmap_->draw(context, offRect, offOffset);
    if (onRect.getWidth() > 0. && onRect.getHeight() > 0.)
        on->draw(context, onRect, onOffset);
    // Drawn last so that the band covers the LEDs, and shortened on a meter smaller than the band.
    if (clipping_) {
        CRect light = onRect_;
        if (vertical_)
            light.bottom = light.top + std::min(kClipLightSize, light.getHeight());
        else
            light.left = light.right - std::min(kClipLightSize, light.getWidth());
        context->setFillColor(kVuMeterClipColour);
        context->drawRect(light, kDrawFilled);
    }
    setDirty(false);
}

CMouseEventResult VellVuMeter::onMouseDown(CPoint&, const CButtonState& buttons)
{
    if (buttons.getButtonState() == kLButton && buttons.getModifierState() == 0)
        valueChanged();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
