#include "source/GUI/Views/ImageView.h"

#include "sdk/gui/base/CGraphicsTransform.h"
#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CDrawContext.h"

using namespace vgui;

void ImageView::draw(CDrawContext* context)
{
    auto* bitmap = getBackground();
    if (!bitmap || bitmap->getWidth() <= 0. || bitmap->getHeight() <= 0.)
        return;
    const CRect& size = getViewSize();
    const double sx = size.getWidth() / bitmap->getWidth();
    const double sy = size.getHeight() / bitmap->getHeight();
    // The bitmap is drawn at its own size in a space scaled about the view's origin.
    CGraphicsTransform transform;
    transform.translate(-size.left, -size.top).scale(sx, sy).translate(size.left, size.top);
    CDrawContext::Transform scoped(*context, transform);
    bitmap->draw(context, CRect(size.getTopLeft(), bitmap->getSize()));
}
