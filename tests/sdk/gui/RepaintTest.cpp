// Repainting through an offscreen frame: dirty rectangles at any zoom leave nothing behind, and
// bitmaps, mirrored arcs and truncated text draw where they belong.
#include "DrawTestSupport.h"

#include "sdk/gui/base/UTF8.h"
#include "sdk/gui/cairo/CairoBitmap.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

using namespace vgui;
using namespace vgui::testing;

namespace {

// A view that fills an ellipse inside a rounded rectangle outline: antialiased edges everywhere.
struct Swatch : CView
{
    // Written directly, a new colour would stay unseen until something else repaints the view;
    // setColor pairs the change with invalid().
    CColor color;
    Swatch(const CRect& r, const CColor& c) : CView(r), color(c) {}
    void setColor(const CColor& c)
    {
        color = c;
        invalid();
    }
    void draw(CDrawContext* context) override
    {
        context->setDrawMode(kAntiAliasing | kNonIntegralMode);
        context->setFillColor(color);
        context->drawEllipse(getViewSize(), kDrawFilled);
        context->setFrameColor({255, 255, 255, 160});
        context->setLineWidth(1.5);
        // Half of the 1.5 wide stroke is 0.75, so with the path inset by 0.7 the outline's outer
        // edge ends up about level with the view's edge, where a dirty rectangle that is too small
        // would show first.
        auto path = context->createRoundRectGraphicsPath(CRect(getViewSize()).inset(0.7, 0.7), 4.);
        context->drawGraphicsPath(*path, CDrawContext::kPathStroked);
    }
};

// A view that runs a drawing function.
struct Painter : CView
{
    // The tests pass lambdas that capture locals by reference, so a Painter may be drawn only
    // while those locals are alive.
    std::function<void(CDrawContext&, const CRect&)> paint;
    Painter(const CRect& r, std::function<void(CDrawContext&, const CRect&)> p)
        : CView(r), paint(std::move(p))
    {}
    void draw(CDrawContext* context) override { paint(*context, getViewSize()); }
};

// Views at fractional places, some on a half-transparent panel, some right on the frame (which
// has no background).
struct Page
{
    // The page borrows these pointers and deletes none of them. The changes in the test below
    // reach the views through them.
    Swatch* onFrame;
    Swatch* fractional;
    Swatch* onPanel;
    Swatch* overlapping;
    CViewContainer* panel;

    explicit Page(CFrame& frame)
    {
        panel = new CViewContainer({60.4, 20.2, 190.6, 130.9});
        // With alpha 200, blending twice shows: a repaint that drew the panel over its own old
        // pixels without clearing them would raise the alpha to about 243.
        panel->setBackgroundColor({30, 40, 60, 200});
        onPanel = new Swatch({5.25, 7.5, 45.75, 40.1}, {200, 60, 40, 255});
        // Added after onPanel, so it is drawn over it. In the panel's coordinates the two share
        // 30.3 .. 45.75 by 25.6 .. 40.1, and a change to either has to repaint the other there.
        overlapping = new Swatch({30.3, 25.6, 90.2, 70.7}, {40, 200, 90, 180});
        panel->addView(onPanel);
        panel->addView(overlapping);
        onFrame = new Swatch({7.7, 8.1, 50.3, 44.9}, {220, 200, 40, 255});
        fractional = new Swatch({10.3, 50.7, 40.6, 80.2}, {90, 90, 250, 230});
        frame.addView(onFrame);
        frame.addView(fractional);
        frame.addView(panel);
    }
};

// What a pixel reads back as where no view has drawn, since the frame has no background.
const CColor kClear{0, 0, 0, 0};

// Pixels whose colour differs by more than one unit in a channel. cairo may blend the same fill
// through another of its paths depending on the clip and on whether the surface is still new,
// which moves a channel by one; a ghost is far more than that.
int countGhostPixels(const RgbaImage& a, const RgbaImage& b)
{
    // Not 0, so that images of different sizes fail the caller's comparison instead of passing as
    // free of ghosts.
    if (a.width != b.width || a.height != b.height)
        return -1;
    auto far = [](uint8_t x, uint8_t y) { return std::abs(int(x) - int(y)) > 1; };
    int count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const auto& p = a.pixels[i];
        const auto& q = b.pixels[i];
        // A pixel counts once, however many of its channels differ.
        count += far(p.red, q.red) || far(p.green, q.green) || far(p.blue, q.blue) || far(p.alpha, q.alpha);
    }
    return count;
}

}  // namespace

// Applies each change twice: to a page already painted, which then repaints just its dirty area,
// and to a new page before its first paint. The second has no earlier picture to leave traces of,
// so it serves as the reference. Eight changes at six zooms make 48 comparisons.
TEST(RepaintTest, ChangedViewsLeaveNoGhostPixelsAtAnyZoom)
{
    const struct
    {
        const char* name;
        std::function<void(Page&)> change;
    } changes[] = {
        {"hide on frame", [](Page& p) { p.onFrame->setVisible(false); }},
        {"hide fractional", [](Page& p) { p.fractional->setVisible(false); }},
        {"remove from frame",
         [](Page& p) { p.onFrame->getParentView()->asViewContainer()->removeView(p.onFrame); }},
        {"recolour on panel",
         [](Page& p) {
             // From opaque to alpha 120: old pixels that were not cleared would shine through the
             // new colour.
             p.onPanel->setColor({10, 10, 10, 120});
         }},
        {"hide overlapping", [](Page& p) { p.overlapping->setVisible(false); }},
        {"move",
         [](Page& p) { p.overlapping->setViewSize(CRect(p.overlapping->getViewSize()).offset(3.3, -2.6)); }},
        {"fade", [](Page& p) { p.fractional->setAlphaValue(0.35f); }},
        {"hide panel", [](Page& p) { p.panel->setVisible(false); }},
    };
    for (double zoom : {1., 1.25, 1.5, 1.75, 2., 3.}) {
        for (const auto& change : changes) {
            FrameHarness incremental({200, 140}, zoom);
            Page page(incremental.frame());
            // Paints the whole page first. Without this the change would already be part of the
            // first picture, and there would be nothing old to leave behind.
            incremental.render();
            change.change(page);
            auto repainted = readImage(*incremental.render());

            FrameHarness fresh({200, 140}, zoom);
            Page expected(fresh.frame());
            change.change(expected);
            auto reference = readImage(*fresh.render());
            EXPECT_EQ(countGhostPixels(repainted, reference), 0) << change.name << " at zoom " << zoom;
        }
    }
}

TEST(RepaintTest, DirtyRectanglesReachThePlatformInWholePixels)
{
    FrameHarness h({200, 140}, 1.25);
    auto* view = h.add(new CView({10.3, 50.7, 40.6, 80.2}));
    // Uses up the area that is dirty from adding the view, so that the one rectangle counted below
    // comes from invalid() alone.
    h.render();
    view->invalid();
    ASSERT_EQ(h.numPendingRects(), 1u);
    // 12.875 .. 50.75 and 63.375 .. 100.25 grow outward to whole pixels.
    EXPECT_EQ(h.platform().getPendingRects().data()[0], CRect(12, 63, 51, 101));
}

TEST(RepaintTest, FrameWithoutBackgroundClearsWhatARemovedViewLeft)
{
    FrameHarness h({100, 100});
    auto* view = h.add(new Swatch({10, 10, 60, 60}, kRedCColor));
    // Shows that the view really was painted; otherwise the probe after its removal would pass on
    // an empty picture too.
    EXPECT_TRUE(probeIs(readImage(*h.render()), 35, 35, kRedCColor));
    h.frame().removeView(view);
    EXPECT_TRUE(probeIs(readImage(*h.render()), 35, 35, kClear));
}

TEST(RepaintTest, BitmapsDrawNothingOutsideTheirExtentUnlessScaled)
{
    FrameHarness h({120, 100});
    // Half the size of the 80 by 80 view that draws it first, so a bitmap that was tiled or
    // stretched would show at the probes (60, 60) and (40, 10).
    auto bitmap = makeBlockBitmap({40, 40}, {{{0, 0, 40, 40}, kRedCColor}});
    h.add(new Painter({0, 0, 80, 80}, [&](CDrawContext& c, const CRect& r) { bitmap->draw(&c, r); }));
    // Scaled drawing pads inside the destination, so its far edge is fully covered.
    h.add(new Painter({85, 0, 115, 30}, [&](CDrawContext& c, const CRect& r) {
        // Enlarges 20 by 20 to 30 by 30. The probe at (114, 29) is the last pixel of the
        // destination, where resampling that read past the source would fade the red.
        c.drawBitmapScaled(*bitmap, {0, 0, 20, 20}, r);
    }));
    // An offset past the bitmap's end shows nothing.
    h.add(new Painter({0, 85, 40, 100}, [&](CDrawContext& c, const CRect& r) {
        // From offset 30 just 10 of the bitmap's 40 units remain each way, so red covers 0 .. 10
        // by 85 .. 95: the probe at x = 5 hits it and the one at x = 15 does not.
        bitmap->draw(&c, r, {30, 30});
    }));
    auto image = readImage(*h.render());
    EXPECT_TRUE(probeIs(image, 39, 39, kRedCColor));
    EXPECT_TRUE(probeIs(image, 60, 60, kClear));
    EXPECT_TRUE(probeIs(image, 40, 10, kClear));
    EXPECT_TRUE(probeIs(image, 114, 29, kRedCColor));
    EXPECT_TRUE(probeIs(image, 5, 90, kRedCColor));
    EXPECT_TRUE(probeIs(image, 15, 90, kClear));
}

TEST(RepaintTest, MirroredArcsLandInTheMirroredQuarter)
{
    // A pie from 0° to 90° lies in the lower right quarter (y down); mirrors move it.
    const struct
    {
        const char* name;
        CGraphicsTransform transform;
        CPoint filled;  // a probe inside the expected quarter
    } cases[] = {
        {"none", {}, {70, 70}},
        {"vertical mirror", makeVerticalMirror({0, 0, 100, 100}), {70, 30}},
        {"horizontal mirror", makeHorizontalMirror({0, 0, 100, 100}), {30, 70}},
        {"both", makeVerticalMirror({0, 0, 100, 100}) * makeHorizontalMirror({0, 0, 100, 100}), {30, 30}},
        {"quarter turn", CGraphicsTransform().rotate(90., {50, 50}), {30, 70}},
    };
    for (const auto& c : cases) {
        FrameHarness h({100, 100});
        h.add(new Painter({0, 0, 100, 100}, [&](CDrawContext& ctx, const CRect&) {
            CGraphicsPath pie;
            pie.beginSubpath({50, 50});
            // The radius is 40 around (50, 50) and the probes lie about 28 from that centre, well
            // away from the arc's antialiased edge.
            pie.addArc({10, 10, 90, 90}, 0., 90., true);
            pie.closeSubpath();
            CGraphicsPath placed;
            // The transform acts on the path while it is copied, not on the context. A single
            // mirror also reverses the sense in which the arc runs, while two mirrors or a turn
            // keep it.
            placed.addPath(pie, &c.transform);
            ctx.setFillColor(kGreenCColor);
            ctx.drawGraphicsPath(placed, CDrawContext::kPathFilled);
        }));
        auto image = readImage(*h.render());
        // Probes all four quarters, so an arc that swept the other 270° after mirroring fails as
        // well as one in the wrong place.
        for (CPoint probe : {CPoint(70, 70), CPoint(30, 70), CPoint(70, 30), CPoint(30, 30)}) {
            const bool inside = probe == c.filled;
            EXPECT_TRUE(probeIs(image, int(probe.x), int(probe.y), inside ? kGreenCColor : kClear)) << c.name;
        }
    }
}

TEST(RepaintTest, DownscaledArtworkIsResampledOnceAndKeptUntilItsPixelsChange)
{
    // 2× artwork: a 40 × 40 point bitmap of 80 × 80 pixels, blue with a red right half.
    auto bitmap =
        makeBlockBitmap({80, 80}, {{{0, 0, 80, 80}, kBlueCColor}, {{40, 0, 80, 80}, kRedCColor}}, 2.);
    auto* platformBitmap = dynamic_cast<CairoBitmap*>(bitmap->getPlatformBitmap());
    ASSERT_TRUE(platformBitmap);
    // At zoom 1.25 the 80 pixels of artwork shrink to 50, covering 5 .. 55 with the colours
    // meeting at 30. The probes at 12 and 50 keep clear of that seam, and 55 is the first pixel
    // outside.
    FrameHarness h({60, 60}, 1.25);
    auto* view =
        h.add(new Painter({4, 4, 44, 44}, [&](CDrawContext& c, const CRect& r) { bitmap->draw(&c, r); }));
    auto image = readImage(*h.render());
    EXPECT_EQ(platformBitmap->numRenditions(), 1u);
    // Flat parts keep their exact colours at 5 + 50 pixels.
    EXPECT_TRUE(probeIs(image, 12, 30, kBlueCColor));
    EXPECT_TRUE(probeIs(image, 50, 30, kRedCColor));
    EXPECT_TRUE(probeIs(image, 55, 30, kClear));

    view->invalid();
    h.render();
    EXPECT_EQ(platformBitmap->numRenditions(), 1u) << "the same rendition serves the repaint";

    {
        // The inner scope ends this access before the renditions are counted again.
        auto access = CBitmapPixelAccess::create(bitmap);
        // Counts in the bitmap's pixels, not points: x below 40 is the blue left half.
        for (uint32_t y = 0; y < 80; ++y)
            for (uint32_t x = 0; x < 40; ++x) {
                access->setPosition(x, y);
                access->setColor(kGreenCColor);
            }
    }
    EXPECT_EQ(platformBitmap->numRenditions(), 0u);
    // The view knows nothing of the bitmap its lambda draws, so it has to be marked dirty by hand.
    view->invalid();
    EXPECT_TRUE(probeIs(readImage(*h.render()), 12, 30, kGreenCColor));
}

TEST(RepaintTest, TextTruncatesAtTheTailByCodePoint)
{
    auto font = kNormalFont->getPlatformFont();
    ASSERT_TRUE(font);
    const std::string longText = "Grüße aus der Wellenfabrik";
    // Widths are measured with the font itself, so the cases do not depend on which font is
    // installed.
    const CCoord full = font->getStringWidth(longText);
    const struct
    {
        std::string text;
        CCoord width;
        TextTruncateMode mode;
        std::string expected;  // empty: checked by width only
    } cases[] = {
        {longText, full, kTruncateTail, longText},
        {longText, full + 10, kTruncateNone, longText},
        {longText, full - 1, kTruncateNone, longText},
        {longText, font->getStringWidth("Grüße aus..."), kTruncateTail, "Grüße aus..."},
        {longText, font->getStringWidth("Grüße a..."), kTruncateTail, "Grüße a..."},
        // The blank at the cut goes.
        {longText, font->getStringWidth("Grüße ...") + 0.1, kTruncateTail, "Grüße..."},
        {longText, font->getStringWidth("G..."), kTruncateTail, "G..."},
        {longText, font->getStringWidth("Gr...") - 0.1, kTruncateTail, "G..."},
        {longText, 1., kTruncateTail, "..."},
        {longText, font->getStringWidth("...fabrik"), kTruncateHead, "...fabrik"},
        {"äöü", 0., kTruncateTail, "..."},
    };
    for (const auto& c : cases) {
        auto result = truncateText(c.text, c.width, *font, c.mode);
        // At width 1 and at width 0 the dots alone come back although they do not fit: the
        // ellipsis is the shortest result.
        EXPECT_EQ(result, c.expected) << "width " << c.width;
        // The umlauts and ß take two bytes each in UTF-8, so a cut made by bytes could leave half
        // a character.
        EXPECT_TRUE(utf8::isValid(result));
    }

    // Through a label-like view: the recorded text is the cut one, and it fits.
    FrameHarness h({200, 40});
    h.add(new Painter({10, 10, 90, 30}, [&](CDrawContext& c, const CRect& r) {
        c.setFont(kNormalFont);
        c.drawString(longText, r, kLeftText, true, kTruncateTail);
    }));
    RecordingDrawContext recorder(CRect(0, 0, 200, 40));
    // Paints into the recorder instead of a bitmap, so the string handed to the context can be
    // read back.
    h.platform().paintPending(recorder);
    auto texts = recorder.recordsOf(DrawRecord::Op::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text.substr(texts[0].text.size() - 3), "...");
    // 80 is the width of the Painter's rectangle, from 10 to 90.
    EXPECT_LE(font->getStringWidth(texts[0].text), 80.);
    EXPECT_GT(font->getStringWidth(texts[0].text), 60.) << "as much text as fits";
}
