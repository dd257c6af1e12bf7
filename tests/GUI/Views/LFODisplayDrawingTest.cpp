// How the curve display draws: the grid of the background image, the graph image's column
// samples, flag and thumbnail form, and the overlays drawn at every frame.
#include "tests/GUI/Views/LFOTestSupport.h"

#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "source/GUI/Views/LFODisplay.h"
#include "source/GUI/Views/LFOPathDisplay.h"

#include <gtest/gtest.h>

#include <set>

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::FrameHarness;
using vgui::testing::RecordingDrawContext;

namespace lfo_drawing_test {

// The grid, flag, bar and marker colours differ in their red byte alone, so a drawing record can
// be traced to its element by exact colour comparison. Two equal values here would mix up the
// elements the tests count.
const CColor kMinor(1, 0, 0, 255);
const CColor kMajor(2, 0, 0, 255);
const CColor kFlag(3, 0, 0, 255);
const CColor kBar(4, 0, 0, 255);
const CColor kMarker(5, 0, 0, 255);
// Pure green stands apart from the red curve line and the black background, which lets the
// smoothing test find this line in rendered pixels.
const CColor kSmooth(0, 255, 0, 255);

// The fixture places a display of 200 × 100 at (10, 10), so a height of 1 spans 100 pixels. The
// page is declared before the harness and is therefore destroyed after it, so the listener handed
// to the display outlives the frame.
struct Drawing : ::testing::Test
{
    Drawing() : harness({260., 160.})
    {
        page.colours = {{"BgLinesDark", kMinor},
                        {"LFOBgLinesBright", kMajor},
                        {"LFO_LoopPointColor", kFlag},
                        {"LFOPositionBar", kBar},
                        {"VeloHiliterDark", kMarker},
                        {"LFOLineColor", CColor(255, 0, 0, 255)},
                        {"LFO_BG_G1", CColor(0, 0, 0, 255)},
                        {"LFO_BG_G2", CColor(0, 0, 0, 255)},
                        {"LFOSmoothLine", kSmooth}};
        display = harness.add(new LFODisplay(CRect(10, 10, 210, 110), &page, 1));
    }
    // Turns view pixels into the 0..1 record the display loads: {60, 20} becomes x 0.3 and y 0.2,
    // with y counted downward. The closing point is left out, since the display adds it in LFO
    // mode. A loopback of 480 means that there is none.
    void load(const std::vector<CPoint>& pixels, int32_t loopback = 480)
    {
        LFOCurveData data;
        data.numPoints = static_cast<int32_t>(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i) {
            data.xVals[i] = pixels[i].x / 200.;
            data.yVals[i] = pixels[i].y / 100.;
            data.curveVals[i] = 0.5;
        }
        data.loopbackPointNum = loopback;
        display->mode = LFODisplay::kLFO;
        // The last argument selects the mode in which the loopback point is shown; with other
        // modes the flag test would find no flag.
        display->setLFOCurve(0, &data, 2);
    }
    // The records of one cached image's drawing.
    std::vector<DrawRecord> background()
    {
        // The context has the size of the view and starts at 0, so recorded positions are view
        // positions. Tests that call draw() use a context of the frame's size instead and have to
        // add the view's offset of 10.
        RecordingDrawContext context(CRect(0, 0, 200, 100));
        display->drawBackgroundImage(context);
        return context.getRecords();
    }
    std::vector<DrawRecord> graph()
    {
        RecordingDrawContext context(CRect(0, 0, 200, 100));
        display->drawGraphImage(context);
        return context.getRecords();
    }

    view_test::LogListener page;
    FrameHarness harness;
    LFODisplay* display = nullptr;
};

// Picks the lines of exactly this colour whose two ends share an x, and returns those x positions
// in ascending order. Horizontal grid lines of the same colour are left out.
std::vector<double> verticalLines(const std::vector<DrawRecord>& records, CColor color)
{
    std::vector<double> xs;
    for (const auto& r : records)
        if (r.op == DrawRecord::Op::Line && r.color == color && r.points[0].x == r.points[1].x)
            xs.push_back(r.points[0].x);
    // Sorting makes the result independent of the drawing order. Duplicates stay, so a line drawn
    // twice makes a comparison fail.
    std::sort(xs.begin(), xs.end());
    return xs;
}

}  // namespace lfo_drawing_test

using namespace lfo_drawing_test;
using LFODisplayDrawing = lfo_drawing_test::Drawing;

// The expected positions are computed from the division count and split into bright and dark lines
// by the table's indices. Comparing both lists in full also catches a line drawn in both colours
// or in neither.
TEST_F(LFODisplayDrawing, MajorGridLinesFollowTheDivisionCount)
{
    struct Case
    {
        int32_t divisions;
        std::vector<int32_t> major;
    };
    const Case cases[] = {{8, {4}}, {16, {4, 8, 12}}, {6, {3}}, {5, {2, 4}}, {1, {}}, {0, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.divisions);
        display->gridX = display->gridY = c.divisions;
        const auto records = background();
        // Zero divisions count as one, so the loop below has nothing to add and the display must
        // draw no inner line.
        const int32_t g = std::max(1, c.divisions);
        std::vector<double> major;
        std::vector<double> minor;
        for (int32_t i = 1; i < g; ++i) {
            const double x = std::round(i * 200. / g) + 0.25;
            const bool isMajor = std::find(c.major.begin(), c.major.end(), i) != c.major.end();
            (isMajor ? major : minor).push_back(x);
        }
        EXPECT_EQ(verticalLines(records, kMajor), major);
        EXPECT_EQ(verticalLines(records, kMinor), minor);
    }
}

// The flag is normally 10 pixels above its point and moves to 10 below when the point is too close
// to the top. The cases 14 and 13 pin the switch: 14 gives 4, while 13 gives 23.
TEST_F(LFODisplayDrawing, TheLoopbackFlagHangsBelowAPointNearTheTop)
{
    struct Case
    {
        double y;
        double flagY;
    };
    for (const Case c : {Case{50, 40}, Case{14, 4}, Case{13, 23}, Case{0, 10}}) {
        SCOPED_TRACE(c.y);
        // Loopback 1 ties the flag to the middle point, hence the x of 60 expected below.
        load({{0, 80}, {60, c.y}, {120, 60}}, 1);
        std::vector<DrawRecord> flags;
        for (const auto& r : graph())
            if (r.op == DrawRecord::Op::Polygon && r.color == kFlag)
                flags.push_back(r);
        // Asserted before the flag is indexed, as an empty list would otherwise be read out of
        // bounds.
        ASSERT_EQ(flags.size(), 1u);
        // The rectangle merely bundles two corners for one comparison. Corners 0 and 3 lie at the
        // same height, 12 pixels apart, starting at the point's x.
        EXPECT_TRUE(lfo_test::nearlyEqual(
            CRect(flags[0].points[0].x, flags[0].points[0].y, flags[0].points[3].x, flags[0].points[3].y),
            CRect(60, c.flagY, 72, c.flagY)));
    }
    load({{0, 80}, {60, 20}, {120, 60}}, 480);
    for (const auto& r : graph())
        EXPECT_NE(r.op, DrawRecord::Op::Polygon) << "no flag without a loopback point";
}

// The same curve is drawn as a thumbnail and then in full, so the missing handles and flag are
// known to come from the thumbnail form and not from the data. Loopback 1 is set so that there is
// a flag to suppress.
TEST_F(LFODisplayDrawing, AThumbnailDrawsTheFilledCurveAlone)
{
    load({{0, 80}, {60, 20}, {120, 60}}, 1);
    display->thumbnail = true;
    EXPECT_TRUE(verticalLines(background(), kMinor).empty());
    EXPECT_TRUE(verticalLines(background(), kMajor).empty());
    // A multiset keeps repeated operations, so count() gives the number of records of a kind.
    std::multiset<DrawRecord::Op> ops;
    for (const auto& r : graph())
        ops.insert(r.op);
    EXPECT_EQ(ops.count(DrawRecord::Op::Gradient), 1u);
    EXPECT_EQ(ops.count(DrawRecord::Op::Path), 1u);
    EXPECT_EQ(ops.count(DrawRecord::Op::Ellipse), 0u) << "no handles";
    EXPECT_EQ(ops.count(DrawRecord::Op::Polygon), 0u) << "no flag";
    display->thumbnail = false;
    // Without this the thumbnail's operations would be counted into the full drawing.
    ops.clear();
    for (const auto& r : graph())
        ops.insert(r.op);
    // The three loaded points alone could account for three circles, so the count must exceed
    // that.
    EXPECT_GT(ops.count(DrawRecord::Op::Ellipse), 3u);
}

// Two limits of the column samples are checked: several points in one column must keep their own
// heights, and crowded points must not make the samples outgrow their room.
TEST_F(LFODisplayDrawing, PointsSharingAColumnAddSamplesOfTheirOwnAtThatColumn)
{
    load({{0, 80}, {60, 10}, {60.2, 50}, {59.8, 90}, {120, 60}});
    // Called for its side effect of filling the column samples; the records are not needed.
    graph();
    const auto& samples = display->getColumnSamples();
    std::vector<double> heightsAt60;
    // Exact comparison works because a sample carries its whole column: points at 60, 60.2 and
    // 59.8 are all expected at x 60, in the order of their indices.
    for (const auto& s : samples)
        if (s.x == 60.)
            heightsAt60.push_back(s.y);
    EXPECT_EQ(heightsAt60, (std::vector<double>{10, 50, 90}));
    EXPECT_EQ(samples.size(), 201u) << "one per column; the extra samples take the next columns";

    // 480 points in a thumbnail of 26 pixels, most in its last column: nothing is written past
    // the samples' room.
    std::vector<CPoint> many;
    // The first ten points are spread from 0 to 171 and the other 469 share x 199. With the
    // closing point added by the display, that makes 480 points.
    for (int32_t i = 0; i < 479; ++i)
        many.push_back(CPoint(i < 10 ? i * 19. : 199., (i % 7) * 10.));
    load(many);
    display->thumbnail = true;
    // Resizing scales the points, so x 199 of 200 becomes 199 · 26 / 200 = 25.87, inside the last
    // of the 26 columns.
    display->setViewSize(CRect(10, 10, 36, 30));
    graph();
    // The bound is three more than the view's width of 26.
    EXPECT_LE(display->getColumnSamples().size(), 29u);
}

TEST_F(LFODisplayDrawing, TheSmoothedCurveContinuesFromTheRightEdge)
{
    // High in the first half, low in the second.
    load({{0, 10}, {99, 10}, {100, 90}, {199, 90}, {200, 10}});
    // Renders the frame and returns the rows, counted from the view's top, where column x shows
    // the smoothed line. Rows are scanned downward, so front() is the topmost. The colour
    // thresholds leave room for antialiased pixels.
    auto greenRows = [this](int x) {
        const auto image = vgui::testing::readImage(*harness.render());
        std::vector<int> rows;
        for (int y = 10; y < 110; ++y)
            if (image.at(10 + x, y).green > 200 && image.at(10 + x, y).red < 60)
                rows.push_back(y - 10);
        return rows;
    };
    display->smoothing = 1.;
    // The smoothing value is written straight into the field, so the repaint has to be requested
    // here before the next render.
    display->invalid();
    EXPECT_TRUE(greenRows(1).empty());
    display->smoothing = 0.2;
    display->invalid();
    const auto rows = greenRows(1);
    ASSERT_FALSE(rows.empty());
    // Settled on the low half at the right edge, the filter starts the left edge from there.
    EXPECT_GT(rows.front(), 40);
}

// Checks where the bar is drawn and how much each move repaints. Moving right, moving left,
// reaching the end and stopping are separate steps, as they invalidate differently.
TEST_F(LFODisplayDrawing, ThePlayBarSitsFourPixelsRightAndRepaintsOnlyItsStrip)
{
    load({{0, 80}, {60, 20}});
    harness.render();
    display->setPlayPosition(0.25, true);
    RecordingDrawContext context(CRect(0, 0, 260, 160));
    display->draw(&context);
    const auto lines = verticalLines(context.getRecords(), kBar);
    // A quarter of the 200 pixels is 50, to which come the view's left edge at 10 and the offset
    // of 4: the bar stands at 64 in the frame.
    EXPECT_EQ(lines, std::vector<double>{10 + 4 + 50});

    harness.resetCounters();
    // From 0.25 to 0.3 the bar moves 10 pixels right. A single pending rectangle with the view
    // itself not dirty shows that the strip was enough.
    display->setPlayPosition(0.3, true);
    EXPECT_FALSE(display->isDirty()) << "moving right invalidates only the strip";
    EXPECT_EQ(harness.numPendingRects(), 1u);
    display->setPlayPosition(0.1, true);
    EXPECT_TRUE(display->isDirty()) << "moving left repaints the view";
    // Rendering between the steps lets the next dirty check speak for the next move alone.
    harness.render();
    display->setPlayPosition(1.0, true);
    EXPECT_TRUE(display->isDirty()) << "the end of the cycle repaints the view";
    harness.render();
    // A position sent with false stops the display: the phase reads -1 even though the position
    // given is a valid 0.
    display->setPlayPosition(0., false);
    EXPECT_EQ(display->getPlayPhase(), -1.);
}

// The curve is a straight line from the top left to the bottom right, so an input of 0.5 must put
// the marker at the view's centre, which is (110, 60) in the frame.
TEST_F(LFODisplayDrawing, AnInputMarkerSitsOnTheCurveWithDashedGuidesToTheEdges)
{
    LFOCurveData data;
    // One segment has two points. The closing point is stored at index numPoints, and in the curve
    // editor the caller supplies it, unlike in LFO mode.
    data.numPoints = 1;
    data.xVals[0] = 0.;
    data.yVals[0] = 0.;
    data.xVals[1] = 1.;
    data.yVals[1] = 1.;
    data.curveVals[0] = 0.5;
    display->mode = LFODisplay::kCurveEditor;
    display->setCurveData(&data);
    display->inputMarkerA = 0.5;
    RecordingDrawContext context(CRect(0, 0, 260, 160));
    display->draw(&context);
    // Compares positions with a tolerance of 0.01 pixel, since the marker's height is calculated
    // from the curve.
    auto near = [](CPoint a, CPoint b) { return std::fabs(a.x - b.x) < 0.01 && std::fabs(a.y - b.y) < 0.01; };
    bool circle = false;
    std::vector<std::pair<CPoint, CPoint>> dashed;
    for (const auto& r : context.getRecords()) {
        if (r.op == DrawRecord::Op::Ellipse && near(r.rect.getCenter(), CPoint(110, 60)) &&
            r.rect.getWidth() == 6.)
            circle = true;
        if (r.op == DrawRecord::Op::Line && r.color == kMarker) {
            EXPECT_EQ(r.lineStyle, kLineOnOffDash);
            dashed.emplace_back(r.points[0], r.points[1]);
        }
    }
    EXPECT_TRUE(circle) << "at half height in the middle";
    // The guides are indexed below, and their order is part of the expectation: the horizontal one
    // comes first. Both stop 3 pixels from the marker's centre, which is the circle's radius.
    ASSERT_EQ(dashed.size(), 2u);
    EXPECT_TRUE(near(dashed[0].first, CPoint(199, 60)) && near(dashed[0].second, CPoint(113, 60)));
    EXPECT_TRUE(near(dashed[1].first, CPoint(110, 63)) && near(dashed[1].second, CPoint(110, 99)));
}

// One assignment moves the height of point 1. The test separates the band of reachable heights
// from the marker at the present height, and reads the label that names the bus.
TEST_F(LFODisplayDrawing, PointModulationDrawsItsBandLabelAndMarker)
{
    load({{0, 80}, {60, 20}, {120, 60}});
    std::vector<LFOPointModAssignment> assignments(1);
    // In order these select bus 2, the LFO at index 0, an entry that is 0 in the curve tests,
    // point 1, and the height as the value to move.
    assignments[0].values = {2, 0, 0, 1, 1};
    assignments[0].playback[0] = 0.4f;
    assignments[0].playback[1] = 0.25f;
    display->pointMods = &assignments;
    // The bus value of 0.1 raises the point by 10 of the 100 pixels, from 20 to 10 in the view, so
    // the marker is centred at 20 in the frame.
    display->busValues[2] = 0.1f;
    page.colours["ModulatorCColor"] = CColor(9, 9, 9, 255);
    // Puts the pointer on point 1, which lies at (60, 20) in the view.
    harness.mouseMove(CPoint(70, 30));
    RecordingDrawContext context(CRect(0, 0, 260, 160));
    display->draw(&context);
    std::vector<DrawRecord> fills;
    std::vector<std::string> labels;
    for (const auto& r : context.getRecords()) {
        // Matched by the red byte alone, because the band and the marker share the colour but not
        // the alpha: the band is drawn with 64.
        if (r.op == DrawRecord::Op::Rect && r.color.red == 9)
            fills.push_back(r);
        if (r.op == DrawRecord::Op::Text)
            labels.push_back(r.text);
    }
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].color.alpha, 64) << "the range band";
    // y 20 − 100 · 0.4 · 0.75 to 20 + 100 · 0.4 · 0.25, beside point 1 at (70, 30) in the frame.
    EXPECT_TRUE(lfo_test::nearlyEqual(fills[0].rect, CRect(64.5, 10, 75.5, 40))) << "clipped to the view";
    EXPECT_TRUE(lfo_test::nearlyEqual(fills[1].rect, CRect(67.5, 18.5, 72.5, 21.5)))
        << "the marker at the modulated height";
    EXPECT_EQ(labels, (std::vector<std::string>{"3", "3", "3"})) << "bus 3, shadow and text";
}

namespace lfo_drawing_test {

// Both displays in one frame: the curve with a soft selection, a point-modulation overlay and
// the play bar; the bent closed path with a modulation source over a point (its drop boxes).
vgui::testing::RgbaImage renderScene(double zoom)
{
    // Declared before the harness, so the skin is still alive while the frame and its views are
    // destroyed.
    view_test::LogListener skin;
    skin.colours = {{"BgLinesDark", CColor(40, 44, 52, 255)},
                    {"LFOBgLinesBright", CColor(80, 86, 98, 255)},
                    {"LFOLineColor", CColor(255, 176, 46, 255)},
                    {"LFO_BG_G1", CColor(255, 176, 46, 110)},
                    {"LFO_BG_G2", CColor(255, 176, 46, 10)},
                    {"LFOPointsFillColor", CColor(230, 230, 230, 255)},
                    {"LFOPointHoverBorderFill", CColor(90, 160, 255, 160)},
                    {"LFOPositionBar", CColor(120, 220, 120, 255)},
                    {"ModulatorCColor", CColor(90, 200, 255, 255)},
                    {"kMyBlackCColor", CColor(0, 0, 0, 255)},
                    {"kBasicFontCColor", CColor(240, 240, 240, 255)},
                    {"TransFillColor", CColor(255, 255, 255, 40)},
                    {"LFOPhaseLine", CColor(255, 255, 255, 160)}};
    FrameHarness harness({440., 130.}, zoom);
    harness.frame().setBackgroundColor(CColor(20, 22, 26, 255));
    auto* curve = harness.add(new LFODisplay(CRect(10, 10, 210, 120), &skin, 1));
    auto* shape = harness.add(new LFOPathDisplay(CRect(230, 10, 430, 120), &skin, 2));

    LFOCurveData data;
    data.numPoints = 6;
    const double xs[] = {0, 0.15, 0.35, 0.5, 0.65, 0.85};
    const double ys[] = {0.8, 0.3, 0.6, 0.2, 0.5, 0.35};
    for (int32_t i = 0; i < 6; ++i) {
        data.xVals[i] = xs[i];
        data.yVals[i] = ys[i];
        // Segment 2 is bent; 0.5 makes a segment straight.
        data.curveVals[i] = i == 2 ? 0.8 : 0.5;
    }
    curve->mode = LFODisplay::kLFO;
    curve->setLFOCurve(0, &data, 0);
    // The display is given just the address. Static storage outlasts the frame, and a second call
    // at another zoom writes the same values again.
    static std::vector<LFOPointModAssignment> assignments(1);
    assignments[0].values = {2, 0, 0, 1, 1};
    assignments[0].playback[0] = 0.4f;
    assignments[0].playback[1] = 0.5f;
    curve->pointMods = &assignments;
    curve->busValues[2] = 0.15f;
    curve->setPlayPosition(0.42, true);
    // A soft selection around point 3, pointer resting on point 1.
    auto window = [zoom](CPoint p) { return CPoint(p.x * zoom, p.y * zoom); };
    // Point 3 lies at 0.5 · 200 = 100 and 0.2 · 110 = 22 in this view, which is 110 pixels high.
    const CPoint third(10 + 100, 10 + 22);
    harness.mouseDown(window(third), MouseButton::Left, Modifiers(ModifierKey::Control));
    // The length of the Control drag sets the reach of the soft selection. At 45 pixels it takes
    // in points 2 and 4, which are 30 pixels away on either side.
    harness.mouseMove(window(CPoint(third.x + 45, third.y)), Modifiers(ModifierKey::Control));
    harness.mouseUp(window(CPoint(third.x + 45, third.y)));
    harness.mouseMove(window(CPoint(10 + 30, 10 + 33)));

    static LFOPathData path;
    path.numPoints = 3;
    path.isOpen = false;
    const double px[] = {0.2, 0.8, 0.5};
    const double py[] = {0.2, 0.2, 0.85};
    for (int32_t i = 0; i < 3; ++i) {
        path.xVals[i] = px[i];
        path.yVals[i] = py[i];
        path.curveVals[i] = i == 0 ? 0.65 : 0.5;
    }
    shape->path = &path;
    // Both pointers name the same record, so nothing of the path is shown as modulated.
    shape->shownPath = &path;
    shape->lineColor = CColor(255, 176, 46, 255);
    shape->pointColor = CColor(230, 230, 230, 255);
    shape->gridlineMinorColor = CColor(40, 44, 52, 255);
    shape->gridlineMajorColor = CColor(80, 86, 98, 255);
    shape->pointHoverBorderFillColor = CColor(90, 160, 255, 160);
    shape->dragTargetFrameColor = CColor(255, 255, 0, 255);
    shape->textColor = CColor(240, 240, 240, 255);
    shape->textShadowColor = CColor(0, 0, 0, 255);
    const auto bytes = ModSourceDragInfo::encode(1);
    auto source =
        makeOwned<CDropSource>(bytes.data(), static_cast<uint32_t>(bytes.size()), IDataPackage::kBinary);
    const CPoint top = shape->pixelOf(path, 2);
    // The drag position is given in frame units, without the zoom that the mouse positions above
    // need. The drag is left hovering, so the render that follows still shows its boxes.
    shape->getDropTarget()->onDragEnter({source, CPoint(230 + top.x, 10 + top.y), {}});
    return vgui::testing::readImage(*harness.render());
}

}  // namespace lfo_drawing_test

TEST(LFODisplayScene, BothDisplaysDrawAsTheGoldenImagesShowAtBothZooms)
{
    // Without this variable in the environment the test stops here.
    ASSERT_NE(std::getenv("NORVA_TEST_DATA"), nullptr);
    for (const double zoom : {1., 2.}) {
        SCOPED_TRACE(zoom);
        const auto image = lfo_drawing_test::renderScene(zoom);
        // A render of the wrong size ends this run before the comparison; at zoom 2 the width must
        // be 880.
        ASSERT_EQ(image.width, static_cast<int>(440 * zoom));
        // An empty result means that the images match. Comparing the zoom with == is exact, as 1
        // and 2 come straight from the list above.
        EXPECT_EQ(vgui::testing::compareWithGolden(zoom == 1. ? "lfo-displays" : "lfo-displays-200", image),
                  "");
    }
}

// The path display at rest as a playing page shows it: a closed figure of 48 points with bent
// segments, two of its points moved by point modulation (their bands and dots) and one segment's
// bend, the dots and the handles' rings, the play position; nothing hovered or selected.
TEST(LFODisplayScene, ThePathDisplayAtRestDrawsAsTheGoldenImagesShowAtBothZooms)
{
    static LFOPathData path;
    path.numPoints = 48;
    path.isOpen = false;
    for (int32_t i = 0; i < 48; ++i) {
        const double angle = i * 2. * 3.141592653589793 / 48.;
        // The radius stays between 0.18 and 0.42 around the centre at 0.5, which keeps the points
        // between 0.08 and 0.92, clear of the view's borders.
        const double radius = 0.3 + 0.12 * std::sin(i * 0.9);
        path.xVals[i] = 0.5 + radius * std::cos(angle);
        path.yVals[i] = 0.5 + radius * std::sin(angle);
        path.curveVals[i] = i % 3 == 0 ? 0.8 : (i % 3 == 1 ? 0.5 : 0.3);
    }
    // Copied after the loop has filled the path, so the two records differ just in the three
    // values changed below.
    static LFOPathData shown = path;
    shown.yVals[6] += 0.08;
    shown.xVals[20] -= 0.05;
    shown.curveVals[33] = 0.95;
    // The last two entries pair each assignment with a change above: 6 and 1 for the height of
    // point 6, 20 and 0 for the x of point 20, 33 and 2 for the bend of segment 33.
    static std::vector<LFOPointModAssignment> assignments(3);
    assignments[0].values = {0, 0, 1, 6, 1};
    assignments[1].values = {1, 0, 1, 20, 0};
    assignments[2].values = {2, 0, 1, 33, 2};
    for (auto& a : assignments) {
        a.playback[0] = 0.2f;
        a.playback[1] = 0.5f;
    }
    auto position = makeOwned<CBitmap>(CPoint(9, 9), 1.);
    for (const double zoom : {1., 2.}) {
        SCOPED_TRACE(zoom);
        // A fresh frame for each zoom keeps hover, selection and cached images of one run out of
        // the other.
        FrameHarness harness({300., 170.}, zoom);
        harness.frame().setBackgroundColor(CColor(20, 22, 26, 255));
        view_test::LogListener skin;
        auto* display = harness.add(new LFOPathDisplay(CRect(10, 10, 290, 160), &skin, 2));
        display->path = &path;
        // The modulated path is handed over ready made, so the picture does not depend on bus
        // values.
        display->shownPath = &shown;
        display->pointMods = &assignments;
        display->lineColor = CColor(255, 176, 46, 255);
        display->pointColor = CColor(230, 230, 230, 255);
        display->modulatorColor = CColor(90, 200, 255, 255);
        display->gridlineMinorColor = CColor(40, 44, 52, 255);
        display->gridlineMajorColor = CColor(80, 86, 98, 255);
        display->startPositionColor = CColor(255, 255, 255, 160);
        display->startPosition = 0.25;
        display->setPlaybackPosBitmap(position);
        display->setPlayPosition(0.6, true);
        const auto image = vgui::testing::readImage(*harness.render());
        EXPECT_EQ(
            vgui::testing::compareWithGolden(zoom == 1. ? "lfo-path-at-rest" : "lfo-path-at-rest-200", image),
            "");
    }
}
