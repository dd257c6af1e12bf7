/*
 * Renders an area through a callback into a cached bitmap, then copies that bitmap to the context.
 * draw widens the area to whole device pixels, adds that placement to the caller's key and
 * rasterizes only when the combined key differs from the stored one. fits has to hold beforehand,
 * because draw takes m11 as the scale of both axes.
 */
#include "source/GUI/Views/PixelLayer.h"

#include <cmath>

using namespace vgui;

bool PixelLayer::fits(const CDrawContext& context)
{
    const CGraphicsTransform& t = context.getCurrentTransform();
    return t.isAxisAligned() && t.m11 > 0. && t.m11 == t.m22 && std::isfinite(t.m11) && std::isfinite(t.dx) &&
           std::isfinite(t.dy);
}

void PixelLayer::draw(CDrawContext& context, const CRect& area, std::vector<double> key, const Render& render)
{
    const CGraphicsTransform& t = context.getCurrentTransform();
    const double scale = context.getScaleFactor() * t.m11;
    const CPoint corner = t.transformed(area.getTopLeft());
    // Rounding outwards covers partly touched pixels: at a total scale of 2, a corner at 10.25 and
    // a width of 5 span 20.5 to 30.5, so left is 20 and width is 11.
    const double left = std::floor(corner.x * context.getScaleFactor());
    const double top = std::floor(corner.y * context.getScaleFactor());
    const double width = std::ceil(corner.x * context.getScaleFactor() + area.getWidth() * scale) - left;
    const double height = std::ceil(corner.y * context.getScaleFactor() + area.getHeight() * scale) - top;
    if (!(width > 0.) || !(height > 0.))
        return;
    // The place on the device is part of what the pixels show.
    key.insert(key.end(), {scale, corner.x * context.getScaleFactor() - left,
                           corner.y * context.getScaleFactor() - top, width, height});
    // Only the fractions of the corner are in the key, so a move by whole device pixels reuses the
    // bitmap. A failed creation leaves bitmap_ null and is tried again at the next draw.
    if (!bitmap_ || key != key_) {

        key_ = std::move(key);
        auto offscreen = COffscreenContext::create(CPoint(width / scale, height / scale), scale);
        bitmap_ = offscreen ? shared(offscreen->getBitmap()) : nullptr;
        if (auto pixels = bitmap_ ? CBitmapPixelAccess::create(bitmap_.get()) : nullptr) {
            // One rasterizer serves every layer drawn on this thread (the editor's), so its working
            // memory is paid once, not per layer or per open editor.
            thread_local PixelRasterizer raster;
            raster.attach(pixels->getAddress(), int32_t(pixels->getBitmapWidth()),
                          int32_t(pixels->getBitmapHeight()), int32_t(pixels->getBytesPerRow()));
            // Applied from right to left: view to context, context to device pixels, then the
            // shift that puts the layer's corner at 0, 0.
            const CGraphicsTransform toPixels =
                CGraphicsTransform(1., 0., 0., 1., -left, -top) *
                CGraphicsTransform(context.getScaleFactor(), 0., 0., context.getScaleFactor(), 0., 0.) * t;
            render(raster, toPixels);
        }
    }
    if (!bitmap_)
        return;
    const CPoint pixels = bitmap_->getPlatformBitmap()->getSize();
    const CPoint origin =
        t.inverse().transformed(CPoint(left / context.getScaleFactor(), top / context.getScaleFactor()));
    context.drawBitmap(*bitmap_, CRect(origin, CPoint(pixels.x / scale, pixels.y / scale)));
}
