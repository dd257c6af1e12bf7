/*
 * Scrolls in both directions and paints its own background in place of the toolkit's.
 */
#include "source/GUI/Views/VellScrollView.h"

#include "sdk/gui/draw/CDrawContext.h"

using namespace vgui;

VellScrollView::VellScrollView(const CRect& size)
    : CScrollView(size, CRect(), kHorizontalScrollbar | kVerticalScrollbar, 16.)
{}

void VellScrollView::drawBackgroundRect(CDrawContext* context, const CRect& rect)
{
    const CColor background = getBackgroundColor();
    // The fill is skipped only when the colour is fully opaque and the view is transparent; a
    // colour with alpha 128 is painted either way.
    if (!(background.alpha == 255 && getTransparency())) {
        CRect area = rect;
        area.right += 1.;
        area.top -= 1.;
        context->setDrawMode(kAliasing);
        context->setFillColor(background);
        context->drawRect(area, kDrawFilled);
    }
    if (drawsFrame()) {
        context->setDrawMode(kAliasing);
        context->setFrameColor(background);
        context->setLineWidth(1.);
        context->drawRect(CRect(0., 0., getViewSize().getWidth(), getViewSize().getHeight()), kDrawStroked);
    }
}
