// The scalar curve editor on its own in a frame: the curve table against the segment curve, the
// point and bend gestures, the reports of a gesture, the cached drawing and the input marker.
#include "LogListener.h"

#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/RecordingDrawContext.h"
#include "sdk/gui/views/IViewListener.h"
#include "source/Core/Math/CurveRamp.h"
#include "source/DSP/Modulation/ScalarCurve.h"
#include "source/GUI/Views/ScalarCurveDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace vgui;
using vgui::testing::DrawRecord;
using vgui::testing::FrameHarness;
using vgui::testing::RecordingDrawContext;

namespace {

// A quarter of the view is 40 × 32 pixels, which the gestures below use. The origin isn't zero, so
// mixing up view and window coordinates shows.
constexpr double kCurveViewW = 160.;
constexpr double kCurveViewH = 128.;
const CPoint kCurveViewOrigin(10., 10.);

// y runs downwards, so y = 1 is output 0 and y = 0 is output 1. A curve of 0.5 is a straight
// segment; the last point's curve belongs to no segment.
struct CurvePoint
{
    double x, y, curve;
};

// Counts the display's pointer presses and releases as a page listening to its events does.
struct PointerLog : IViewEventListener
{
    int downs = 0;
    int ups = 0;
    void viewOnEvent(CView*, Event& event) override
    {
        // A comparison adds 1 when it holds and 0 otherwise.
        downs += event.type == EventType::MouseDown;
        ups += event.type == EventType::MouseUp;
    }
};

// A 160 × 128 display at (10, 10) in a frame, reporting to a logging page.
struct CurveFixture
{
    CurveFixture()
    {
        display = harness.add(
            new ScalarCurveDisplay(CRect(kCurveViewOrigin, CPoint(kCurveViewW, kCurveViewH)), &listener, 3));
        display->registerViewEventListener(&pointer);
    }
    // The destructor body runs before the members are destroyed, so the display in the harness
    // still exists here and lets go of the listener before that goes.
    ~CurveFixture() { display->unregisterViewEventListener(&pointer); }

    // Points in 0..1 (y downwards), each with the curve of the segment it starts.
    void load(const std::vector<CurvePoint>& points)
    {
        ScalarCurve curve;
        // Despite its name numPoints holds the index of the last point, which is the number of
        // segments: three points give 2.
        curve.numPoints = static_cast<int32_t>(points.size()) - 1;
        for (size_t i = 0; i < points.size(); ++i) {
            curve.xVals[i] = points[i].x;
            curve.yVals[i] = points[i].y;
            curve.curveVals[i] = points[i].curve;
        }
        display->loadCurve(curve);
    }
    // A position in the view (pixels from its corner) in window coordinates.
    static CPoint at(double x, double y) { return kCurveViewOrigin + CPoint(x, y); }
    // curveRect is relative to the view, while the harness wants window coordinates. A segment
    // without a handle would give (9, 9), just outside the view.
    CPoint handleCentre(int32_t segment) const
    {
        return kCurveViewOrigin + display->curveRect(segment).getCenter();
    }
    std::string values() const { return listener.log.text; }

    // The display reports to the listener and the pointer log, so both are declared before the
    // harness and outlive it.
    view_test::LogListener listener;
    PointerLog pointer;
    FrameHarness harness{{200., 400.}};
    ScalarCurveDisplay* display = nullptr;
};

// The curve table computed independently: entry k lies in the segment whose share of the 127
// steps holds it, at the segment curve's value for its step.
std::vector<double> expectedTable(const std::vector<CurvePoint>& points)
{
    std::vector<double> table(128, 0.);
    const int last = static_cast<int>(points.size()) - 1;
    int start = 0;
    for (int i = 0; i < last; ++i) {
        // For points at x = 0, 0.5 and 1 the first segment ends at floor(63.5) = 63. It fills
        // entries 0 to 62, the second fills 63 to 126, and 127 is left for the last point.
        const int end = i == last - 1 ? 127 : static_cast<int>(std::floor(127. * points[i + 1].x));
        const int count = end - start;
        for (int m = 0; m < count; ++m) {
            // 1 - f is the share of the way to the next point. The division uses count + 1, so a
            // segment's last entry stops short of the next point, which belongs to the entry after
            // it.
            const double f = evaluateSegmentCurve(points[i].curve, m, count + 1);
            const double y = points[i].y + (1. - f) * (points[i + 1].y - points[i].y);
            table[static_cast<size_t>(start + m)] = 1. - std::clamp(y, 0., 1.);
        }
        // A segment too narrow for an entry has a count of 0 and writes nothing. The maximum keeps
        // the next start from moving back if x values run backwards.
        start = std::max(start, end);
    }
    // Usually this fills entry 127 alone, with the output of the last point itself.
    for (int k = start; k < 128; ++k)
        table[static_cast<size_t>(k)] = 1. - points.back().y;
    return table;
}

}  // namespace

TEST(ScalarCurveDisplay, CurveTableFollowsTheSegmentCurve)
{
    const std::vector<std::pair<const char*, std::vector<CurvePoint>>> curves = {
        {"reset curve", {{0., 1., 0.5}, {1., 0., 0.5}}},
        {"three points, bent both ways", {{0., 1., 0.2}, {0.5, 0.25, 0.85}, {1., 0., 0.5}}},
        {"falling, then flat", {{0., 0.1, 0.7}, {0.3, 0.9, 0.5}, {1., 0.9, 0.5}}},
    };
    for (const auto& [what, points] : curves) {
        SCOPED_TRACE(what);
        CurveFixture f;
        f.load(points);
        const auto expected = expectedTable(points);
        for (size_t k = 0; k < 128; ++k)
            EXPECT_NEAR(f.display->curveTable()[k], expected[k], 1e-9) << "entry " << k;
    }
    // The reset curve rises in even steps to 1.
    CurveFixture f;
    f.load(curves[0].second);
    // The one straight segment has 127 entries but is divided by 128, so entry 64 is 64 / 128 =
    // 0.5 exactly. Entry 127 is the end point and not a step of the segment.
    EXPECT_NEAR(f.display->curveTable()[64], 0.5, 1e-12);
    EXPECT_EQ(f.display->curveTable()[127], 1.);
}

TEST(ScalarCurveDisplay, CurveHandlesSitOnTheBentSegment)
{
    CurveFixture f;
    // Points 1 and 2 coincide at x = 0.5, so segment 1 starts and ends at the same table entry.
    f.load({{0., 1., 0.2}, {0.5, 0.25, 0.5}, {0.5, 0.25, 0.5}, {1., 0., 0.5}});
    // Segment 0 rises from (0, 128) to (80, 32); its handle is at the warped share of the rise.
    const double g = curveShapeWarp(0.2);
    EXPECT_NEAR(f.display->curveRect(0).getCenter().x, 41., 1e-9);
    EXPECT_NEAR(f.display->curveRect(0).getCenter().y, 128. + (1. - g) * (32. - 128.), 1e-9);
    EXPECT_EQ(f.display->curveRect(0).getWidth(), 5.);
    // A segment with no table entries has no handle.
    EXPECT_EQ(f.display->curveRect(1), CRect(-1, -1, -1, -1));
    // The straight segment's handle is at its middle.
    EXPECT_NEAR(f.display->curveRect(2).getCenter().y, (32. + 0.) / 2., 1e-9);
}

TEST(ScalarCurveDisplay, PointGestures)
{
    // In pixels these are (0, 128), (80, 64) and (160, 0). The three different curves show which
    // one moves to which segment when a point is added or removed.
    const std::vector<CurvePoint> threePoints = {{0., 1., 0.3}, {0.5, 0.5, 0.7}, {1., 0., 0.4}};
    struct Case
    {
        const char* what;
        std::vector<CurvePoint> curve;
        std::function<void(CurveFixture&)> gesture;
        int32_t segments;
        // Empty lists of points and curves mean that only the number of segments is checked.
        std::vector<CPoint> points;
        std::vector<double> curves;
    };
    // Seventeen points make 16 segments, the most the display holds.
    std::vector<CurvePoint> sixteen;
    for (int i = 0; i <= 16; ++i)
        sixteen.push_back({i / 16., 0.5, 0.5});
    const std::vector<Case> cases = {
        {"a double click inserts before the first point not left of it and drags it",
         threePoints,
         [](CurveFixture& f) {
             // The second press is sent by hand, not with doubleClick, so that a drag can follow
             // before the release. The new point becomes index 1 and takes the curve 0.7 of the
             // point it was put before, hence 0.3, 0.7, 0.7.
             f.harness.click(f.at(40, 100));
             f.harness.mouseDown(f.at(40, 100), MouseButton::Left, {}, 2);
             f.harness.mouseMove(f.at(50, 90));
             f.harness.mouseUp(f.at(50, 90));
         },
         3,
         {{0, 128}, {50, 90}, {80, 64}, {160, 0}},
         {0.3, 0.7, 0.7}},
        {"no insertion at 16 segments",
         sixteen,
         [](CurveFixture& f) {
             // The points lie at y = 64, so this press is on empty space, where a double click
             // would otherwise insert.
             f.harness.mouseDown(f.at(25, 20), MouseButton::Left, {}, 2);
             f.harness.mouseUp(f.at(25, 20));
         },
         16,
         {},
         {}},
        {"a right click on an inner point deletes it and straightens the segment before",
         threePoints,
         [](CurveFixture& f) { f.harness.click(f.at(81, 63), MouseButton::Right); },
         1,
         {{0, 128}, {160, 0}},
         {0.5, 0.4}},
        {"a double click on an inner point deletes it",
         threePoints,
         [](CurveFixture& f) { f.harness.doubleClick(f.at(80, 64)); },
         1,
         {{0, 128}, {160, 0}},
         {0.5, 0.4}},
        {"end points stay",
         threePoints,
         [](CurveFixture& f) {
             // The end points sit on the border, at x = 0 and y = 128 or x = 160 and y = 0. The
             // clicks are one pixel inside, where the view still gets them.
             f.harness.click(f.at(0, 127), MouseButton::Right);
             f.harness.click(f.at(159, 1), MouseButton::Right);
         },
         2,
         {{0, 128}, {80, 64}, {160, 0}},
         {0.3, 0.7}},
        {"a right click on a curve handle straightens its segment",
         threePoints,
         [](CurveFixture& f) { f.harness.click(f.handleCentre(1), MouseButton::Right); },
         2,
         {{0, 128}, {80, 64}, {160, 0}},
         {0.3, 0.5}},
        {"an inner point stays between its neighbours and inside the view",
         threePoints,
         [](CurveFixture& f) { f.harness.drag(f.at(80, 64), f.at(190, -40)); },
         2,
         {{0, 128}, {160, 0}, {160, 0}},
         {0.3, 0.7}},
        {"an end point moves only up and down",
         threePoints,
         [](CurveFixture& f) { f.harness.drag(f.at(0, 127), f.at(30, 70)); },
         2,
         {{0, 70}, {80, 64}, {160, 0}},
         {0.3, 0.7}},
        {"Alt lands an inner point on quarters",
         threePoints,
         [](CurveFixture& f) {
             // Each axis goes to its nearest quarter: 37 of 40 becomes 40, and 83 / 32 = 2.6
             // becomes 3 × 32 = 96.
             f.harness.drag(f.at(80, 64), f.at(37, 83), 4, MouseButton::Left, ModifierKey::Alt);
         },
         2,
         {{0, 128}, {40, 96}, {160, 0}},
         {0.3, 0.7}},
        {"Alt lands an end point on a quarter of the height",
         threePoints,
         [](CurveFixture& f) {
             // Only the height is rounded, since an end point keeps its x: about 20 / 32 = 0.6
             // becomes one quarter, 32 pixels.
             f.harness.drag(f.at(159, 1), f.at(159, 20), 4, MouseButton::Left, ModifierKey::Alt);
         },
         2,
         {{0, 128}, {80, 64}, {160, 32}},
         {0.3, 0.7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CurveFixture f;
        f.load(c.curve);
        c.gesture(f);
        EXPECT_EQ(f.display->lastPointIndex(), c.segments);
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EQ(f.display->point(static_cast<int32_t>(i)), c.points[i]) << "point " << i;
            // The area that takes the mouse has to follow the stored point, or the next grab would
            // miss it.
            EXPECT_EQ(f.display->pointRect(static_cast<int32_t>(i)).getCenter(), c.points[i])
                << "point " << i;
        }
        for (size_t i = 0; i < c.curves.size(); ++i)
            EXPECT_DOUBLE_EQ(f.display->curvature(static_cast<int32_t>(i)), c.curves[i]) << "curve " << i;
        // Whatever the gesture did, its release leaves no handle held, even if the handle was
        // deleted by it.
        EXPECT_EQ(f.display->activeHandle(), -1);
    }
}

TEST(ScalarCurveDisplay, BendGestures)
{
    // Dragging a handle up bends the segment toward the top whether it rises or falls: the middle
    // of the segment reads a higher output than the straight line.
    for (const auto& [what, points] : std::vector<std::pair<const char*, std::vector<CurvePoint>>>{
             {"rising", {{0., 1., 0.5}, {1., 0., 0.5}}}, {"falling", {{0., 0., 0.5}, {1., 1., 0.5}}}}) {
        SCOPED_TRACE(what);
        CurveFixture f;
        f.load(points);
        // Taken before the drag because the handle moves with the segment as it bends.
        const CPoint grab = f.handleCentre(0);
        f.harness.drag(grab, grab - CPoint(0, 32));
        // Both straight lines read 0.5 at entry 64, one on its way up and the other on its way
        // down.
        EXPECT_GT(f.display->curveTable()[64], 0.5 + 0.05);
        // The 32 pixels are a quarter of 128, so the curve changes by 0.25. The absolute value is
        // needed because rising and falling segments change it in opposite directions.
        EXPECT_NEAR(std::abs(f.display->curvature(0) - 0.5), 0.25, 1e-9) << "a quarter of the height";
    }
    // Alt on a handle bends every segment alike as seen on screen.
    CurveFixture f;
    f.load({{0., 1., 0.5}, {0.25, 0.75, 0.5}, {0.5, 0.2, 0.5}, {0.75, 0.7, 0.5}, {1., 0.1, 0.5}});
    const CPoint grab = f.handleCentre(0);
    f.harness.drag(grab, grab - CPoint(0, 16), 4, MouseButton::Left, ModifierKey::Alt);
    // c is 0.5 - 0.125 = 0.375. Segment 0 lies below the middle (1 + 0.75 > 1), giving 0.625, and
    // rises, which turns it back to 0.375. Segment 1 lies above the middle and rises, giving
    // 0.625. Segment 2 falls and keeps 0.375.
    const double c = 0.5 - 16. / kCurveViewH;
    // Segment j gets c, or 1 - c below the middle of the view, reversed again where it rises.
    const double y[] = {1., 0.75, 0.2, 0.7, 0.1};
    for (int j = 0; j < 4; ++j) {
        double expected = (y[j] + y[j + 1]) * kCurveViewH > kCurveViewH ? 1. - c : c;
        if (y[j + 1] < y[j])
            expected = 1. - expected;
        EXPECT_NEAR(f.display->curvature(j), expected, 1e-9) << "segment " << j;
    }
    // The curve stays inside (0, 1).
    CurveFixture g;
    g.load({{0., 1., 0.5}, {1., 0., 0.5}});
    // 250 pixels would change the curve by almost 2, far past its upper limit, so it stops just
    // short of 1.
    g.harness.drag(g.handleCentre(0), g.handleCentre(0) + CPoint(0, 250));
    EXPECT_DOUBLE_EQ(g.display->curvature(0), 1. - 1e-12);
}

TEST(ScalarCurveDisplay, OneGestureIsOnePressValuesPerStepAndOneRelease)
{
    CurveFixture f;
    f.load({{0., 1., 0.5}, {0.5, 0.5, 0.5}, {1., 0., 0.5}});
    // The drag starts exactly on the point, so the point ends where the pointer does, without an
    // offset.
    f.harness.drag(f.at(80, 64), f.at(90, 40), 3);
    EXPECT_EQ(f.pointer.downs, 1);
    EXPECT_EQ(f.pointer.ups, 1);
    // The press, three steps and the release each report the value (kept as it was).
    EXPECT_EQ(f.values(), "0 0 0 0 0");
    EXPECT_EQ(f.display->point(1), CPoint(90, 40));

    // A press on empty space edits nothing until the release reports.
    CurveFixture g;
    // The press and both moves find no handle and stay silent, which leaves the single value from
    // the release.
    g.load({{0., 1., 0.5}, {1., 0., 0.5}});
    g.harness.drag(g.at(120, 120), g.at(130, 110), 2);
    EXPECT_EQ(g.values(), "0");
    // Right of the view and with the middle button nothing is handled.
    CurveFixture h;
    // onMouseDown is called directly because the frame wouldn't pass a press outside the view on
    // to it. The positions are named variables since they can be taken by reference.
    CPoint right = h.at(kCurveViewW + 1, 10);
    CPoint inside = h.at(40, 10);
    EXPECT_EQ(h.display->onMouseDown(right, CButtonState(kLButton)), kMouseEventNotHandled);
    EXPECT_EQ(h.display->onMouseDown(inside, CButtonState(kMButton)), kMouseEventNotHandled);
}

TEST(ScalarCurveDisplay, BadCurvesAreClampedIntoTheView)
{
    // Counts below 1 become one segment and counts above 16 become 16, so indexes stay within what
    // the display holds.
    for (int32_t count : {0, 17, 255, -3}) {
        CurveFixture f;
        ScalarCurve curve;
        curve.numPoints = count;
        f.display->loadCurve(curve);
        EXPECT_EQ(f.display->lastPointIndex(), count < 1 ? 1 : 16) << count;
    }
    CurveFixture f;
    ScalarCurve curve;
    curve.numPoints = 2;
    // Values that aren't finite become 0 for a position and 0.5 for a curve. Infinity thus lands
    // at the top and isn't limited to the bottom as a large finite number would be. The finite 3
    // and -2 go to the nearest edge.
    curve.xVals = {0., std::numeric_limits<double>::quiet_NaN(), 3.};
    curve.yVals = {std::numeric_limits<double>::infinity(), -2., 0.5};
    curve.curveVals[0] = std::numeric_limits<double>::quiet_NaN();
    f.display->loadCurve(curve);
    EXPECT_EQ(f.display->point(0), CPoint(0, 0));
    EXPECT_EQ(f.display->point(1), CPoint(0, 0));
    EXPECT_EQ(f.display->point(2), CPoint(kCurveViewW, kCurveViewH / 2));
    EXPECT_EQ(f.display->curvature(0), 0.5);
    // A comparison with NaN is false, so this also catches a NaN that reached the table.
    for (double v : f.display->curveTable())
        EXPECT_TRUE(v >= 0. && v <= 1.);
    // A view of width 0 draws nothing.
    f.display->setViewSize(CRect(10, 10, 10, 138));
    RecordingDrawContext context(CRect(0, 0, 200, 160));
    // With a valid input the marker is on, so the empty record shows that the zero width stops it
    // too.
    f.display->setInputPosition(0.5);
    f.display->draw(&context);
    EXPECT_TRUE(context.getRecords().empty());
}

TEST(ScalarCurveDisplay, ResizingScalesThePointsAcross)
{
    CurveFixture f;
    f.load({{0., 1., 0.5}, {0.25, 0.5, 0.5}, {1., 0., 0.5}});
    // Only the width doubles: x = 40 becomes 80 and 160 becomes 320, while the heights stay. The
    // cached image has the old size, so it has to be drawn again.
    f.display->setViewSize(CRect(kCurveViewOrigin, CPoint(2 * kCurveViewW, kCurveViewH)));
    EXPECT_EQ(f.display->point(1), CPoint(80, 64));
    EXPECT_EQ(f.display->point(2), CPoint(320, 0));
    EXPECT_TRUE(f.display->isImageDirty());
}

TEST(ScalarCurveDisplay, DrawsCurveHandlesAndAHoverHaloFromItsSeed)
{
    CurveFixture f;
    // Each name gets its own colour, so a record tells which of them was used.
    f.listener.colours["LFOLineColor"] = CColor(1, 2, 3, 255);
    f.listener.colours["YellowHilight"] = CColor(250, 250, 0, 255);
    f.listener.colours["LFOPointsFillColor"] = CColor(9, 9, 9, 255);
    // Segment 1 is too flat for a handle.
    f.load({{0., 1., 0.3}, {0.5, 0.25, 0.5}, {1., 0.26, 0.5}});
    f.harness.mouseMove(f.handleCentre(0));
    // Points and curve handles share one numbering. Curve handles start at kFirstCurveHandle, so
    // segment 0 has exactly that number.
    EXPECT_EQ(f.display->hoverHandle(), ScalarCurveDisplay::kFirstCurveHandle);

    // The seed is set before each drawing because the halo's grey is drawn from it. Calling
    // drawGraph directly goes round the cached image, and its coordinates start at the view's
    // corner.
    const auto greysOf = [&](uint32_t seed) {
        f.display->seedHalo(seed);
        RecordingDrawContext context(CRect(0, 0, 160, 128));
        f.display->drawGraph(&context);
        std::vector<DrawRecord> ellipses = context.recordsOf(DrawRecord::Op::Ellipse);
        return ellipses;
    };
    const auto first = greysOf(7);
    // Three points, the halo and the handle of segment 0; none for the flat segment.
    ASSERT_EQ(first.size(), 5u);
    // The drawing order gives the indexes: points 0 to 2, the halo at 3 and the handle over it at
    // 4. The halo reaches 5.5 pixels past the handle's radius of 2.5, making it 16 wide.
    const DrawRecord& halo = first[3];
    EXPECT_EQ(halo.rect.getWidth(), 2 * (2.5 + 5.5));
    EXPECT_EQ(halo.color.red, halo.color.green);
    EXPECT_GE(halo.color.red, 128);
    EXPECT_LE(halo.color.red, 159);
    EXPECT_EQ(halo.color.alpha, 128);
    EXPECT_EQ(first[4].color, CColor(250, 250, 0, 255));
    EXPECT_EQ(first[4].style, kDrawFilledAndStroked);
    EXPECT_EQ(greysOf(7)[3].color, halo.color) << "the same seed gives the same grey";

    // Hover over a point: its halo, then the point in white.
    f.harness.mouseMove(f.at(80, 32));
    // The hovered point is number 1, so the order is now point 0, the halo, point 1 over it, then
    // point 2.
    const auto pointHover = greysOf(1);
    ASSERT_GE(pointHover.size(), 4u);
    EXPECT_EQ(pointHover[1].rect.getWidth(), 16.);
    EXPECT_EQ(pointHover[2].color, kWhiteCColor);
    f.harness.mouseMove(f.at(150, 120));
    EXPECT_EQ(f.display->hoverHandle(), -1);
}

TEST(ScalarCurveDisplay, CachedImageIsRedrawnOnlyAfterAChange)
{
    CurveFixture f;
    f.load({{0., 1., 0.3}, {1., 0., 0.5}});
    RecordingDrawContext context(CRect(0, 0, 200, 160));
    // The first draw fills the image and puts it on screen as one bitmap, at the view's place in
    // the frame. Its scale factor of 2 means twice the pixels each way.
    f.display->draw(&context);
    EXPECT_FALSE(f.display->isImageDirty());
    auto bitmaps = context.recordsOf(DrawRecord::Op::Bitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ(bitmaps[0].rect, CRect(kCurveViewOrigin, CPoint(kCurveViewW, kCurveViewH)));
    EXPECT_EQ(bitmaps[0].bitmapScaleFactor, 2.);
    // The marker moving leaves the image alone.
    f.display->setInputPosition(0.25);
    // The marker is drawn over the image and isn't part of it, so an input that moves often
    // doesn't cost a new drawing of the curve.
    EXPECT_FALSE(f.display->isImageDirty());
    f.harness.drag(f.at(0, 127), f.at(0, 100));
    EXPECT_TRUE(f.display->isImageDirty());
}

TEST(ScalarCurveDisplay, MarkerFollowsTheOutput)
{
    CurveFixture f;
    f.listener.colours["VeloHiliter"] = CColor(200, 0, 0, 255);
    f.listener.colours["VeloHiliterDark"] = CColor(100, 0, 0, 255);
    f.listener.colours["VeloHiliterTrans"] = CColor(200, 0, 0, 100);
    f.load({{0., 1., 0.2}, {1., 0., 0.5}});
    // Draws the marker alone, without image or curve. Its coordinates start at the view's corner,
    // so no origin is added below.
    const auto markerOf = [&](double input) {
        f.display->setInputPosition(input);
        RecordingDrawContext context(CRect(0, 0, 200, 160));
        f.display->drawInputMarker(&context);
        return context.getRecords();
    };
    for (double input : {0., 0.3, 0.77, 1.}) {
        SCOPED_TRACE(input);
        const auto records = markerOf(input);
        ASSERT_EQ(records.size(), 5u);
        const double x = input * kCurveViewW;
        // The marker reads the same table as the output, at the nearest entry: 0.3 × 127 = 38.1
        // gives entry 38, and 0.77 gives 98. Output 1 is y = 0.
        const double y =
            (1. - f.display->curveTable()[static_cast<size_t>(std::lround(input * 127))]) * kCurveViewH;
        // The five records are a 9 pixel tick on the bottom edge, one on the right edge, a dashed
        // line from each tick toward the curve, and a circle of radius 3. The dashes leave 2
        // pixels after the tick and end at the circle.
        EXPECT_EQ(records[0].points, (std::vector<CPoint>{{x, kCurveViewH}, {x, kCurveViewH - 9}}));
        EXPECT_EQ(records[1].points, (std::vector<CPoint>{{kCurveViewW, y}, {kCurveViewW - 9, y}}));
        EXPECT_EQ(records[2].points, (std::vector<CPoint>{{kCurveViewW - 11, y}, {x + 3, y}}));
        EXPECT_EQ(records[2].lineStyle, kLineOnOffDash);
        EXPECT_EQ(records[2].color, CColor(100, 0, 0, 255));
        EXPECT_EQ(records[3].points, (std::vector<CPoint>{{x, kCurveViewH - 11}, {x, y + 3}}));
        EXPECT_EQ(records[4].rect, CRect(x - 3, y - 3, x + 3, y + 3));
        EXPECT_EQ(records[4].color, CColor(200, 0, 0, 100));
    }
    // A negative input hides the marker, and so does NaN, which must not reach the rounding to a
    // table index.
    EXPECT_TRUE(markerOf(-1.).empty());
    EXPECT_TRUE(markerOf(std::numeric_limits<double>::quiet_NaN()).empty());
    // The input before this was NaN, so going from one hidden state to another reports no change.
    EXPECT_FALSE(f.display->setInputPosition(-5.)) << "still hidden";
    EXPECT_EQ(markerOf(7.).size(), 5u) << "past the end: at the end";
}
