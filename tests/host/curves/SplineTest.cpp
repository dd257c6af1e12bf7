// Curve points, their text form, the spline through them and the table made from a curve.
#include "host/curves/Spline.h"

#include <gtest/gtest.h>

namespace {

TEST(SplinePointArray, TextFormRoundTripsAndRefusesPartialTriples)
{
    CSplinePointArray points;
    ASSERT_TRUE(points.ParseString("1,1,0,127,127,0", -1, ','));
    EXPECT_EQ(points, (CSplinePointArray{{0, 1, 0}, {126, 127, 0}}));
    EXPECT_EQ(points.FormatString(','), "1,1,0,127,127,0");

    EXPECT_FALSE(points.ParseString("1,1,0,2", -1, ','));
    EXPECT_TRUE(points.empty());
    ASSERT_TRUE(points.ParseString("1,x,1,5,6,0 \n", -1, ','));  // unreadable pieces read as 0
    EXPECT_EQ(points, (CSplinePointArray{{0, 0, 1}, {4, 6, 0}}));
    ASSERT_TRUE(points.ParseString("1,2,0,3,4,1,5,6,0", 2, ','));  // at most two points
    EXPECT_EQ(points.size(), 2u);
    ASSERT_TRUE(points.ParseString("1,99999999999,0", -1, ','));
    EXPECT_EQ(points[0].y, INT32_MAX);
}

TEST(SegmentedSpline, RunsOfSplineAndStraightPoints)
{
    CSplinePointArray three{{0, 0, 1}, {50, 80, 1}, {100, 100, 1}};
    CSplinePointArray out;
    CSegmentedSpline(three).Render(out, 128, 128, true, true, 4);
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out.front(), (CSplinePoint{0, 0, 0}));
    EXPECT_EQ(out[4], (CSplinePoint{50, 80, 0}));
    EXPECT_EQ(out[5], (CSplinePoint{50, 80, 0}));
    EXPECT_EQ(out.back(), (CSplinePoint{100, 100, 0}));
    for (size_t i = 1; i < out.size(); ++i)
        EXPECT_GE(out[i].x, out[i - 1].x);  // this curve rises throughout

    CSplinePointArray mixed{{0, 0, 0}, {100, 100, 1}};
    out.clear();
    CSegmentedSpline(mixed).Render(out, 128, 128, true, true, 4);
    EXPECT_EQ(out, (CSplinePointArray{{0, 0, 0}, {100, 100, 1}}));
}

TEST(SegmentedSpline, AChordOfNoLengthDrawsItsRunStraight)
{
    // Wherever the knots coincide, the whole spline run is drawn as straight lines.
    const std::vector<CSplinePointArray> runs = {
        {{10, 10, 1}, {10, 10, 1}, {20, 40, 1}},
        {{0, 0, 1}, {10, 10, 1}, {10, 10, 1}, {20, 40, 1}},
        {{0, 0, 1}, {50, 80, 1}, {100, 100, 1}, {100, 100, 1}},
        {{7, 7, 1}, {7, 7, 1}},
    };
    for (const CSplinePointArray& run : runs) {
        CSpline spline(run);
        EXPECT_FALSE(spline.Build()) << run.FormatString(',');
        CSplinePointArray out;
        CSegmentedSpline(run).Render(out, 128, 128, true, true, 4);
        EXPECT_EQ(out, run) << run.FormatString(',');
    }
    // A straight run before the coinciding knots is kept as it is.
    const CSplinePointArray mixed{{0, 0, 0}, {10, 10, 1}, {10, 10, 1}, {30, 20, 1}};
    CSplinePointArray out;
    CSegmentedSpline(mixed).Render(out, 128, 128, true, true, 4);
    EXPECT_EQ(out, (CSplinePointArray{{0, 0, 0}, {10, 10, 1}, {10, 10, 1}, {10, 10, 1}, {30, 20, 1}}));
}

TEST(SegmentedSpline, PointsAtTheEndsOfTheIntegersStayThere)
{
    // Knots at the ends of the 32-bit range come out at those ends, never beyond or wrapped.
    const CSplinePointArray run{{INT32_MIN, INT32_MIN, 1}, {0, 0, 1}, {INT32_MAX, INT32_MAX, 1}};
    CSplinePointArray out;
    CSegmentedSpline(run).Render(out, 128, 128, true, true, 2);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out.front(), (CSplinePoint{INT32_MIN, INT32_MIN, 0}));
    EXPECT_EQ(out[2], (CSplinePoint{0, 0, 0}));
    EXPECT_EQ(out.back(), (CSplinePoint{INT32_MAX, INT32_MAX, 0}));
    for (size_t i = 1; i < out.size(); ++i)
        EXPECT_GE(out[i].x, out[i - 1].x) << i;
}

TEST(SplinePointArray, TablesFromCurves)
{
    CSplinePointArray single;
    ASSERT_TRUE(single.ParseString("63,100,0", -1, ','));
    CSplinePointArray curve;
    CSegmentedSpline(single).Render(curve, 127, 128, false, true, 1);
    EXPECT_EQ(curve, (CSplinePointArray{{0, 100, 0}, {126, 100, 0}}));
    curve.ToTable(127, 128, true, true, false);
    ASSERT_EQ(curve.size(), 127u);
    for (const CSplinePoint& p : curve)
        EXPECT_EQ(p.y, 100);

    CSplinePointArray back{{0, 0, 0}, {10, 40, 0}, {5, 50, 0}, {10, 60, 0}, {20, 20, 0}};
    back.ToTable(21, 100, true, true, true);
    EXPECT_EQ(back[10].y, 60);
    EXPECT_EQ(back[5].y, 50);
    CSplinePointArray low{{0, 0, 0}, {10, 40, 0}, {10, 60, 0}};
    low.ToTable(21, 100, true, false, true);
    EXPECT_EQ(low[10].y, 40);
    EXPECT_EQ(low[20].y, 99);  // not reached: the initial value
}

}  // namespace
