/*
 * Checks drawing by rendering small scenes to images and probing single pixels, and by running the
 * same drawing code against a recorder that lists the calls. One shared scene, drawScene, feeds
 * most of the scene tests: exact pixels, recorded geometry, double scale, a stored image, a PNG
 * round trip and the image comparison itself. Its order of calls and its coordinates are therefore
 * fixed points for all of them. The remaining tests draw their own small scenes for clip, alpha,
 * paths, degenerate input and state carried from one primitive to the next.
 */
#include "DrawTestSupport.h"

#include "sdk/gui/testing/RecordingDrawContext.h"

#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <functional>

using namespace vgui;
using namespace vgui::testing;

namespace {

const CPoint kSceneSize(200, 150);
const CColor kYellow = kYellowCColor;
const CColor kMagenta = kMagentaCColor;

// Top half yellow, bottom half magenta.
SharedPointer<CBitmap> makeHalvesBitmap()
{
    auto bitmap = makeBlockBitmap({20, 20}, {{{0, 0, 20, 10}, kYellow}, {{0, 10, 20, 20}, kMagenta}});
    // The recorder reports bitmaps by name, and the geometry test looks for this one.
    bitmap->setName("halves");
    return bitmap;
}

// Rectangles, a y-down arc, a dashed line, a gradient and a mirrored bitmap.
void drawScene(CDrawContext& c, CBitmap& halves, const CColor& boxColor = kRedCColor)
{
    // The seven drawing calls become records 0 to 6, and the recorder test addresses them by
    // index, so a new call in between shifts those numbers. The white background is record 0.
    c.setFillColor(kWhiteCColor);
    c.drawRect({0, 0, 200, 150}, kDrawFilled);

    c.setFillColor(boxColor);
    c.drawRect({10, 10, 60, 50}, kDrawFilled);

    c.setFrameColor(kBlueCColor);
    c.setLineWidth(1);
    c.drawRect({70, 10, 120, 50}, kDrawStroked);

    // Clockwise from 3 o'clock to 6 o'clock: the lower right quarter.
    c.setFillColor(kGreenCColor);
    // The rectangle's centre is (160, 40), so the quarter fills x from 160 to 190 and y from 40 to
    // 70.
    c.drawArc({130, 10, 190, 70}, 0.f, 90.f, kDrawFilled);

    c.setFrameColor(kBlackCColor);
    c.setLineWidth(2);
    c.setLineStyle(kLineOnOffDash);
    c.drawLine({10, 70}, {110, 70});
    // Line style is kept in the context, so it is set back for whatever strokes come later.
    c.setLineStyle(kLineSolid);

    auto path = c.createGraphicsPath();
    path->addRect({10, 90, 110, 140});
    auto gradient = CGradient::create(0., 1., kRedCColor, kBlueCColor);
    // Only the x values of the two points differ, so the colour changes from left to right across
    // the path's full width, with the middle at x 60.
    c.fillLinearGradient(*path, *gradient, {10, 0}, {110, 0});

    const CRect dest(130, 90, 150, 110);
    // Flips about the middle of dest, so y becomes 200 - y and the rectangle lands on itself with
    // its content upside down. The transform ends with the function.
    CDrawContext::Transform mirror(c, makeVerticalMirror(dest));
    halves.draw(&c, dest);
}

}  // namespace

TEST(DrawSceneTest, FlatFillsAreExactAndShapesLandWhereDrawn)
{
    auto halves = makeHalvesBitmap();
    const auto image = renderImage(kSceneSize, 1., [&](CDrawContext& c) { drawScene(c, *halves); });
    ASSERT_EQ(image.width, 200);

    EXPECT_TRUE(probeIs(image, 30, 30, kRedCColor));
    EXPECT_TRUE(probeIs(image, 10, 10, kRedCColor));
    // Rectangles include their left and top edge and exclude right and bottom: 59 and 49 are the
    // last red pixels, and x 60 is white again.
    EXPECT_TRUE(probeIs(image, 59, 49, kRedCColor));
    EXPECT_TRUE(probeIs(image, 60, 30, kWhiteCColor));
    // A one-pixel frame lies inside its rectangle.
    EXPECT_TRUE(probeIs(image, 70, 30, kBlueCColor));
    EXPECT_TRUE(probeIs(image, 119, 30, kBlueCColor));
    EXPECT_TRUE(probeIs(image, 95, 49, kBlueCColor));
    EXPECT_TRUE(probeIs(image, 120, 30, kWhiteCColor));
    EXPECT_TRUE(probeIs(image, 95, 30, kWhiteCColor));
    // y-down angles: the quarter below the centre is painted, the one above is not.
    EXPECT_TRUE(probeIs(image, 175, 60, kGreenCColor));
    EXPECT_TRUE(probeIs(image, 175, 20, kWhiteCColor));
    EXPECT_TRUE(probeIs(image, 140, 60, kWhiteCColor));  // lower left quarter
    // Dashes of two pixels on, two off, on rows 69 and 70.
    for (int x : {10, 11, 14, 15, 106, 107})
        EXPECT_TRUE(probeIs(image, x, 70, kBlackCColor)) << x;
    // The pattern repeats every 4 pixels from x 10: 10 and 11 are black, 12 and 13 white. So 106,
    // which is 96 further on, starts a dash again.
    for (int x : {12, 13, 16, 17})
        EXPECT_TRUE(probeIs(image, x, 69, kWhiteCColor)) << x;
    EXPECT_TRUE(probeIs(image, 10, 69, kBlackCColor));
    EXPECT_TRUE(probeIs(image, 10, 71, kWhiteCColor));
    // The gradient runs from red to blue.
    EXPECT_GT(image.at(11, 115).red, 245);
    EXPECT_GT(image.at(108, 115).blue, 245);
    // The region lies evenly around x 60, where both colours are at half, about 127.5.
    const auto middle = regionMean(image, {58, 100, 62, 130});
    EXPECT_NEAR(middle.red, 128, 4);
    EXPECT_NEAR(middle.blue, 128, 4);
    // The mirrored bitmap shows its bottom half on top.
    EXPECT_TRUE(probeIs(image, 135, 92, kMagenta));
    EXPECT_TRUE(probeIs(image, 135, 108, kYellow));
}

TEST(DrawSceneTest, RecorderListsTheSameGeometry)
{
    auto halves = makeHalvesBitmap();
    RecordingDrawContext recorder({CPoint(), kSceneSize});
    drawScene(recorder, *halves);
    const auto image = renderImage(kSceneSize, 1., [&](CDrawContext& c) { drawScene(c, *halves); });

    const auto& records = recorder.getRecords();
    ASSERT_EQ(records.size(), 7u) << recorder.dump();
    using Op = DrawRecord::Op;
    EXPECT_EQ(records[1].op, Op::Rect);
    EXPECT_EQ(records[1].rect, CRect(10, 10, 60, 50));
    EXPECT_EQ(records[1].color, kRedCColor);
    EXPECT_EQ(records[2].style, kDrawStroked);
    EXPECT_EQ(records[2].color, kBlueCColor);
    EXPECT_EQ(records[3].op, Op::Arc);
    EXPECT_EQ(records[3].rect, CRect(130, 10, 190, 70));
    EXPECT_EQ(records[3].startAngle, 0.);
    EXPECT_EQ(records[3].endAngle, 90.);
    EXPECT_EQ(records[4].op, Op::Line);
    EXPECT_EQ(records[4].points, (std::vector<CPoint>{{10, 70}, {110, 70}}));
    EXPECT_EQ(records[4].lineWidth, 2.);
    EXPECT_EQ(records[4].lineStyle, kLineOnOffDash);
    EXPECT_EQ(records[5].op, Op::Gradient);
    EXPECT_EQ(records[5].rect, CRect(10, 90, 110, 140));
    EXPECT_EQ(records[6].op, Op::Bitmap);
    EXPECT_EQ(records[6].bitmapName, "halves");
    EXPECT_EQ(records[6].rect, CRect(130, 90, 150, 110));  // the mirror maps dest onto itself
    // A negative vertical scale is the only trace of the mirror here, since the rectangle is the
    // same with or without it.
    EXPECT_EQ(records[6].transform.m22, -1.);

    // Every recorded filled rectangle shows its colour in the rendered image.
    for (const auto& r : records) {
        if (r.op != Op::Rect || r.style != kDrawFilled)
            continue;
        // The centre is a good probe only while nothing drawn later covers it. For the background
        // that is (100, 75), between the dashed line and the gradient.
        const CPoint centre = r.rect.getCenter();
        EXPECT_TRUE(probeIs(image, static_cast<int>(centre.x), static_cast<int>(centre.y), r.color))
            << r.describe();
    }
}

TEST(DrawSceneTest, ScaleFactorTwoDoublesThePixelsNotTheGeometry)
{
    auto halves = makeHalvesBitmap();
    const auto image = renderImage(kSceneSize, 2., [&](CDrawContext& c) { drawScene(c, *halves); });
    ASSERT_EQ(image.width, 400);
    EXPECT_TRUE(probeIs(image, 20, 20, kRedCColor));
    // The box ends at (60, 50) in points, so its last pixel is (119, 99).
    EXPECT_TRUE(probeIs(image, 119, 99, kRedCColor));
    EXPECT_TRUE(probeIs(image, 120, 60, kWhiteCColor));
    EXPECT_TRUE(probeIs(image, 140, 60, kBlueCColor));
    EXPECT_TRUE(probeIs(image, 142, 60, kWhiteCColor));  // one point of frame is two pixels
    // Pixel (270, 184) is point (135, 92), the same spot in the mirrored bitmap that the test at
    // scale 1 probes.
    EXPECT_TRUE(probeIs(image, 270, 184, kMagenta));

    RecordingDrawContext recorder({CPoint(), kSceneSize}, 2.);
    drawScene(recorder, *halves);
    // The recorder keeps points, so the scale factor must not show in the recorded rectangle.
    EXPECT_EQ(recorder.getRecords()[1].rect, CRect(10, 10, 60, 50));
}

TEST(DrawSceneTest, MatchesTheStoredRendering)
{
    auto halves = makeHalvesBitmap();
    const auto image = renderImage(kSceneSize, 1., [&](CDrawContext& c) {
        c.setDrawMode(kAntiAliasing);
        drawScene(c, *halves);
    });
    const std::string report = compareWithGolden("draw-scene", image);
    EXPECT_EQ(report, "");
}

// Besides the project's own reader the file also goes through pngcheck, started by the shell, so
// that tool must be installed for the test to pass.
TEST(DrawSceneTest, PngRoundTripIsExact)
{
    auto halves = makeHalvesBitmap();
    auto bitmap = renderBitmapOffscreen(kSceneSize, 1., [&](CDrawContext& c) { drawScene(c, *halves); });
    const std::string path = testOutputFolder() + "/scene-roundtrip.png";
    ASSERT_TRUE(writePNGFile(*bitmap, path));
    const auto back = readPNGFile(path);
    ASSERT_TRUE(back.has_value());
    const auto original = readImage(*bitmap);
    EXPECT_EQ(back->pixels, original.pixels);
    // An outside reader accepts the file (chunks, CRCs, compressed data).
    EXPECT_EQ(std::system(("pngcheck -q '" + path + "' > /dev/null").c_str()), 0);
    // Also sets up the next check, which needs the path to name a file that no longer exists.
    std::filesystem::remove(path);

    EXPECT_FALSE(readPNGFile(path).has_value());  // missing
    EXPECT_FALSE(writePNGFile(*bitmap, "/nonexistent-folder/x.png"));
}

TEST(ImageComparisonTest, PassesAntialiasingShiftsAndFailsColourChanges)
{
    auto halves = makeHalvesBitmap();
    auto render = [&](CPoint shift, CColor box) {
        return renderImage(kSceneSize, 1., [&](CDrawContext& c) {
            c.setDrawMode(kAntiAliasing | kNonIntegralMode);
            c.setFillColor(kWhiteCColor);
            c.drawRect({0, 0, 200, 150}, kDrawFilled);
            // The white background is painted before this shift, so the strip the scene moves away
            // from stays white and doesn't count as a large difference.
            CDrawContext::Transform t(c, CGraphicsTransform().translate(shift.x, shift.y));
            drawScene(c, *halves, box);
        });
    };
    const auto reference = render({0, 0}, kRedCColor);
    for (const CPoint shift : {CPoint(1, 0), CPoint(0, 1), CPoint(-1, 1)}) {
        const auto stats = compareImages(render(shift, kRedCColor), reference);
        EXPECT_TRUE(withinTolerance(stats)) << shift.x << "," << shift.y << ": " << stats.describe();
    }

    // Differs from the reference in the colour of the box alone; no edge moves.
    const auto recoloured = render({0, 0}, CColor(200, 30, 30));
    const auto stats = compareImages(recoloured, reference);
    EXPECT_FALSE(withinTolerance(stats)) << stats.describe();
    // The box has 50 × 40 = 2000 of the 200 × 150 = 30000 pixels, a share of about 0.067.
    EXPECT_NEAR(stats.shareOverThreshold, 2000. / 30000., 0.005);  // the 50 × 40 box

    // When images differ, the report names a difference image, and the rendered image is saved
    // under the name given here. Equal images give an empty report.
    const std::string report = compareAndReport("colour-change", recoloured, reference);
    EXPECT_NE(report.find("-diff.png"), std::string::npos) << report;
    EXPECT_TRUE(std::filesystem::exists(testOutputFolder() + "/colour-change-actual.png"));
    EXPECT_EQ(compareAndReport("same", reference, reference), "");
    // Images of different size must fail as well.
    EXPECT_FALSE(withinTolerance(compareImages(reference, renderImage({10, 10}, 1., [](CDrawContext&) {}))));
}

TEST(DrawStateTest, ClipAlphaAndSavedStateApply)
{
    CRect clipSeen;
    const auto image = renderImage({40, 40}, 1., [&](CDrawContext& c) {
        c.setFillColor(kWhiteCColor);
        c.drawRect({0, 0, 40, 40}, kDrawFilled);
        // Saved before the clip is set, and the transform's scope closes before the restore, so
        // the two are undone in reverse order.
        c.saveGlobalState();
        {
            CDrawContext::Transform t(c, CGraphicsTransform().translate(10, 10));
            c.setClipRect({0, 0, 10, 10});  // (10,10)-(20,20) on the surface
            // The clip is read back in the coordinates of the current transform, so the expected
            // value is the rectangle as it was set, not its place on the surface.
            c.getClipRect(clipSeen);
            c.setFillColor(kBlackCColor);
            c.drawRect({-10, -10, 30, 30}, kDrawFilled);
        }
        c.restoreGlobalState();
        // Half of red over white leaves red at 255 and brings green to about 128, which the probe
        // at (5, 35) reads. The rectangle is below the old clip, so it shows only because the clip
        // was restored.
        c.setGlobalAlpha(0.5f);
        c.setFillColor(kRedCColor);
        c.drawRect({0, 30, 40, 40}, kDrawFilled);
        c.setGlobalAlpha(1.f);
        // Clearing replaces the white with full transparency instead of painting over it.
        c.clearRect({30, 0, 40, 10});
    });
    EXPECT_EQ(clipSeen, CRect(0, 0, 10, 10));
    EXPECT_TRUE(probeIs(image, 10, 10, kBlackCColor));
    EXPECT_TRUE(probeIs(image, 19, 19, kBlackCColor));
    EXPECT_TRUE(probeIs(image, 20, 15, kWhiteCColor));  // outside the clip
    EXPECT_TRUE(probeIs(image, 9, 15, kWhiteCColor));
    EXPECT_EQ(image.at(5, 35).red, 255);
    EXPECT_NEAR(image.at(5, 35).green, 128, 1);
    EXPECT_TRUE(probeIs(image, 35, 5, CColor(0, 0, 0, 0)));
}

TEST(DrawPathTest, ArcsEllipsesAndRoundRectsFollowTheirRectangles)
{
    const auto image = renderImage({100, 100}, 1., [](CDrawContext& c) {
        c.setDrawMode(kAntiAliasing);
        auto path = c.createGraphicsPath();
        // A pie: centre, then the arc from 12 o'clock clockwise to 3 o'clock.
        path->beginSubpath({50, 50});
        // Angles are degrees, clockwise from 3 o'clock, so 270 is the top and 360 the right. The
        // subpath started at the centre, which turns the arc into a pie.
        path->addArc({10, 10, 90, 90}, 270., 360., true);
        path->closeSubpath();
        c.setFillColor(kBlueCColor);
        c.drawGraphicsPath(*path, CDrawContext::kPathFilled);
        // An even-odd ring from two ellipses.
        auto ring = c.createGraphicsPath();
        ring->addEllipse({10, 55, 40, 85});
        ring->addEllipse({20, 65, 30, 75});
        c.setFillColor(kGreenCColor);
        // Points within the inner ellipse lie in both shapes, an even count, and so stay empty.
        c.drawGraphicsPath(*ring, CDrawContext::kPathFilledEvenOdd);
        // A degenerate ellipse draws nothing and breaks nothing after it.
        auto flat = c.createGraphicsPath();
        flat->addEllipse({60, 60, 60, 90});
        c.drawGraphicsPath(*flat);
        c.setFillColor(kRedCColor);
        c.drawGraphicsPath(*c.createRoundRectGraphicsPath({60, 60, 90, 90}, 5), CDrawContext::kPathFilled);
    });
    EXPECT_TRUE(probeIs(image, 70, 30, kBlueCColor));   // upper right quarter
    EXPECT_EQ(image.at(30, 30).alpha, 0);               // upper left stays empty
    // The red rectangle drawn last covers this pixel, so the check is that no blue is there and
    // not that it is transparent.
    EXPECT_EQ(image.at(70, 60).blue, 0);                // lower right is not part of the pie
    EXPECT_TRUE(probeIs(image, 13, 70, kGreenCColor));  // ring
    EXPECT_EQ(image.at(25, 70).alpha, 0);               // the hole
    EXPECT_TRUE(probeIs(image, 75, 75, kRedCColor));
    EXPECT_EQ(image.at(60, 60).alpha, 0);  // rounded corner
}

// In cairo an error sticks to its context and silences all later drawing. Each case therefore
// hands over input that could cause one, and the green square drawn afterwards on the same context
// shows whether drawing still works.
TEST(DrawRobustnessTest, DegenerateInputDrawsNothingAndLaterDrawingStillWorks)
{
    const std::pair<const char*, std::function<void(CDrawContext&)>> cases[] = {
        {"zero scale",
         [](CDrawContext& c) {
             // A scale of zero has no inverse, so cairo can't take it as a matrix.
             CDrawContext::Transform t(c, CGraphicsTransform().scale(0, 0));
             c.drawRect({0, 0, 10, 10}, kDrawFilled);
         }},
        {"infinite translation",
         [](CDrawContext& c) {
             CDrawContext::Transform t(c, CGraphicsTransform().translate(INFINITY, 0));
             c.drawLine({0, 0}, {10, 10});
         }},
        {"dash without length",
         [](CDrawContext& c) {
             c.setLineStyle(CLineStyle(CLineStyle::kLineCapButt, CLineStyle::kLineJoinMiter, 0., {0., 0.}));
             c.drawLine({0, 0}, {10, 10});
             // Put back because the context goes on to be used for the green square after the
             // case.
             c.setLineStyle(kLineSolid);
         }},
        {"negative dash",
         [](CDrawContext& c) {
             c.setLineStyle(CLineStyle(CLineStyle::kLineCapButt, CLineStyle::kLineJoinMiter, 0., {-1., 2.}));
             c.drawLine({0, 0}, {10, 10});
             c.setLineStyle(kLineSolid);
         }},
        {"flat arc",
         [](CDrawContext& c) {
             c.drawArc({5, 5, 5, 20}, 0.f, 90.f, kDrawFilledAndStroked);
         }},
        {"invalid text",
         [](CDrawContext& c) {
             c.setFont(kNormalFont);
             // The bytes FF and FE never occur in valid UTF-8.
             c.drawString("bad \xFF\xFE bytes", CRect(0, 0, 20, 10));
         }},
    };
    for (const auto& [name, draw] : cases) {
        const auto image = renderImage({20, 20}, 1., [&](CDrawContext& c) {
            draw(c);
            c.setFillColor(kGreenCColor);
            c.drawRect({15, 15, 20, 20}, kDrawFilled);
        });
        EXPECT_TRUE(probeIs(image, 17, 17, kGreenCColor)) << name;
    }
}

// The context keeps clip and transform set on cairo from one primitive to the next; what a
// primitive changes beyond them must not reach the primitives after it.
TEST(DrawStateTest, WhatAPrimitiveChangesDoesNotReachTheNext)
{
    // The bitmap case captures this by reference, so it must stay alive until the loop is done.
    const auto blocks = makeBlockBitmap({4, 4}, {{{0, 0, 4, 4}, kRedCColor}});
    const std::pair<const char*, std::function<void(CDrawContext&)>> cases[] = {
        {"clear",
         [](CDrawContext& c) {
             c.clearRect({0, 0, 4, 4});
         }},
        {"bitmap",
         [&](CDrawContext& c) {
             c.drawBitmap(*blocks, {0, 0, 4, 4});
         }},
        {"point",
         [](CDrawContext& c) {
             c.drawPoint({2, 2}, kRedCColor);
         }},
    };
    for (const auto& [name, draw] : cases) {
        const auto image = renderImage({30, 30}, 1., [&](CDrawContext& c) {
            // One transform and clip for both, so the state set for the first stays for the next.
            CDrawContext::Transform t(c, CGraphicsTransform().translate(10, 10));
            // Each case paints red or clears a small area first; a colour, fill rule or operator
            // it left set would then show in the green shapes.
            draw(c);
            // Two overlapping squares, the overlap filled too, where the transform puts them.
            auto path = c.createGraphicsPath();
            path->addRect({0, 0, 10, 10});
            // The squares share (5, 5) to (10, 10), which the shift puts at 15 to 20 on the
            // surface. An even-odd rule left behind would leave a hole there.
            path->addRect({5, 5, 15, 15});
            c.setFillColor(kGreenCColor);
            c.drawGraphicsPath(*path, CDrawContext::kPathFilled);
            c.drawRect({15, 15, 20, 20}, kDrawFilled);
        });
        EXPECT_TRUE(probeIs(image, 17, 17, kGreenCColor)) << name;  // the overlap
        EXPECT_TRUE(probeIs(image, 27, 27, kGreenCColor)) << name;  // the rectangle
        // With the shift in place the squares start at (10, 10). Green at (8, 8) would mean that
        // the transform was lost and they were drawn at the origin.
        EXPECT_FALSE(probeIs(image, 8, 8, kGreenCColor)) << name;
    }
}
