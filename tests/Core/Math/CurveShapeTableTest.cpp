/*
 * Checks the shared table of curve shapes, where a row selects the curvature and a column the
 * place along the curve. It tests end points, direction of bend and rising order, then compares
 * the entries with evaluateSegmentCurve, so a change to that function's curve shows up here as
 * well.
 */
#include "source/Core/Math/CurveShapeTable.h"

#include "source/Core/Math/CurveRamp.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(CurveShapeTable, StraightRowAndEndPoints)
{
    const CurveShapeTable& t = CurveShapeTable::instance();
    EXPECT_EQ(t.value(128, 0), 0.0f);
    EXPECT_EQ(t.value(128, 1024), 0.5f);
    // The straight row stops one column short of 1, whereas the curved rows hold their end point
    // in the last column and reach exactly 1.
    EXPECT_EQ(t.value(128, 2047), 2047.0f / 2048.0f);
    for (int row = 0; row < CurveShapeTable::kRows; ++row) {
        if (row == 128)
            continue;
        EXPECT_EQ(t.value(row, 2047), 1.0f) << row;
        EXPECT_EQ(t.valueDouble(row, 2047), 1.0) << row;
    }
}

TEST(CurveShapeTable, CurvatureBendsEachWay)
{
    const CurveShapeTable& t = CurveShapeTable::instance();
    EXPECT_LT(t.value(0, 1023), 0.0001f);
    EXPECT_GT(t.value(255, 511), 0.9999f);
    // Rows next to the straight one must bend only slightly: row 127 has curvature 1 - 127 / 255,
    // about 0.502, and is near 0.494 half way.
    EXPECT_LT(t.value(127, 1023), 0.5f);
    EXPECT_GT(t.value(127, 1023), 0.48f);
    EXPECT_GT(t.value(129, 1023), 0.5f);
    EXPECT_LT(t.value(129, 1023), 0.52f);
}

TEST(CurveShapeTable, RowsRiseMonotonicallyWithinRangeAndDoublesWidenFloats)
{
    const CurveShapeTable& t = CurveShapeTable::instance();
    for (int row : {0, 1, 64, 127, 128, 129, 200, 254, 255}) {
        float previous = 0.0f;
        for (int k = 0; k < CurveShapeTable::kColumns; ++k) {
            const float v = t.value(row, k);
            ASSERT_GE(v, previous) << row << " " << k;
            ASSERT_LE(v, 1.0f);
            // The double is the float entry widened, so the two accessors must agree exactly.
            ASSERT_EQ(t.valueDouble(row, k), static_cast<double>(v));
            previous = v;
        }
    }
}

// Each curved row rises as the segment curve of its curvature 1 - row / 255 falls; column k holds
// the point (k + 1) / 2048 of the way along. The middle row is kept exactly straight (k / 2048).
TEST(CurveShapeTable, RowsAreTheRisingSegmentCurves)
{
    const CurveShapeTable& t = CurveShapeTable::instance();
    const int n = CurveShapeTable::kColumns;
    for (int row = 0; row < CurveShapeTable::kRows; ++row) {
        const bool straight = row == CurveShapeTable::kLinearRow;
        // The general formula would give row 128 a curvature of about 0.498, slightly bent, so the
        // straight row needs its own case.
        const double curvature = straight ? 0.5 : 1.0 - row / 255.0;
        double worst = 0.0;
        int worstColumn = 0;
        for (int k = 0; k < n; ++k) {
            const double x = straight ? k : k + 1;
            const double expected = 1.0 - evaluateSegmentCurve(curvature, x, n);
            // The segment curve falls from 1 to 0, so subtracting it from 1 gives the rising row.
            const double error = std::abs(t.valueDouble(row, k) - expected);
            if (error > worst) {
                worst = error;
                worstColumn = k;
            }
        }
        // The tolerance leaves room for entries stored as floats.
        EXPECT_LE(worst, 1e-6) << "row " << row << " column " << worstColumn;
    }
}
