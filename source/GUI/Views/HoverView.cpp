#include "source/GUI/Views/HoverView.h"

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CDrawContext.h"

using namespace vgui;

HoverView::HoverView(const CRect& size) : CView(size)
{
    CView::setMouseEnabled(false);
}

void HoverView::setMouseEnabled(bool)
{
    CView::setMouseEnabled(false);
}

void HoverView::draw(CDrawContext* context)
{
    if (highlighted_) {
        if (fillColor_.alpha != 0) {
            context->setFillColor(fillColor_);
            context->drawRect(getViewSize(), kDrawFilled);
        }
        // Never mouse-enabled, so the disabled background is the one to show when there is one.
        auto* bitmap = getDisabledBackground() ? getDisabledBackground() : getBackground();
        if (bitmap)
            bitmap->draw(context, getViewSize());
    }
    setDirty(false);
}
