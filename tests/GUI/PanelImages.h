// Golden images of product panels: the default skin's art for a description's bitmaps, a view's
// rectangle cut out of the rendered frame, images of one width stacked into one, and the tolerance
// for panels with text.
#pragma once

#include "resources/skin/SkinArt.h"
#include "sdk/gui/uidesc/UIAttributes.h"

#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/gui/views/CView.h"

#include <gtest/gtest.h>

#include <vector>

namespace panel_images {

// The bitmap of a description's bitmap node whose "path" names a piece of the default skin's art
// ("hover_light.png"), drawn at the first skin scale; null for any other.
inline vgui::SharedPointer<vgui::CBitmap> skinArtBitmap(const std::string&, const vgui::UIAttributes& node)
{
    const std::string* path = node.getAttributeValue("path");
    for (const auto& piece : skinArtPieces())
        if (path && *path == std::string(piece.name) + ".png")
            return renderSkinArt(piece, kSkinScaleFactors[0]);
    return nullptr;
}

// A rectangle of an image (inside it).
inline vgui::testing::RgbaImage cropOf(const vgui::testing::RgbaImage& image, const vgui::CRect& r)
{
    vgui::testing::RgbaImage part;
    part.width = static_cast<int>(r.getWidth());
    part.height = static_cast<int>(r.getHeight());
    part.pixels.reserve(static_cast<size_t>(part.width) * static_cast<size_t>(part.height));
    for (int y = 0; y < part.height; ++y)
        for (int x = 0; x < part.width; ++x)
            part.pixels.push_back(image.at(static_cast<int>(r.left) + x, static_cast<int>(r.top) + y));
    return part;
}

// The frame drawn now, cut to a view's rectangle in the frame.
inline vgui::testing::RgbaImage viewImage(vgui::testing::FrameHarness& harness, vgui::CView* view)
{
    vgui::CBitmap* frame = harness.render();
    EXPECT_NE(frame, nullptr);
    if (!frame || !view)
        return {};
    // The view's rectangle is in its parent's coordinates.
    vgui::CRect r = view->getViewSize();
    vgui::CPoint topLeft = r.getTopLeft();
    if (auto* parent = view->getParentView())
        parent->localToFrame(topLeft);
    r.moveTo(topLeft);
    return cropOf(vgui::testing::readImage(*frame), r);
}

// Images of one width, one below the other.
inline vgui::testing::RgbaImage stacked(const std::vector<vgui::testing::RgbaImage>& images)
{
    vgui::testing::RgbaImage all;
    all.width = images.empty() ? 0 : images.front().width;
    for (const auto& image : images) {
        EXPECT_EQ(image.width, all.width);
        all.height += image.height;
        all.pixels.insert(all.pixels.end(), image.pixels.begin(), image.pixels.end());
    }
    return all;
}

// Text edges may move with the font version; the drawings themselves may not.
inline vgui::testing::ImageTolerance textTolerance()
{
    vgui::testing::ImageTolerance tolerance;
    tolerance.maxShareOverThreshold = 0.01;
    return tolerance;
}

}  // namespace panel_images
