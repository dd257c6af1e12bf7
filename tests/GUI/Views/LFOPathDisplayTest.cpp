// The path display: inserting and removing points, bends, soft and rubber-band selections, grid
// snapping, drop boxes, and the drawn figure against the path the engine plays.
#include "tests/GUI/Views/LFOTestSupport.h"

#include "sdk/gui/dnd/CDropSource.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "sdk/gui/testing/ImageComparison.h"
#include "source/Core/Math/TransportState.h"
#include "source/DSP/Modulation/LFO.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/GUI/Views/LFOPathDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using namespace vgui;
using vgui::testing::FrameHarness;

namespace lfo_path_test {

using PathPage = lfo_test::TaggedPage;

// Place and size of the display in the window. The size is chosen so that a path coordinate
// converts easily: 0.1 is 20 pixels across and 10 pixels down.
constexpr double kOriginX = 10.;
constexpr double kOriginY = 10.;
constexpr double kPathWidth = 200.;
constexpr double kPathHeight = 100.;

// Shares one closed triangle, straight on every side, among the tests. The display works through
// pointers into `path` and `page`, so both are declared before `harness`: members are destroyed in
// reverse order, and the two must outlive the window that holds the display.
struct PathFixture : ::testing::Test
{
    PathFixture() : harness({300., 200.})
    {
        display = harness.add(new LFOPathDisplay(
            CRect(kOriginX, kOriginY, kOriginX + kPathWidth, kOriginY + kPathHeight), &page, 3));
        setPoints({{0.2, 0.8}, {0.8, 0.8}, {0.5, 0.2}});
        // The display edits through `path` and gets its figure through `shownPath`. Both point at
        // the same object here, so an edit shows in the next drawing and a test can read the
        // result straight from the fixture.
        display->path = &path;
        display->shownPath = &path;
    }
    // Overwrites the path in place, with every listed point's curve at 0.5, which is straight.
    // Entries past the new count keep their old values, and the display isn't told to redraw. The
    // list must not be longer than the path's arrays, since nothing checks it here.
    void setPoints(const std::vector<std::pair<double, double>>& points, bool open = false)
    {
        path.numPoints = static_cast<int32_t>(points.size());
        path.isOpen = open;
        for (size_t i = 0; i < points.size(); ++i) {
            path.xVals[i] = points[i].first;
            path.yVals[i] = points[i].second;
            path.curveVals[i] = 0.5;
        }
    }
    // Window position of point i and of segment j's handle.
    CPoint pointAt(int32_t i) const
    {
        const CPoint p = display->pixelOf(path, i);
        return CPoint(kOriginX + p.x, kOriginY + p.y);
    }
    CPoint handleAt(int32_t j) const
    {
        // A closed path has one more segment, from the last point back to the first. Segments
        // share the phase range equally whatever their length, so a handle sits at the middle of
        // its share: with three segments, handle 0 is at phase 0.5 / 3 = 1/6. At least one segment
        // is needed for the division.
        const int32_t segments = path.isOpen ? path.numPoints - 1 : path.numPoints;
        const CPoint p = display->pixelAt(path, (j + 0.5) / segments);
        return CPoint(kOriginX + p.x, kOriginY + p.y);
    }
    // Takes pixels inside the view, with y growing downwards, whereas path values grow upwards:
    // the path point (0.8, 0.8) is at(160, 20).
    static CPoint at(double x, double y) { return CPoint(kOriginX + x, kOriginY + y); }
    std::string log() const { return page.tagged.text; }

    LFOPathData path;
    PathPage page;
    FrameHarness harness;
    LFOPathDisplay* display = nullptr;
};

}  // namespace lfo_path_test

using namespace lfo_path_test;
using LFOPathDisplayTest = lfo_path_test::PathFixture;

TEST_F(LFOPathDisplayTest, DoubleClicksInsertIntoTheNearestSegmentAndRemovePoints)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<double, double>> points;
        CPoint where;
        int32_t expectedCount;
        const char* expectedLog;
    };
    // The triangle's corners lie at pixels (40, 20), (160, 20) and (100, 80). The click at (100,
    // 32) is 12 pixels from segment 0 and about 34 from the other two. A point put into segment j
    // gets index j + 1, so the closing segment 2 yields index 3, behind the last point. In the
    // log, -1000 marks an insertion and -1001 a removal, and the first begin/end pair encloses no
    // change. The last case clicks exactly on the only point, which must gain a neighbour instead
    // of leaving the path empty.
    const Case cases[] = {
        {"empty space below the top edge: into segment 0",
         {{0.2, 0.8}, {0.8, 0.8}, {0.5, 0.2}},
         at(100, 32),
         4,
         "begin end begin t-1000:1 0 end"},
        {"empty space left of the figure: into segment 2",
         {{0.2, 0.8}, {0.8, 0.8}, {0.5, 0.2}},
         at(50, 60),
         4,
         "begin end begin t-1000:3 0 end"},
        {"on a point: removes it",
         {{0.2, 0.8}, {0.8, 0.8}, {0.5, 0.2}},
         at(160, 20),
         2,
         "begin end begin t-1001:1 0 end"},
        {"a single point: inserts even on the point",
         {{0.5, 0.5}},
         at(100, 50),
         2,
         "begin end begin t-1000:1 0 end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setPoints(c.points);
        page.tagged.text.clear();
        harness.doubleClick(c.where);
        EXPECT_EQ(path.numPoints, c.expectedCount);
        EXPECT_EQ(log(), c.expectedLog);
        harness.leaveWindow();
    }
    // A full path takes no point.
    std::vector<std::pair<double, double>> full;
    for (int32_t i = 0; i < kMaxCurvePoints; ++i)
        full.emplace_back(i / 480., 0.1);
    // The points form a row at pixel height 90, so the double click at height 50 is 40 pixels away
    // from all of them and can't count as a removal.
    setPoints(full);
    page.tagged.text.clear();
    harness.doubleClick(at(100, 50));
    EXPECT_EQ(path.numPoints, kMaxCurvePoints);
    // Only the insertion entry is ruled out, because the clicks may still log their begin and end.
    EXPECT_EQ(log().find("t-1000"), std::string::npos);
}

TEST_F(LFOPathDisplayTest, APlainDragOnEmptySpaceMovesASinglePoint)
{
    setPoints({{0.5, 0.5}});
    harness.drag(at(20, 20), at(40, 75), 3);
    // The point jumps to the pointer: 40 / 200 = 0.2 and 1 - 75 / 100 = 0.25. Moving it by the
    // drag's own distance would have given x = 0.6.
    EXPECT_DOUBLE_EQ(path.xVals[0], 0.2);
    EXPECT_DOUBLE_EQ(path.yVals[0], 0.25);
    // This drag starts on the point and leaves the view at the right and at the top, so each
    // coordinate has to stop at its own limit.
    harness.drag(at(40, 75), at(500, -50), 2);
    EXPECT_DOUBLE_EQ(path.xVals[0], 1.0) << "kept inside the view";
    EXPECT_DOUBLE_EQ(path.yVals[0], 1.0);
}

TEST_F(LFOPathDisplayTest, HandlesStraightenAndBendAcrossTheSegmentOnly)
{
    struct Case
    {
        const char* name;
        CPoint offset;  // of the drag from the handle of the horizontal segment 0
        int expectedSign;
    };
    const Case cases[] = {{"across, down", {0, 10}, -1}, {"across, up", {0, -10}, 1}, {"along", {20, 0}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setPoints({{0.2, 0.8}, {0.8, 0.8}, {0.5, 0.2}});
        const CPoint from = handleAt(0);
        harness.drag(from, CPoint(from.x + c.offset.x, from.y + c.offset.y), 2);
        const double change = path.curveVals[0] - 0.5;
        // The two comparisons subtract to -1, 0 or 1, with changes up to 1e-9 counted as none.
        EXPECT_EQ((change > 1e-9) - (change < -1e-9), c.expectedSign) << path.curveVals[0] << " " << log();
        if (c.expectedSign != 0) {
            // Ten pixels across the segment change the curve by 0.12, so 0.5 becomes 0.62 upwards
            // and 0.38 downwards.
            EXPECT_NEAR(std::fabs(change), 120. * 10. * 0.01 / kPathHeight, 1e-6);
        }
    }
    path.curveVals[0] = 0.8;
    // The handle rides on the bent curve, so its position has to be asked for after the curve
    // value is set.
    harness.click(handleAt(0), MouseButton::Left, Modifiers(ModifierKey::Control));
    EXPECT_EQ(path.curveVals[0], 0.5);
}

TEST_F(LFOPathDisplayTest, ControlDragSelectsByDistanceAndTheSelectionMovesByItsWeights)
{
    // The points lie at x pixels 20, 40, 60, 100, 180 and 180, the last two on the same spot for
    // the check at the end.
    setPoints({{0.1, 0.5}, {0.2, 0.5}, {0.3, 0.5}, {0.5, 0.5}, {0.9, 0.5}, {0.9, 0.5}}, true);
    // From point 1 (x 40) to a distance of 40: points 0 and 2 at 20, point 3 at 60 outside.
    harness.drag(pointAt(1), CPoint(pointAt(1).x, pointAt(1).y + 40), 4, MouseButton::Left,
                 Modifiers(ModifierKey::Control));
    // Keyed by index, so the checks don't depend on the order in which the selection lists its
    // points.
    std::map<int32_t, double> weights;
    for (const auto& e : display->getSelection())
        weights[e.index] = e.weight;
    ASSERT_EQ(weights.size(), 3u);
    // The weight falls with distance from the clicked point: 1 - 20 / 40 = 0.5.
    EXPECT_NEAR(weights[0], 0.5, 1e-6);
    EXPECT_EQ(weights[1], 1.0);
    EXPECT_NEAR(weights[2], 0.5, 1e-6);
    EXPECT_EQ(display->getModulationTargets().first, (std::vector<int32_t>{0, 1, 2}));

    // Without Control, dragging a selected point moves the whole selection. Twenty pixels up are
    // 0.2, so point 1 goes to 0.7, its half-weighted neighbours to 0.6, and point 3 stays exactly
    // where it was.
    harness.drag(pointAt(1), CPoint(pointAt(1).x, pointAt(1).y - 20), 2);
    EXPECT_NEAR(path.yVals[1], 0.7, 1e-6);
    EXPECT_NEAR(path.yVals[0], 0.6, 1e-6);
    EXPECT_NEAR(path.yVals[2], 0.6, 1e-6);
    EXPECT_EQ(path.yVals[3], 0.5);

    // The pointer back on the clicked point: that point alone, not the one lying on it.
    harness.mouseDown(pointAt(4), MouseButton::Left, Modifiers(ModifierKey::Control));
    // The selection distance is zero here, so a weight can't come from dividing by it; the clicked
    // point still has to get the full 1.
    harness.mouseMove(pointAt(4), Modifiers(ModifierKey::Control));
    harness.mouseUp(pointAt(4));
    ASSERT_EQ(display->getSelection().size(), 1u);
    EXPECT_EQ(display->getSelection()[0].index, 4);
    EXPECT_EQ(display->getSelection()[0].weight, 1.);
}

TEST_F(LFOPathDisplayTest, AltDragSnapsAPointToTheGrid)
{
    // The pointer ends at (0.415, 0.59), and the expected values are the nearest eighths, 3/8 and
    // 5/8.
    harness.drag(pointAt(2), at(83, 41), 3, MouseButton::Left, Modifiers(ModifierKey::Alt));
    EXPECT_DOUBLE_EQ(path.xVals[2], 0.375);
    EXPECT_DOUBLE_EQ(path.yVals[2], 0.625);
    // The same target without Alt gives the unrounded 83 / 200, so snapping lasts only as long as
    // the modifier is held.
    harness.drag(pointAt(2), at(83, 41), 3);
    EXPECT_DOUBLE_EQ(path.xVals[2], 0.415);
}

TEST_F(LFOPathDisplayTest, ASelectionHidesTheHandlesFromDrawingAndHitting)
{
    // The first handle's ring passes below its (level) segment, where nothing else is drawn; a
    // little further down lies the background.
    auto ringShown = [this] {
        display->invalid();
        const auto image = vgui::testing::readImage(*harness.render());
        const CPoint ring = handleAt(0) + CPoint(0., display->handleRadius);
        const CPoint clear = handleAt(0) + CPoint(0., 3. * display->handleRadius);
        // Comparing two pixels of the same image keeps the check independent of the colours in
        // use.
        return image.at(int(ring.x), int(ring.y)) != image.at(int(clear.x), int(clear.y));
    };
    EXPECT_TRUE(ringShown());
    // hitTest takes positions inside the view, so the origin that handleAt added is taken off
    // again.
    EXPECT_EQ(display->hitTest(handleAt(0) - CPoint(kOriginX, kOriginY)), LFOPathDisplay::kHandleBase);
    // A rubber band around the two lower points.
    harness.drag(at(5, 5), at(190, 30), 4);
    EXPECT_EQ(display->getSelection().size(), 2u);
    EXPECT_FALSE(ringShown());
    EXPECT_EQ(display->hitTest(handleAt(0) - CPoint(kOriginX, kOriginY)), -1);
}

TEST_F(LFOPathDisplayTest, DropBoxesSitBesideTheHoveredPointAndMoveInsideNearTheEdges)
{
    struct Case
    {
        const char* name;
        std::pair<double, double> point;
        CRect xBox;
        CRect yBox;
    };
    // r = 2.5: a box spans the point − 6.5 to + 7.5.
    const Case cases[] = {
        {"in the middle: X left, Y below",
         {0.5, 0.5},
         CRect(75.5, 43.5, 89.5, 57.5),
         CRect(93.5, 61.5, 107.5, 75.5)},
        {"near the left edge: X right",
         {0.05, 0.5},
         CRect(21.5, 43.5, 35.5, 57.5),
         CRect(3.5, 61.5, 17.5, 75.5)},
        {"near the bottom: Y above",
         {0.5, 0.05},
         CRect(75.5, 86., 89.5, 100.),
         CRect(93.5, 70.5, 107.5, 84.5)},
    };
    const auto bytes = ModSourceDragInfo::encode(2);
    auto source =
        makeOwned<CDropSource>(bytes.data(), static_cast<uint32_t>(bytes.size()), IDataPackage::kBinary);
    auto target = display->getDropTarget();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setPoints({c.point, {0.9, 0.9}});
        // Hovering the point only brings up the boxes. The point itself accepts nothing, and Copy
        // is reported once the pointer is on a box.
        EXPECT_EQ(target->onDragEnter({source, pointAt(0), {}}), DragOperation::None);
        EXPECT_TRUE(lfo_test::nearlyEqual(display->getXBox(), c.xBox)) << display->getXBox().left;
        EXPECT_TRUE(lfo_test::nearlyEqual(display->getYBox(), c.yBox)) << display->getYBox().top;
        const CPoint onY(kOriginX + c.yBox.getCenter().x, kOriginY + c.yBox.getCenter().y);
        EXPECT_EQ(target->onDragMove({source, onY, {}}), DragOperation::Copy);
        EXPECT_EQ(display->getDropTargetKind(), LFODisplayBase::kDropY);
        target->onDragLeave({source, onY, {}});
    }
    // A drop on a box goes to the page; one beside the boxes is refused.
    page.tagged.text.clear();
    setPoints({{0.5, 0.5}, {0.9, 0.9}});
    target->onDragEnter({source, pointAt(0), {}});
    EXPECT_FALSE(target->onDrop({source, pointAt(0), {}}));
    // A drop ends the drag, refused or not, so the second attempt enters again before it moves to
    // the box.
    target->onDragEnter({source, pointAt(0), {}});
    const CPoint onX(kOriginX + display->getXBox().getCenter().x,
                     kOriginY + display->getXBox().getCenter().y);
    target->onDragMove({source, onX, {}});
    EXPECT_TRUE(target->onDrop({source, onX, {}}));
    // The exact match also shows that the refused drop left no entry.
    EXPECT_EQ(log(), "drop");
}

TEST_F(LFOPathDisplayTest, BrokenPathsDrawAndEditWithoutReadingPastTheirPoints)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const int32_t count : {0, -3, 481, 100000}) {
        SCOPED_TRACE(count);
        setPoints({{nan, 0.5}, {0.5, std::numeric_limits<double>::infinity()}});
        path.curveVals[0] = nan;
        // Set last, because setPoints stores a count of its own.
        path.numPoints = count;
        harness.render();
        harness.doubleClick(at(100, 50));
        harness.drag(at(30, 30), at(60, 60), 2);
        // The stored count itself must be back in range after the edits, not merely limited while
        // drawing.
        EXPECT_GE(path.numPoints, 1);
        EXPECT_LE(path.numPoints, kMaxCurvePoints);
    }
    // `shownPath` still points at the path, so only the one to edit is gone.
    display->path = nullptr;
    harness.render();
    harness.doubleClick(at(100, 50));
    EXPECT_EQ(display->hitTest(CPoint(100, 50)), -1);
}

TEST_F(LFOPathDisplayTest, TheDrawnFigurePassesThroughThePathAndTheEnginePlaysIt)
{
    setPoints({{0.2, 0.8}, {0.8, 0.8}, {0.5, 0.2}});
    path.curveVals[0] = 0.7;
    path.curveVals[2] = 0.35;
    // Red line and blue points: the red channel alone then tells the line from a disc.
    display->lineColor = CColor(255, 0, 0, 255);
    display->pointColor = CColor(0, 0, 255, 255);
    display->invalid();
    // The line is drawn through fewer points than it is sampled at where it is nearly straight:
    // every pixel the bent segments pass through stays on it, the long gentle bends included.
    for (const double bend : {0.35, 0.6, 0.9}) {
        path.curveVals[1] = bend;
        display->invalid();
        const auto image = vgui::testing::readImage(*harness.render());
        int32_t missed = 0;
        for (int32_t k = 0; k < 600; ++k) {
            // Each of the three segments has 200 samples, and the 4 after its start and the 3
            // before its end are skipped.
            if (k % 200 < 4 || k % 200 > 196)
                continue;  // the points' discs cover the line there
            // The line within a pixel of the curve's point.
            const CPoint p = display->pixelAt(path, k / 600.);
            const int x = static_cast<int>(kOriginX + p.x);
            const int y = static_cast<int>(kOriginY + p.y);
            int red = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    red = std::max<int>(red, image.at(x + dx, y + dy).red);
            if (red < 100)
                ++missed;
        }
        EXPECT_EQ(missed, 0) << "bend " << bend;
    }

    // The path LFO's output pair over a cycle, against the drawn figure.
    LFOState module(0);
    // The copy carries the last bend of the loop above, 0.9, on segment 1. The playback curve is
    // synced after the assignment so that it is built from this path.
    module.path = path;
    module.syncPlaybackCurve();
    LFO lfo;
    auto set = [&](int32_t index, double value) {
        module.setParamNormalized(index, value, 0);
        // Flags the parameter just written, at the bit of its index. The 64-bit one keeps the
        // shift from being done in a plain int.
        lfo.live().changedMask |= uint64_t{1} << index;
    };
    set(6, 0.);     // free rate
    set(5, 0.5);    // Retrig
    set(13, 0.25);  // path
    set(0, 0.5);
    lfo.bind(&module);
    TransportState transport;
    // This is 25600 samples per second, at which the 4096 steps below make up one cycle of 6.25
    // per second.
    transport.sampleRate = 100. * 0.0625 * 4096.;
    lfo.retrigger();
    double worst = 0.;
    for (int32_t i = 0; i < 4096; ++i) {
        // One sample at a time, so that the phase and the output pair read next belong to the same
        // moment.
        lfo.process(1, transport);
        transport.sampleCounter += 1.;
        // The drawn point is taken at the LFO's own phase, so the comparison is about the shape
        // and not about the rate.
        const CPoint drawn = display->pixelAt(path, lfo.phase());
        // The second output grows upwards like the path's y and is flipped to match pixels. The
        // distance is therefore in pixels, and the limit below is one pixel at the worst sample.
        const CPoint played(lfo.output(0) * kPathWidth, (1. - lfo.output(1)) * kPathHeight);
        worst = std::max(worst, std::hypot(drawn.x - played.x, drawn.y - played.y));
    }
    EXPECT_LT(worst, 1.);
}
