/*
 * Paints the whole view rectangle in the stored colour, then clears the dirty flag.
 */
#include "source/GUI/Views/ColorView.h"

#include "sdk/gui/draw/CDrawContext.h"

void ColorView::draw(vgui::CDrawContext* context)
{
    context->setFillColor(fillColor_);
    context->drawRect(getViewSize(), vgui::kDrawFilled);
    setDirty(false);
}
