// The scalar curve editor, modulation tabs and the thumbnail strip in use, drawn together against a
// stored golden image: a bent curve with a hovered bend handle (its grey halo seeded) and the
// input marker; a selected XY tab with its badge and ring beside hovered halves; a strip with a
// current, a marked and empty slots, the insertion caret and the play marker.
#include "tests/GUI/Views/LogListener.h"

#include "resources/skin/SkinArt.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "source/DSP/Modulation/ScalarCurve.h"
#include "source/GUI/Views/CScrollThumbContainer.h"
#include "source/GUI/Views/ModSourceView.h"
#include "source/GUI/Views/ScalarCurveDisplay.h"

#include <gtest/gtest.h>

#include <string>

namespace curve_tabs_gallery_test {

using namespace vgui;

// Opaque, so the image doesn't depend on what the offscreen bitmap held before.
constexpr CColor kGalleryBackdrop{24, 26, 30, 255};

// Renders the first piece of that name at scale 1, where one pixel of art is one unit of the view.
// An unknown name gives null.
SharedPointer<CBitmap> skinPiece(const char* name)
{
    for (const auto& piece : skinArtPieces())
        if (std::string(piece.name) == name)
            return renderSkinArt(piece, 1.);
    return nullptr;
}

}  // namespace curve_tabs_gallery_test

using namespace curve_tabs_gallery_test;

TEST(CurveTabsGallery, CurveEditorTabsAndStripDrawAsTheGoldenImageShows)
{
    view_test::LogListener page;
    // Filled in before the views are made, since the constructors of the curve and the tabs
    // already get the page.
    page.colours = {{"LFO_BG_G1", CColor(63, 167, 214, 160)},
                    {"LFO_BG_G2", CColor(20, 40, 58, 64)},
                    {"LFOLineColor", CColor(255, 176, 46, 255)},
                    {"LFOBgLinesBright", CColor(230, 230, 230, 255)},
                    {"LFOPointsFillColor", CColor(255, 190, 60, 255)},
                    {"YellowHilight", CColor(255, 230, 60, 255)},
                    {"VeloHiliter", CColor(240, 80, 80, 255)},
                    {"VeloHiliterDark", CColor(160, 60, 60, 255)},
                    {"VeloHiliterTrans", CColor(240, 80, 80, 128)},
                    {"TextModTabs", CColor(226, 229, 235, 255)},
                    {"_GlobalYellow", CColor(255, 210, 30, 255)},
                    {"_WTEThumbInterpMarker", CColor(90, 214, 122, 255)}};
    vgui::testing::FrameHarness harness({420., 260.});

    auto* curve = harness.add(new ScalarCurveDisplay(CRect(10, 10, 210, 130), &page, 1));
    ScalarCurve record;
    // A count of 3 goes with four filled entries, 0 to 3: the two end points and two between them,
    // with x rising from 0 to 1.
    record.numPoints = 3;
    const double xs[] = {0., 0.3, 0.7, 1.};
    const double ys[] = {1., 0.35, 0.6, 0.05};
    const double bends[] = {0.25, 0.8, 0.4, 0.5};
    for (size_t i = 0; i < 4; ++i) {
        record.xVals[i] = xs[i];
        record.yVals[i] = ys[i];
        record.curveVals[i] = bends[i];
    }
    curve->loadCurve(record);
    // 0.55 lies between the points at 0.3 and 0.7, so the marker stands in the middle segment.
    curve->setInputPosition(0.55);

    auto font = makeOwned<CFontDesc>("DejaVu Sans", 10.);
    auto frames = skinPiece("mod_tab_frames");
    auto badges = skinPiece("mod_tab_badges");
    const auto makeTab = [&](CRect rect) {
        auto* tab = harness.add(new ModSourceView(rect, &page, 2));
        tab->setBackground(frames);
        // Matches the height of the tabs (10 to 34 and 40 to 64), so one of the four frames covers
        // a tab exactly.
        tab->setFrameHeight(24.);
        tab->setFrameCount(4);
        tab->setBadgeBitmap(badges);
        tab->setFont(font);
        return tab;
    };
    auto* envelope = makeTab(CRect(225, 10, 300, 34));
    envelope->setSource(2);
    envelope->setAssignCount(2);
    auto* lfo = makeTab(CRect(305, 10, 385, 34));
    lfo->setSource(6);
    lfo->setNumber(0);
    lfo->setValue(1.f);
    lfo->setAssignCount(3);
    lfo->setLiveValue(0.6);
    auto* xy = makeTab(CRect(225, 40, 300, 64));
    xy->setSource(7);
    xy->setNumber(1);
    xy->setYSource(40);
    // Set directly and not by mouse, because the single pointer is needed on the curve's bend
    // handle.
    xy->setHoveredHalf(2);

    auto* strip = harness.add(new CScrollThumbContainer(CRect(10, 150, 410, 240)));
    strip->setColourSource(&page);
    strip->setBackground(skinPiece("wt_thumb_slots"));
    strip->setFrameCount(5);
    strip->setCurrentFrame(1);
    strip->slotMarks[3] = true;
    strip->setInsertionIndex(4);
    strip->setPlayPosition(3);
    strip->setPositionResolution(8);

    // The pointer rests on the curve's second bend handle.
    curve->seedHalo(20240);
    // curveRect() is relative to the view, so the view's origin (10, 10) is added to reach frame
    // coordinates. Index 1 is the handle checked below as kFirstCurveHandle + 1.
    harness.mouseMove(CPoint(10, 10) + curve->curveRect(1).getCenter());

    // The views are drawn into a separate context, over a backdrop filled first, and not through
    // the harness's own render(). The harness holds them and delivers the pointer.
    auto context = COffscreenContext::create({420., 260.}, 1.);
    ASSERT_TRUE(context);
    context->beginDraw();
    context->setFillColor(kGalleryBackdrop);
    context->drawRect(CRect(0, 0, 420, 260), kDrawFilled);
    // The list's type is spelled out because the pointers are of several classes, from which no
    // common type would be deduced.
    for (CView* view : std::initializer_list<CView*>{curve, envelope, lfo, xy, strip})
        view->drawRect(context, view->getViewSize());
    context->endDraw();
    const auto image = vgui::testing::readImage(*context->getBitmap());
    ASSERT_EQ(image.width, 420);
    // Makes sure the hover states in the picture really were in force, so that a missed handle is
    // told apart from a difference in drawing.
    EXPECT_EQ(curve->hoverHandle(), ScalarCurveDisplay::kFirstCurveHandle + 1);
    EXPECT_EQ(xy->getHoveredHalf(), 2);
    vgui::testing::ImageTolerance tolerance;
    tolerance.maxShareOverThreshold = 0.01;  // label edges may move with the font version
    EXPECT_EQ(vgui::testing::compareWithGolden("curve-tabs-strip-gallery", image, tolerance), "");
}
