/*
 * Renders drawing code into offscreen bitmaps and compares single pixels of the result with
 * expected colours. A test passes a drawing callback and gets the pixels back as an image, or
 * lists coloured rectangles and gets a bitmap to use as drawing input. The pixel check returns a
 * gtest assertion result, so a mismatch names the place and both colours. The helpers share no
 * state between calls.
 */
#pragma once

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/testing/ImageComparison.h"

#include <gtest/gtest.h>

#include <functional>

namespace vgui::testing {

// Renders a drawing function offscreen (size in points) and answers the pixels.
inline RgbaImage renderImage(const CPoint& size, double scale, const std::function<void(CDrawContext&)>& draw)
{
    auto bitmap = renderBitmapOffscreen(size, scale, draw);
    // If the render gives no bitmap, the caller gets a default-constructed image.
    return bitmap ? readImage(*bitmap) : RgbaImage{};
}

// A bitmap of solid colour blocks: each entry paints one rectangle (in pixels).
struct Block
{
    CRect rect;
    CColor color;
};
inline SharedPointer<CBitmap> makeBlockBitmap(const CPoint& pixelSize, const std::vector<Block>& blocks,
                                              double scaleFactor = 1.)
{
    // Drawing at scale 1 makes one drawing unit one pixel, which is what lets the rectangles be
    // given in pixels. Blocks are painted in list order, so an opaque later one covers an earlier
    // one where they overlap.
    auto bitmap = renderBitmapOffscreen(pixelSize, 1., [&](CDrawContext& c) {
        for (const auto& b : blocks) {
            c.setFillColor(b.color);
            c.drawRect(b.rect, kDrawFilled);
        }
    });
    // Set after the drawing, so the factor leaves the positions of the painted blocks alone.
    bitmap->getPlatformBitmap()->setScaleFactor(scaleFactor);
    return bitmap;
}

inline ::testing::AssertionResult probeIs(const RgbaImage& image, int x, int y, const CColor& expected)
{
    // Runs before at() reads the pixel. In an image 10 wide, x = 9 is the last column and x = 10
    // fails here; an image of width 0 fails at any x.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return ::testing::AssertionFailure() << "probe (" << x << "," << y << ") outside the image";
    const CColor& c = image.at(x, y);
    // The match is exact, with no tolerance, so a probe point should lie clear of antialiased
    // edges.
    if (c == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is " << toColorString(c)
                                         << ", expected " << toColorString(expected);
}

}  // namespace vgui::testing
