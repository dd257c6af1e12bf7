// The curve display: loading and reading back, the mouse gestures with their notifications, the
// paint tools, point modulation, drops and the shown table against the engine's curve.
#include "tests/GUI/Views/LFOTestSupport.h"

#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "source/Controller/DefaultValueGesture.h"
#include "source/Core/Math/TransportState.h"
#include "source/DSP/Modulation/LFO.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/GUI/Views/LFODisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace vgui;
using vgui::testing::FrameHarness;

namespace lfo_display_test {

using Page = lfo_test::TaggedPage;

// Sets the global reset preference for one scope. The destructor sets it back to true whatever it
// was before, also when a failed assertion leaves the test early, so later tests find
// Control-click resets enabled.
struct GestureChoice
{
    explicit GestureChoice(bool controlClick) { default_value_gesture::setControlClickResets(controlClick); }
    ~GestureChoice() { default_value_gesture::setControlClickResets(true); }
};

constexpr double kLeft = 10.;
constexpr double kTop = 10.;
constexpr double kWidth = 200.;
constexpr double kHeight = 100.;

// A display of 200 × 100 at (10, 10) in a frame, listened to by a logging page.
struct Fixture : ::testing::Test
{
    Fixture() : harness({300., 200.})
    {
        display = harness.add(new LFODisplay(CRect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), &page, 7));
    }

    // Window position of a view position.
    static CPoint at(double x, double y) { return CPoint(kLeft + x, kTop + y); }
    // Takes indices from 0 up to and including getNumPoints(), which is the closing point.
    CPoint pointAt(int32_t i) const
    {
        const CPoint p = display->getPoint(i);
        return at(p.x, p.y);
    }
    // The closing point, one pixel inside the view.
    CPoint lastPointAt() const
    {
        return CPoint(pointAt(display->getNumPoints()).x - 1, pointAt(display->getNumPoints()).y);
    }
    // Handle j belongs to the segment from point j to point j + 1, the one whose bend getCurve(j)
    // returns.
    CPoint handleAt(int32_t j) const
    {
        const CPoint c = display->getHandleRect(j).getCenter();
        return at(c.x, c.y);
    }
    // An LFO curve (closing point added by the display) from view pixels.
    void loadLFO(const std::vector<CPoint>& pixels, int32_t loopback = 480)
    {
        LFOCurveData data;
        data.numPoints = static_cast<int32_t>(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i) {
            // Records hold fractions of the view: pixel (50, 20) is stored as x 0.25 and y 0.2,
            // with y counted from the top.
            data.xVals[i] = pixels[i].x / kWidth;
            data.yVals[i] = pixels[i].y / kHeight;
            data.curveVals[i] = 0.5;
        }
        data.loopbackPointNum = loopback;
        display->mode = LFODisplay::kLFO;
        display->setLFOCurve(0, &data, 2);
    }
    // A curve-editor curve whose last point is its own.
    void loadCurve(const std::vector<CPoint>& pixels)
    {
        LFOCurveData data;
        // The last pixel given is the closing point and is not counted: five pixels give numPoints
        // 4, with the last one at index 4. The list must not be empty.
        data.numPoints = static_cast<int32_t>(pixels.size()) - 1;
        for (size_t i = 0; i < pixels.size(); ++i) {
            data.xVals[i] = pixels[i].x / kWidth;
            data.yVals[i] = pixels[i].y / kHeight;
            data.curveVals[i] = 0.5;
        }
        display->mode = LFODisplay::kCurveEditor;
        display->setCurveData(&data);
    }
    std::string log() const { return page.tagged.text; }
    // The log grows across gestures, so tests clear it after loading and before the gesture they
    // judge.
    void clearLog() { page.tagged.text.clear(); }
    // Positions in index order, including the closing point, so the list has one entry more than
    // getNumPoints().
    std::vector<double> xs() const
    {
        std::vector<double> out;
        for (int32_t i = 0; i <= display->getNumPoints(); ++i)
            out.push_back(display->getPoint(i).x);
        return out;
    }

    // Declared before the harness and so destroyed after it, as the display in the frame has this
    // page for a listener.
    Page page;
    FrameHarness harness;
    LFODisplay* display = nullptr;
};

// In view pixels with y downward: point 1 at height 20 is the highest, and point 0 at 80 the
// lowest.
const std::vector<CPoint> kFourPoints = {{0, 80}, {50, 20}, {100, 60}, {150, 30}};

}  // namespace lfo_display_test

using namespace lfo_display_test;

using LFODisplayTest = lfo_display_test::Fixture;

TEST_F(LFODisplayTest, ANewDisplayIsAStraightLineAtTheTop)
{
    EXPECT_EQ(display->getNumPoints(), 1);
    EXPECT_EQ(display->getPoint(0), CPoint(0, 0));
    EXPECT_EQ(display->getPoint(1), CPoint(kWidth, 0));
    EXPECT_EQ(display->getLoopbackPoint(), 480);
    // The table counts upward while point heights count downward, so y 0 at the top reads as 1.0.
    // The indices include both ends of the table.
    for (const int32_t i : {0, 1000, 32768, 65535})
        EXPECT_EQ(display->getCurveTable()[i], 1.0) << i;
    LFOCurveData out;
    display->getCurveData(out);
    EXPECT_EQ(out.numPoints, 1);
    EXPECT_EQ(out.loopbackPointNum, 480);
    EXPECT_EQ(out.xVals[0], 0.);
}

// What is read back must be the record that was loaded: four points, without counting the closing
// point the display added.
TEST_F(LFODisplayTest, LoadingClosesAnLFOCurveAndReadsBackWhatWasLoaded)
{
    loadLFO(kFourPoints, 2);
    EXPECT_EQ(display->getNumPoints(), 4);
    EXPECT_EQ(display->getPoint(4), CPoint(kWidth, 80)) << "closes at point 0's height";
    EXPECT_EQ(display->getLoopbackPoint(), 2) << "envelope mode shows the loopback point";
    LFOCurveData out;
    display->getCurveData(out);
    EXPECT_EQ(out.numPoints, 4);
    EXPECT_EQ(out.loopbackPointNum, 2);
    // 150 of 200 pixels is 0.75, and 20 of 100 is 0.2.
    EXPECT_DOUBLE_EQ(out.xVals[3], 0.75);
    EXPECT_DOUBLE_EQ(out.yVals[1], 0.2);

    LFOCurveData data;
    data.loopbackPointNum = 1;
    // The same record is offered under two modes, so the different results are due to the mode
    // alone.
    display->showLoopbackForMode(&data, 1);
    EXPECT_EQ(display->getLoopbackPoint(), 480) << "other modes show none";
    display->showLoopbackForMode(&data, 2);
    EXPECT_EQ(display->getLoopbackPoint(), 1);
}

// Counts are clamped to 1..479 and loopback values outside the range become 480. For coordinates
// that are not finite, the test asks for finite results within range and for no particular height.
TEST_F(LFODisplayTest, RecordsFromOutsideAreBroughtIntoRange)
{
    struct Case
    {
        const char* name;
        int32_t count;
        double value;
        int32_t loopback;
        int32_t expectedCount;
        int32_t expectedLoopback;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {{"negative count", -5, 0.5, 480, 1, 480},
                          {"count past the end", 100000, 0.5, 480, 479, 480},
                          {"NaN coordinates", 3, nan, 1000, 3, 480},
                          {"infinite coordinates", 3, inf, -4, 3, 480}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LFOCurveData data;
        // The whole arrays carry the bad value, so it is met wherever the display reads, also at
        // the closing point and beyond the given count.
        for (int32_t i = 0; i < kMaxCurvePoints; ++i) {
            data.xVals[i] = c.value;
            data.yVals[i] = c.value;
            data.curveVals[i] = c.value;
        }
        data.numPoints = c.count;
        data.loopbackPointNum = c.loopback;
        display->setLFOCurve(0, &data, 2);
        EXPECT_EQ(display->getNumPoints(), c.expectedCount);
        EXPECT_EQ(display->getLoopbackPoint(), c.expectedLoopback);
        for (int32_t i = 0; i < kWidth; i += 7) {
            // Reaches index 196 · 300 = 58,800 and so stays inside the table.
            const double v = display->getCurveTable()[i * 300];
            EXPECT_TRUE(std::isfinite(v) && v >= 0. && v <= 1.) << i << ": " << v;
        }
        // The same record also goes through the curve editor's entry, which must clamp the count
        // and the coordinates as well.
        display->setCurveData(&data);
        EXPECT_LE(display->getNumPoints(), 479);
        EXPECT_TRUE(std::isfinite(display->getPoint(1).y));
    }
    // Null records have to be accepted; the test passes if these calls return.
    display->setCurveData(nullptr);
    display->setLFOCurve(0, nullptr, 0);
}

// The log shows insertions as tag -1000 and removals as tag -1001, followed by the point's index.
// The end points cannot be removed, as the curve needs them at x 0 and x 1.
TEST_F(LFODisplayTest, DoubleClicksInsertAndRightClicksRemoveWithPseudoTags)
{
    struct Case
    {
        const char* name;
        std::function<void(Fixture&)> gesture;
        int32_t expectedCount;
        int32_t expectedLoopback;
        const char* expectedLog;
    };
    // The loopback starts at point 2. An insertion at 2 pushes it to 3, while the removal of point
    // 2 itself moves it to 1. A double click logs two gestures, the insertion belonging to the
    // second.
    const Case cases[] = {
        {"double click between points 1 and 2 inserts at 2 and moves the loopback up",
         [](Fixture& f) { f.harness.doubleClick(at(75, 90)); }, 5, 3, "begin 1 0 end begin t-1000:2 1 0 end"},
        {"right click on point 2 removes it",
         [](Fixture& f) { f.harness.click(f.pointAt(2), MouseButton::Right); }, 3, 1, "begin t-1001:2 0 end"},
        {"right click on the first point does nothing",
         [](Fixture& f) { f.harness.click(f.pointAt(0), MouseButton::Right); }, 4, 2, "0"},
        {"right click on the closing point does nothing",
         [](Fixture& f) { f.harness.click(f.lastPointAt(), MouseButton::Right); }, 4, 2, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded anew, so that no case sees the points added or removed by the one before.
        loadLFO(kFourPoints, 2);
        clearLog();
        c.gesture(*this);
        EXPECT_EQ(display->getNumPoints(), c.expectedCount);
        EXPECT_EQ(display->getLoopbackPoint(), c.expectedLoopback);
        EXPECT_EQ(log(), c.expectedLog);
    }
    // The merged segment of a removal is straight.
    loadLFO(kFourPoints);
    harness.click(pointAt(2), MouseButton::Right);
    // Segment 1 now runs from point 1 to the former point 3.
    EXPECT_EQ(display->getCurve(1), 0.5);
}

TEST_F(LFODisplayTest, NoPointIsInsertedPastTheSegmentLimit)
{
    std::vector<CPoint> many;
    // The points are about 0.42 pixels apart, and the last is at 478 · 200 / 479 = 199.58. The
    // double click at 199.8 therefore falls into the closing segment, far above the points at
    // height 50.
    for (int32_t i = 0; i < 479; ++i)
        many.push_back(CPoint(i * kWidth / 479., 50.));
    loadLFO(many);
    ASSERT_EQ(display->getNumPoints(), 479);
    clearLog();
    harness.doubleClick(at(kWidth - 0.2, 10));
    EXPECT_EQ(display->getNumPoints(), 479);
    // The clicks may still log begin and end; what must be absent is the insertion's tag.
    EXPECT_EQ(log().find("t-1000"), std::string::npos) << log();
}

TEST_F(LFODisplayTest, ControlShiftClickSetsTheLoopbackPointExceptOnTheLastPoint)
{
    loadLFO(kFourPoints);
    clearLog();
    harness.click(pointAt(3), MouseButton::Left, Modifiers({ModifierKey::Control, ModifierKey::Shift}));
    EXPECT_EQ(display->getLoopbackPoint(), 3);
    // The click is consumed by setting the loopback point, so no begin or end surrounds the value.
    EXPECT_EQ(log(), "100");

    clearLog();
    const CPoint last = lastPointAt();
    harness.drag(last, CPoint(last.x, last.y - 30), 2, MouseButton::Left,
                 Modifiers({ModifierKey::Control, ModifierKey::Shift}));
    EXPECT_EQ(display->getLoopbackPoint(), 3);
    // With Shift held the press paints with the Shift tool, as on any point.
    EXPECT_EQ(log().rfind("begin", 0), 0u) << "an ordinary drag starts: " << log();
}

// Just one of the two gestures resets a handle at a time. The third case shows that a
// Control-click leaves the bend alone when the preference is off.
TEST_F(LFODisplayTest, TheResetGestureStraightensAHandleByThePreference)
{
    struct Case
    {
        bool controlClick;
        bool useDoubleClick;
        bool straightens;
    };
    const Case cases[] = {{true, false, true}, {false, true, true}, {false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.controlClick << c.useDoubleClick);
        // Lives for one pass of the loop, so the preference is set back before the next case.
        GestureChoice choice(c.controlClick);
        loadLFO(kFourPoints);
        LFOCurveData data;
        display->getCurveData(data);
        // Bends segment 1 first, since a handle already at 0.5 could not show whether the gesture
        // had worked. The handle's position is read after this load because the bend moves it.
        data.curveVals[1] = 0.8;
        display->setLFOCurve(0, &data, 0);
        clearLog();
        if (c.useDoubleClick)
            harness.doubleClick(handleAt(1));
        else
            harness.click(handleAt(1), MouseButton::Left, Modifiers(ModifierKey::Control));
        // Both sides are booleans, so the same line checks that the bend is reset and that it is
        // kept.
        EXPECT_EQ(display->getCurve(1) == 0.5, c.straightens) << display->getCurve(1);
    }
}

// An LFO repeats, so its two ends share one height. A curve in the editor does not, and there the
// dragged end moves alone: from 80 to 40, with the other left at 80.
TEST_F(LFODisplayTest, EndPointsMoveTogetherInLFOModeAndAloneInTheCurveEditor)
{
    struct Case
    {
        const char* name;
        bool lfoMode;
        int32_t dragged;
        double expectedFirst;
        double expectedLast;
    };
    const Case cases[] = {{"LFO, first point", true, 0, 40, 40},
                          {"LFO, last point", true, 4, 40, 40},
                          {"curve editor, first point", false, 0, 40, 80},
                          {"curve editor, last point", false, 4, 80, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.lfoMode)
            loadLFO(kFourPoints);
        else
            loadCurve({{0, 80}, {50, 20}, {100, 60}, {150, 30}, {200, 80}});
        const CPoint from = c.dragged == 4 ? lastPointAt() : pointAt(c.dragged);
        // The 20 pixels sideways are there to be ignored: both ends must keep their x while the
        // height follows to 40.
        harness.drag(from, CPoint(from.x + 20, kTop + 40), 3);
        EXPECT_DOUBLE_EQ(display->getPoint(0).y, c.expectedFirst);
        EXPECT_DOUBLE_EQ(display->getPoint(4).y, c.expectedLast);
        EXPECT_EQ(display->getPoint(0).x, 0.);
        EXPECT_EQ(display->getPoint(4).x, kWidth);
    }
}

// A point's x is held between its neighbours, here 0 and 100, and its height inside the view.
TEST_F(LFODisplayTest, AltDragSnapsToTheGridAndNoPointPassesItsNeighbours)
{
    struct Case
    {
        const char* name;
        Modifiers mods;
        CPoint to;
        CPoint expected;
    };
    const Case cases[] = {
        {"Alt snaps to 25 × 12.5", Modifiers(ModifierKey::Alt), at(62, 33), CPoint(50, 38)},
        {"held at the right neighbour", Modifiers(), at(180, 50), CPoint(100, 50)},
        {"held at the left neighbour", Modifiers(), at(-30, 50), CPoint(0, 50)},
        {"heights kept inside", Modifiers(), at(40, 500), CPoint(40, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadLFO({{0, 80}, {50, 20}, {100, 60}});
        harness.drag(pointAt(1), c.to, 3, MouseButton::Left, c.mods);
        EXPECT_EQ(display->getPoint(1), c.expected);
    }
}

TEST_F(LFODisplayTest, ControlDragSelectsNeighboursByFallingWeightsAndMovesThemByTheirWeights)
{
    // The points near x 50 are 25 pixels apart, which gives round weights for a reach of 50.
    loadLFO({{0, 80}, {25, 50}, {50, 50}, {75, 50}, {100, 50}, {150, 50}});
    // The drag of 50 pixels to the right sets the reach on both sides of point 2.
    harness.drag(pointAt(2), at(100, 50), 4, MouseButton::Left, Modifiers(ModifierKey::Control));
    ASSERT_TRUE(display->isSelectionActive());
    std::map<int32_t, double> weights;
    for (const auto& e : display->getSelection())
        weights[e.index] = e.weight;
    // The window spans x 0 up to (not including) 100: point 0 joins with weight 0, point 4 not.
    const std::map<int32_t, double> expected = {{0, 0.0}, {1, 0.5}, {2, 1.0}, {3, 0.5}};
    // Looked up with count(), since operator[] would insert the missing entry.
    EXPECT_EQ(weights.count(4), 0u);
    for (const auto& [index, weight] : expected)
        EXPECT_NEAR(weights[index], weight, 1e-9) << index;

    clearLog();
    // The upward move of 20 is multiplied by the weights: point 2 goes from 50 to 30, points 1 and
    // 3 go to 40, and point 5 outside the selection stays at 50.
    harness.drag(pointAt(2), CPoint(pointAt(2).x, pointAt(2).y - 20), 2);
    EXPECT_DOUBLE_EQ(display->getPoint(2).y, 30.);
    EXPECT_DOUBLE_EQ(display->getPoint(1).y, 40.);
    EXPECT_DOUBLE_EQ(display->getPoint(3).y, 40.);
    EXPECT_DOUBLE_EQ(display->getPoint(5).y, 50.);
    EXPECT_EQ(log(), "begin 1 1 1 2.5 end") << "a selection move ends with 2.5";
}

// Unlike a single end point dragged in the curve editor, a group that contains point 0 carries the
// last point along.
TEST_F(LFODisplayTest, GroupMovesKeepTheEndsTogetherInEveryMode)
{
    loadCurve({{0, 80}, {50, 20}, {100, 60}, {200, 30}});
    // A rubber band around the first two points.
    harness.drag(at(0, 5), at(60, 95), 4);
    ASSERT_TRUE(display->isSelectionActive());
    // Both selected points move down by 10: point 1 from 20 to 30 and point 0 from 80 to 90. The
    // last point was at 30 and was not in the band.
    harness.drag(pointAt(1), CPoint(pointAt(1).x, pointAt(1).y + 10), 2);
    EXPECT_DOUBLE_EQ(display->getPoint(1).y, 30.);
    EXPECT_DOUBLE_EQ(display->getPoint(0).y, 90.);
    EXPECT_DOUBLE_EQ(display->getPoint(3).y, 90.) << "the last point takes point 0's height";
}

TEST_F(LFODisplayTest, ShiftMirrorsTheGroupMoveAboutTheMiddle)
{
    loadLFO({{0, 50}, {50, 20}, {130, 80}, {150, 50}});
    // The band selects points 1 and 2, which lie on opposite sides of both middles: heights 20 and
    // 80 about 50, positions 50 and 130 about 100.
    harness.drag(at(40, 5), at(140, 95), 4);
    ASSERT_EQ(display->getSelection().size(), 2u);
    // Shift: points below the middle move the other way. Shift + Alt mirrors x instead.
    harness.drag(pointAt(1), CPoint(pointAt(1).x, pointAt(1).y + 10), 2, MouseButton::Left,
                 Modifiers(ModifierKey::Shift));
    EXPECT_DOUBLE_EQ(display->getPoint(1).y, 30.);
    EXPECT_DOUBLE_EQ(display->getPoint(2).y, 70.);
    // The selection is still active after the first move. The dragged point goes right from 50 to
    // 60, and its partner goes left from 130 to 120.
    harness.drag(pointAt(1), CPoint(pointAt(1).x + 10, pointAt(1).y), 2, MouseButton::Left,
                 Modifiers({ModifierKey::Shift, ModifierKey::Alt}));
    EXPECT_DOUBLE_EQ(display->getPoint(1).x, 60.);
    EXPECT_DOUBLE_EQ(display->getPoint(2).x, 120.);
}

TEST_F(LFODisplayTest, ARubberBandBelowTenPixelsSelectsNothing)
{
    loadLFO(kFourPoints);
    // Both drags of a case cover the same distance: 4 × 1, 11 × 11 and 17 × 11 pixels. The last
    // size alone must leave a selection.
    struct Case
    {
        CPoint to;
        bool selects;
    };
    const Case cases[] = {{at(49, 25), false}, {at(56, 15), false}, {at(62, 15), true}};
    for (const auto& c : cases) {
        harness.drag(at(45, 26), c.to, 3);
        // Repeats the drag shifted 7 pixels to the right. The selection is judged after this
        // second one.
        harness.drag(at(52, 26), CPoint(c.to.x + 7, c.to.y), 3);
        EXPECT_EQ(display->isSelectionActive(), c.selects) << c.to.x;
        harness.click(at(190, 95));
    }
}

TEST_F(LFODisplayTest, TheFlatToolLeavesAStepAcrossItsColumnAndKeepsTheCurveRightOfIt)
{
    // A straight line rising from 0 to 1 makes the expected value at a position easy to tell: at x
    // 150 it is 150 / 200 = 0.75.
    loadCurve({{0, 100}, {200, 0}});
    display->leftClickTool = LFODisplay::kFlat;
    // Column 3 of 8 spans x 75..100.
    harness.drag(at(80, 40), at(90, 40), 2);
    const double x0 = 75.;
    const double x1 = 100.;
    const double* table = display->getCurveTable();
    // Reads the table at a view position; x 200 maps to the last index, 65535.
    auto valueAt = [table](double x) { return table[static_cast<int32_t>(std::lround(x / kWidth * 65535))]; };
    // The stroke at height 40 gives the value 1 - 0.4 = 0.6, checked one pixel inside either
    // border of the column.
    EXPECT_NEAR(valueAt(x0 + 1), 0.6, 1e-3);
    EXPECT_NEAR(valueAt(x1 - 1), 0.6, 1e-3);
    EXPECT_NEAR(valueAt(150), 0.75, 2e-3) << "the rising line right of the column stays";
    // A later pass over the same column keeps the point at x0 and puts its own beside it.
    EXPECT_EQ(xs(), (std::vector<double>{0, 75, 75, 100, 100, 200}));
}

TEST_F(LFODisplayTest, ARampStrokeReportsItsRemovalsAndInsertionsInOrder)
{
    // Points 80, 90 and 95 lie inside the column that the ramp will replace, while 150 lies
    // outside and must survive.
    loadLFO({{0, 50}, {80, 50}, {90, 40}, {95, 30}, {150, 50}});
    display->leftClickTool = LFODisplay::kRampUp;
    clearLog();
    harness.click(at(85, 60));
    // Column 75..100: a point inserted at x0, the ramp's top at x1, the points inside removed,
    // the old height kept at x1 by a point of its own.
    EXPECT_EQ(log(), "begin t-1000:1 t-1000:2 t-1001:3 t-1001:3 t-1001:3 t-1000:3 1 0 end") << log();
    // Follows from the log: 75 and 100 are inserted at 1 and 2, index 3 is removed three times as
    // the points behind move up, and the second 100 is inserted there.
    EXPECT_EQ(xs(), (std::vector<double>{0, 75, 100, 100, 150, 200}));
    // The ramp rises from the bottom of the view at x 75 to the clicked height of 60 at x 100.
    EXPECT_DOUBLE_EQ(display->getPoint(1).y, kHeight);
    EXPECT_DOUBLE_EQ(display->getPoint(2).y, 60.);
}

TEST_F(LFODisplayTest, AModulationSourceOverAPointShowsItsBoxesAndADropBesideThemIsRefused)
{
    loadLFO(kFourPoints);
    display->mode = LFODisplay::kLFO;
    // Encodes a source as it travels in a drag. The display has to recognise it from these bytes.
    const auto bytes = ModSourceDragInfo::encode(5);
    auto source =
        makeOwned<CDropSource>(bytes.data(), static_cast<uint32_t>(bytes.size()), IDataPackage::kBinary);
    auto target = display->getDropTarget();
    DragEventData data{source, pointAt(2), {}};
    EXPECT_EQ(target->onDragEnter(data), DragOperation::Move);
    EXPECT_EQ(target->onDragMove(data), DragOperation::Copy);
    // The lock and the target kind are read after a render, as the boxes are drawn at the hovered
    // point.
    harness.render();
    EXPECT_TRUE(display->isHoverLocked()) << "the boxes are drawn and the hover held";
    EXPECT_EQ(display->getDropTargetKind(), LFODisplay::kDropNothing);
    EXPECT_EQ(display->getModulationTargets().first, std::vector<int32_t>{2});
    clearLog();
    // Besides returning false, a refused drop must not reach the page, so the log stays empty.
    EXPECT_FALSE(target->onDrop(data)) << "on the point but on neither box";
    EXPECT_EQ(log(), "");

    // Over the Y box (18 below the point) the drop goes to the page.
    EXPECT_EQ(target->onDragEnter(data), DragOperation::Move);
    target->onDragMove(data);
    harness.render();
    DragEventData onY{source, CPoint(pointAt(2).x, pointAt(2).y + 18), {}};
    // Moving onto the box and rendering again updates the target kind before the drop is made.
    target->onDragMove(onY);
    harness.render();
    EXPECT_EQ(display->getDropTargetKind(), LFODisplay::kDropY);
    EXPECT_TRUE(target->onDrop(onY));
    EXPECT_EQ(log(), "drop");
    // An accepted drop has to end the hover state as well, or the next drag would start with an
    // old target.
    EXPECT_EQ(display->getDropTargetKind(), LFODisplay::kDropNothing);
}

// Packages with no item, with two items and with foreign bytes must be refused on entering. A file
// is accepted in LFO mode and refused once the display is a curve editor.
TEST_F(LFODisplayTest, DragsOfNoModulationSourceAndDropsInTheCurveEditorAreRefused)
{
    loadLFO(kFourPoints);
    auto target = display->getDropTarget();
    CDropSource empty;
    CDropSource two;
    const auto bytes = ModSourceDragInfo::encode(5);
    two.add(bytes.data(), static_cast<uint32_t>(bytes.size()), IDataPackage::kBinary);
    two.add(bytes.data(), static_cast<uint32_t>(bytes.size()), IDataPackage::kBinary);
    const uint8_t foreign[12] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0};
    // A single binary item that was not made by ModSourceDragInfo, so acceptance cannot rest on
    // the item's type and number alone.
    CDropSource alien(foreign, sizeof(foreign), IDataPackage::kBinary);
    for (IDataPackage* package : {static_cast<IDataPackage*>(&empty), static_cast<IDataPackage*>(&two),
                                  static_cast<IDataPackage*>(&alien)}) {
        DragEventData data{package, pointAt(2), {}};
        EXPECT_EQ(target->onDragEnter(data), DragOperation::None);
        EXPECT_FALSE(display->isDropHover());
        // Ends the drag before the next package enters.
        target->onDragLeave(data);
    }
    CDropSource file;
    file.addFilePath("/tmp/shape.shp");
    EXPECT_EQ(target->onDragEnter({&file, pointAt(2), {}}), DragOperation::Copy);

    display->mode = LFODisplay::kCurveEditor;
    EXPECT_EQ(target->onDragEnter({&file, pointAt(2), {}}), DragOperation::None);
    // A drop can be offered although entering was refused, and it has to be turned down on its
    // own.
    EXPECT_FALSE(target->onDrop({&file, pointAt(2), {}}));
    EXPECT_EQ(log().find("drop"), std::string::npos);
}

TEST_F(LFODisplayTest, DisplayOnlyAndEmptyViewsTakeNoEditAndWheelsStayInRange)
{
    loadLFO(kFourPoints);
    // The curve stays loaded, so an edit that slipped through would show in the point count or the
    // log.
    display->mode = LFODisplay::kDisplayOnly;
    clearLog();
    harness.doubleClick(at(75, 90));
    harness.drag(pointAt(2), at(60, 10), 3);
    EXPECT_EQ(display->getNumPoints(), 4);
    EXPECT_EQ(log(), "");

    display->mode = LFODisplay::kLFO;
    // Huge steps in both directions must leave the value within -1..1.
    for (const double delta : {1e6, -1e6}) {
        harness.wheel(at(100, 50), 0., delta);
        EXPECT_GE(display->getValue(), -1.f);
        EXPECT_LE(display->getValue(), 1.f);
    }
    harness.advance(300);

    // The view now has no width and no height, so positions cannot be divided by its size. The
    // double click must add nothing, and the final render has to get through.
    display->setViewSize(CRect(kLeft, kTop, kLeft, kTop));
    clearLog();
    harness.doubleClick(at(0, 0));
    EXPECT_EQ(display->getNumPoints(), 4);
    harness.render();
}

TEST_F(LFODisplayTest, ResizingScalesThePoints)
{
    loadLFO(kFourPoints);
    // Doubles the width and halves the height, so point 1 goes from (50, 20) to (100, 10) and the
    // closing point from height 80 to 40.
    display->setViewSize(CRect(kLeft, kTop, kLeft + 2 * kWidth, kTop + kHeight / 2));
    EXPECT_EQ(display->getPoint(1), CPoint(100, 10));
    EXPECT_EQ(display->getPoint(4), CPoint(2 * kWidth, 40));
    // The rectangle is 6 pixels wide and centred half a pixel right of and below the point.
    EXPECT_EQ(display->getPointRect(1), CRect(97.5, 7.5, 103.5, 13.5));
    EXPECT_EQ(display->getGraphLeft(), kLeft + 4);
}

// --- The curve shown is the curve that plays --------------------------------------------------

namespace lfo_display_test {

// A random curve of `points` edited points (the closing point at x = 1 with point 0's height).
LFOCurveData randomCurve(std::mt19937& random, int32_t points, bool bent)
{
    // Needs at least one point, as x[0] is written, and leaves index `points` for the closing
    // point.
    std::uniform_real_distribution<double> unit(0., 1.);
    LFOCurveData data;
    data.numPoints = points;
    std::vector<double> x(static_cast<size_t>(points));
    for (auto& v : x)
        v = unit(random);
    // Points must be in order of x. Setting the first to 0 afterwards keeps that order, since no
    // drawn value is below 0.
    std::sort(x.begin(), x.end());
    x[0] = 0.;
    for (int32_t i = 0; i < points; ++i) {
        data.xVals[i] = x[static_cast<size_t>(i)];
        data.yVals[i] = unit(random);
        // Bends stay between 0.2 and 0.8, away from the extremes; 0.5 is a straight segment.
        data.curveVals[i] = bent ? 0.2 + 0.6 * unit(random) : 0.5;
    }
    data.xVals[points] = 1.;
    data.yVals[points] = data.yVals[0];
    data.curveVals[points] = 0.5;
    data.loopbackPointNum = 480;
    return data;
}

// The playing curve of the same points, as the engine takes it from an LFO module.
struct EngineCurve
{
    explicit EngineCurve(const LFOCurveData& data)
    {
        module.curve = data;
        // The module plays from its own copy, which has to be refreshed after the curve is
        // assigned.
        module.syncPlaybackCurve();
    }
    LFOState module{0};
};

}  // namespace lfo_display_test

TEST_F(LFODisplayTest, TheShownTableIsTheTableTheCurveRendersTo)
{
    // A fixed seed gives the same curves on every run with the same library, so a failure can be
    // repeated.
    std::mt19937 random(97);
    display->mode = LFODisplay::kLFO;
    std::vector<float> expected(LFODisplay::kTableSize);
    // From the smallest curve with an inner point to 479, the highest count the display accepts.
    for (const int32_t points : {2, 3, 17, 240, 479}) {
        for (const bool bent : {false, true}) {
            SCOPED_TRACE(::testing::Message() << points << " points, bent " << bent);
            LFOCurveData data = randomCurve(random, points, bent);
            display->setLFOCurve(0, &data, 0);
            // The reference is rendered from the record itself in single precision, which the
            // tolerance of 1e-6 allows for.
            data.renderTable(expected.data(), LFODisplay::kTableSize);
            double worst = 0.;
            for (int32_t i = 0; i < LFODisplay::kTableSize; ++i)
                worst = std::max(worst,
                                 std::fabs(display->getCurveTable()[i] - expected[static_cast<size_t>(i)]));
            EXPECT_LT(worst, 1e-6);
        }
    }
}

TEST_F(LFODisplayTest, TheEngineLFOPlaysTheShownTableOverACycle)
{
    std::mt19937 random(3);
    display->mode = LFODisplay::kLFO;
    // Straight segments agree within 1e-4; the engine reads bent ones from its shape table of
    // 256 bends × 2,048 positions (nearest entries), which is as close as it gets to them.
    struct Case
    {
        int32_t points;
        bool bent;
        double tolerance;
    };
    for (const Case c :
         {Case{2, false, 1e-4}, Case{5, false, 1e-4}, Case{9, false, 1e-4}, Case{5, true, 5e-3}}) {
        const int32_t points = c.points;
        SCOPED_TRACE(points);
        // Points at least 0.05 apart, so that a table step changes the value by little.
        LFOCurveData data;
        data.numPoints = points;
        std::uniform_real_distribution<double> unit(0., 1.);
        for (int32_t i = 0; i < points; ++i) {
            // Moves a point by up to 0.3 of its slot and leaves point 0 at x 0. With five points,
            // point 1 lies between 0.2 and 0.26, and neighbours are at least 0.14 apart.
            data.xVals[i] = (i + 0.3 * unit(random) * (i > 0)) / points;
            data.yVals[i] = unit(random);
            data.curveVals[i] = c.bent ? 0.35 + 0.3 * unit(random) : 0.5;
        }
        data.xVals[points] = 1.;
        data.yVals[points] = data.yVals[0];
        display->setLFOCurve(0, &data, 0);

        // Retrig at a rate of one cycle per 65,536 samples.
        LFOState module(0);
        module.curve = data;
        module.syncPlaybackCurve();
        LFO lfo;
        // Writes a parameter and also marks its bit in the LFO's mask of changed parameters.
        auto set = [&](int32_t index, double value) {
            module.setParamNormalized(index, value, 0);
            lfo.live().changedMask |= uint64_t{1} << index;
        };
        set(6, 0.);   // free rate
        set(5, 0.5);  // Retrig
        set(0, 0.5);  // 100 · 0.5⁴ cycles a second
        lfo.bind(&module);
        TransportState transport;
        // The rate is 100 · 0.0625 = 6.25 cycles a second. At 409,600 samples a second, a cycle
        // takes exactly 65,536 samples.
        transport.sampleRate = 100. * 0.0625 * 65536.;
        lfo.retrigger();
        double worst = 0.;
        for (int32_t i = 0; i < LFODisplay::kTableSize; ++i) {
            lfo.process(1, transport);
            transport.sampleCounter += 1.;
            const double position = lfo.phase() * (LFODisplay::kTableSize - 1);
            // Held one below the last index, so that k + 1 stays inside the table when the phase
            // comes close to 1.
            const auto k = std::min<int32_t>(static_cast<int32_t>(position), LFODisplay::kTableSize - 2);
            const double f = position - k;
            // The phase seldom falls on a table entry, so the shown value is interpolated between
            // the two beside it.
            const double shown = display->getCurveTable()[k] * (1. - f) + display->getCurveTable()[k + 1] * f;
            worst = std::max(worst, std::fabs(shown - lfo.output(0)));
        }
        EXPECT_LT(worst, c.tolerance);
    }
}

// The display applies the bus to its own copy of the points. The test lowers the same point by
// hand, plays that record through the engine and compares the two curves.
TEST_F(LFODisplayTest, TheModulatedTableIsTheEnginesCurveAtTheBusValue)
{
    loadLFO(kFourPoints);
    std::vector<LFOPointModAssignment> assignments(1);
    assignments[0].values = {3, 0, 0, 2, 1};  // bus 3 moves y of point 2 of LFO 1
    assignments[0].playback[0] = 0.5f;
    assignments[0].playback[1] = 0.5f;
    display->pointMods = &assignments;
    // Matches the second entry of the assignment, which names the LFO; with another index the
    // assignment would not apply.
    display->activeIndex = 0;
    display->busValues[3] = 0.3f;
    // The assignment and the bus value were written straight into fields, so the table has to be
    // brought up to date explicitly.
    display->updateCurveTable(true);
    ASSERT_TRUE(display->usesModulated());
    // The bus value is a float. Writing 0.3f keeps its rounding, which a double 0.3 would miss
    // under this strict comparison.
    EXPECT_DOUBLE_EQ(display->getModPoint(2).y, 60. - 0.3f * kHeight);

    // The engine's copy: point 2's height lowered by the bus value (display heights).
    LFOCurveData data;
    // Returns the edited points without modulation, so the bus value is subtracted once: the
    // height goes from 0.6 to 0.3.
    display->getCurveData(data);
    data.yVals[2] -= 0.3f;
    data.xVals[4] = 1.;
    data.yVals[4] = data.yVals[0];
    EngineCurve engine(data);
    double worst = 0.;
    // Every seventh entry is compared, which is still over 9,000 positions along the curve.
    for (int32_t i = 0; i < LFODisplay::kTableSize; i += 7) {
        const double x = i / 65535.;
        worst = std::max(worst, std::fabs(display->getCurveTable()[i] -
                                          LFOCurveData::valueAt(engine.module.playback().curve, x)));
    }
    EXPECT_LT(worst, 1e-4);

    // Another LFO's or a path's assignment changes nothing.
    assignments[0].values = {3, 1, 0, 2, 1};
    // The second entry is now 1 while the display shows index 0, so point 2 must return to its
    // edited height of 60.
    display->updateCurveTable(true);
    EXPECT_DOUBLE_EQ(display->getModPoint(2).y, 60.);
}
