/*
 * Draws the small rounded chips of the preset browser: an on/off filter button, and a tag with a
 * cross at its right end that reports a click. Both look up their colours by name on each draw,
 * and both measure their text with the font they draw with, so sizeToFit() has to run again after
 * a change of name or font.
 */
#include "source/GUI/PresetBrowser/PresetChips.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/IPlatformFont.h"
#include "source/GUI/Views/IVellControlListener.h"

#include <cmath>

using namespace vgui;

namespace {

// Falls back to white when there is no colour source, so a chip can be drawn without one.
CColor colourOf(IVellControlListener* colours, const char* name)
{
    return colours ? colours->getUIColor(name) : kWhiteCColor;
}

// Gives 0 when the font or its platform font is missing, which leaves a fitted chip with just its
// padding.
CCoord textWidth(const CFontDesc* font, const std::string& text)
{
    const auto platformFont = font ? font->getPlatformFont() : nullptr;
    return platformFont ? platformFont->getStringWidth(text) : 0.;
}

void fillChip(CDrawContext* context, const CRect& size, const CColor& fill)
{
    // Insetting by 1 on each side turns a 60 x 20 view into a 58 x 18 chip, leaving a gap between
    // neighbours.
    CRect chip = size;
    chip.inset(1., 1.);
    if (auto path = context->createRoundRectGraphicsPath(chip, 3.)) {
        context->setFillColor(fill);
        context->drawGraphicsPath(*path, CDrawContext::kPathFilled);
    }
}

}  // namespace

// Keeps hue and lightness, fixes saturation at 0.2 and cuts alpha to a third by integer division,
// so 255 becomes 85.
CColor unfocusedSelection(CColor colour)
{
    double hue = 0.;
    double saturation = 0.;
    double lightness = 0.;
    colour.toHSL(hue, saturation, lightness);
    const uint8_t alpha = colour.alpha;
    colour.fromHSL(hue, 0.2, lightness);
    colour.alpha = static_cast<uint8_t>(alpha / 3);
    return colour;
}

SharedPointer<CFontDesc> makeBarlowSemiCondensedFont(double size)
{
    return makeOwned<CFontDesc>("BarlowSemiCondensed", size);
}

PresetFilterButton::PresetFilterButton(const CRect& size, IVellControlListener* colours, std::string name)
    : COnOffButton(size, nullptr, -1), colours_(colours), name_(std::move(name)),
      font_(makeBarlowSemiCondensedFont(12.))
{
    setWantsFocus(false);
}

void PresetFilterButton::draw(CDrawContext* context)
{
    const bool on = getValue() != 0.f;
    fillChip(context, getViewSize(), colourOf(colours_, on ? "PresetTagFillSelected" : "PresetTagFill"));
    context->setFont(font_);
    context->setFontColor(colourOf(colours_, on ? "PresetTagTextSelected" : "PresetTagText"));
    context->drawString(name_, getViewSize(), kCenterText);
    setDirty(false);
}

bool PresetFilterButton::sizeToFit()
{
    CRect size = getViewSize();
    // One height of padding, split evenly by the centred text: 40 wide text in an 18 high chip
    // gives 58.
    size.setWidth(textWidth(font_, name_) + size.getHeight());
    setViewSize(size);
    // The mouse area is held apart from the view size, so it must follow or clicks would still use
    // the old rectangle.
    setMouseableArea(size);
    return true;
}

PresetTagButton::PresetTagButton(const CRect& size, IControlListener* listener, int32_t tag)
    : CControl(size, listener, tag), font_(makeBarlowSemiCondensedFont(12.))
{}

void PresetTagButton::draw(CDrawContext* context)
{
    const CRect size = getViewSize();
    fillChip(context, size, colourOf(colours_, "PresetTagFill"));
    const CColor text = colourOf(colours_, "PresetTagText");
    context->setFont(font_);
    context->setFontColor(text);
    CRect label = size;
    label.left += size.getHeight() / 4.;
    context->drawString(name_, label, kLeftText);
    const double h = size.getHeight();
    context->setFrameColor(text);
    context->setLineWidth(2.);
    // The cross sits in a square as wide as the chip is high, 6 in from its edges: with right 100
    // and height 20 it spans x 86 to 94.
    context->drawLine({size.right - h + 6., size.top + 6.}, {size.right - 6., size.bottom - 6.});
    context->drawLine({size.right - h + 6., size.bottom - 6.}, {size.right - 6., size.top + 6.});
    context->setLineWidth(1.);
    setDirty(false);
}

CMouseEventResult PresetTagButton::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    // Same square as the cross in draw(): with right 100 and height 20, x must exceed 80. Left
    // clicks elsewhere on the chip are consumed without a report.
    if (where.x > getViewSize().right - getViewSize().getHeight()) {
        beginEdit();
        setValue(getMax());
        valueChanged();
        endEdit();
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool PresetTagButton::sizeToFit()
{
    CRect size = getViewSize();
    // The 1.3 heights cover the quarter-height label indent, the full-height cross square and a
    // little slack: 40 wide text at height 20 gives 66.
    size.setWidth(std::ceil(textWidth(font_, name_) + 1.3 * size.getHeight()));
    setViewSize(size);
    setMouseableArea(size);
    return true;
}

CView* PresetTagButton::newCopy() const
{
    auto* copy = new PresetTagButton(getViewSize(), getListener(), getTag());
    // The constructor takes none of these, so a field added to the class must be copied here too.
    copy->colours_ = colours_;
    copy->name_ = name_;
    copy->font_ = font_;
    return copy;
}
