#pragma once

#include "sdk/gui/base/CGraphicsTransform.h"
#include "sdk/gui/base/CRect.h"
#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/PixelRasterizer.h"

#include <functional>
#include <vector>

// Part of a view's drawing kept as a bitmap at the device's density and drawn from it while what
// it shows stays the same. It lies on whole device pixels, so drawing it copies its pixels as
// they were rasterized, and it is rasterized again when its key (the numbers that decide what it
// shows) or its place on the device changes.
class PixelLayer
{
public:
    // Maps the view's coordinates to the layer's pixels.
    using Render = std::function<void(vgui::PixelRasterizer&, const vgui::CGraphicsTransform& toPixels)>;

    // Whether the context's transform lets a layer stand for direct drawing: a plain positive
    // scale without rotation or mirroring.
    static bool fits(const vgui::CDrawContext& context);

    // Draws the layer over `area` (the context's coordinates), rendering it first when `key`
    // differs from the last one drawn or the area moved on the device.
    void draw(vgui::CDrawContext& context, const vgui::CRect& area, std::vector<double> key,
              const Render& render);

private:
    vgui::SharedPointer<vgui::CBitmap> bitmap_;
    std::vector<double> key_;
};
