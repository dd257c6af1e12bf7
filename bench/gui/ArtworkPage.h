// An editor-like page of artwork for the repaint benchmarks: 10 panels of 19 knobs, 200 views,
// drawn from bitmaps in two resolutions.
#pragma once

#include "sdk/gui/draw/CBitmap.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGradient.h"
#include "sdk/gui/frame/CFrame.h"

#include <functional>

namespace vgui::bench {

// The same picture at 1x and 2x, as skins ship their artwork.
inline SharedPointer<CBitmap> makeArtwork(const CPoint& size, const std::function<void(CDrawContext&)>& paint)
{
    // `paint` runs twice, once for each scale, so it must work in points and draw the same picture
    // both times.
    auto bitmap = renderBitmapOffscreen(size, 1., paint);
    auto twice = renderBitmapOffscreen(size, 2., paint);
    // `twice` ends with this function, so the shared reference is what keeps its pixels alive
    // inside `bitmap`.
    bitmap->addBitmap(shared(twice->getPlatformBitmap()));
    return bitmap;
}

// Both pictures are painted when the object is constructed. The knob views keep a plain pointer to
// the strip, so this object must outlive a page built from it.
struct Artwork
{
    SharedPointer<CBitmap> panel = makeArtwork({290, 240}, [](CDrawContext& c) {
        c.setDrawMode(kAntiAliasing | kNonIntegralMode);
        auto gradient = CGradient::create(0., 1., CColor(48, 52, 60), CColor(28, 30, 36));
        auto path = c.createRoundRectGraphicsPath({0, 0, 290, 240}, 6.);
        c.fillLinearGradient(*path, *gradient, {0, 0}, {0, 240});
        c.setFrameColor(CColor(80, 86, 96));
        c.drawGraphicsPath(*path, CDrawContext::kPathStroked);
    });
    SharedPointer<CBitmap> knob = makeArtwork({36, 36 * 121}, [](CDrawContext& c) {
        c.setDrawMode(kAntiAliasing | kNonIntegralMode);
        for (int i = 0; i < 121; ++i) {
            // Cell i spans 36 * i to 36 * i + 36, and the margin of 2 keeps its drawing clear of
            // the neighbouring cells.
            const CRect cell(2, i * 36. + 2, 34, i * 36. + 34);
            c.setFillColor(CColor(60, 64, 72));
            c.drawEllipse(cell, kDrawFilled);
            c.setFrameColor(CColor(90, 200, 255));
            c.setLineWidth(3);
            // The arc grows by 2.25 degrees a cell: none in cell 0, 135 in cell 60 and the full
            // 270 in cell 120.
            c.drawArc(CRect(cell).inset(2, 2), 135.f, 135.f + i * 2.25f, kDrawStroked);
        }
    });
};

struct KnobFace : CView
{
    CBitmap* strip;
    float value;
    KnobFace(const CRect& r, CBitmap* strip, float value) : CView(r), strip(strip), value(value) {}
    void draw(CDrawContext* context) override
    {
        // The 121 cells and the height of 36 must match the strip painted in Artwork, or the knob
        // shows parts of two cells.
        strip->draw(context, getViewSize(), filmStripOffset(value, 121, 36));
    }
};

// 10 panels of 19 knobs: 200 views.
inline void buildPage(CFrame& frame, Artwork& art)
{
    for (int p = 0; p < 10; ++p) {
        // Four panels to a row: panel 9 lands in column 1 of row 2, at (297, 492). The whole page
        // covers 1181 by 732.
        auto* panel = new CViewContainer(CRect(0, 0, 290, 240).offset((p % 4) * 297., (p / 4) * 246.));
        panel->setBackground(art.panel);
        for (int k = 0; k < 19; ++k) {
            // Six knobs to a row: knob 18 stands alone in the fourth, at (10, 180), and ends at
            // 216, inside the panel's height of 240.
            const CRect cell = CRect(0, 0, 36, 36).offset(10 + (k % 6) * 46., 12 + (k / 6) * 56.);
            // Values run from 0 to 189 / 190, a different one for each knob, so the page draws
            // from cells all along the strip.
            panel->addView(new KnobFace(cell, art.knob, (p * 19 + k) / 190.f));
        }
        frame.addView(panel);
    }
}

}  // namespace vgui::bench
