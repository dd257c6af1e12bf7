#include "source/Core/Math/CurveShapeTable.h"

#include <gtest/gtest.h>

TEST(CurveShapeTable, StraightRowAndEndPoints)
{
    const CurveShapeTable& t = CurveShapeTable::instance();
    EXPECT_EQ(t.value(128, 0), 0.0f);
    EXPECT_EQ(t.value(128, 1024), 0.5f);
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
            ASSERT_EQ(t.valueDouble(row, k), static_cast<double>(v));
            previous = v;
        }
    }
}
