// The filter models' lookup tables: inflated to their exact sizes at load, table B's two
// adjustment passes (also on a table that is not zero), and reads that stay inside the tables.
#include "source/DSP/Filters/FilterModelTables.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace filters;

namespace {

constexpr size_t kPlaneB = static_cast<size_t>(kTableBRows) * kTableBColumns;

float atB(const float* table, int k, int r, int c)
{
    return table[k * kPlaneB + static_cast<size_t>(r) * kTableBColumns + c];
}

// Every row's columns 6..114 lie on one straight line, and every plane is 0 at row 33, column 60.
void expectAdjusted(const float* table)
{
    for (int k = 0; k < kTablePlanes; ++k) {
        ASSERT_EQ(atB(table, k, 33, 60), 0.0f) << k;
        for (int r = 0; r < kTableBRows; ++r) {
            const double step = (atB(table, k, r, 114) - atB(table, k, r, 6)) / 108.0;
            for (int c = 6; c <= 114; ++c)
                ASSERT_NEAR(atB(table, k, r, c), atB(table, k, r, 6) + (c - 6) * step, 1.0e-6)
                    << k << " " << r;
        }
    }
}

}  // namespace

TEST(FilterModelTables, StreamsInflateToTheirExactSizes)
{
    EXPECT_TRUE(filterTablesInflated());
    EXPECT_EQ(kTableABytes, 5856400u);
    EXPECT_EQ(kTableBBytes, 3242800u);
    // A stream inflated into a size other than its own is refused.
    std::vector<unsigned char> zeros(1000, 0);
    std::vector<unsigned char> stream(compressBound(zeros.size()));
    uLongf length = static_cast<uLongf>(stream.size());
    ASSERT_EQ(compress(stream.data(), &length, zeros.data(), static_cast<uLong>(zeros.size())), Z_OK);
    std::vector<unsigned char> out(2000, 7);
    EXPECT_TRUE(inflateExactly(stream.data(), length, out.data(), 1000));
    EXPECT_FALSE(inflateExactly(stream.data(), length, out.data(), 999));
    EXPECT_FALSE(inflateExactly(stream.data(), length, out.data(), 1001));
    EXPECT_FALSE(inflateExactly(stream.data(), length / 2, out.data(), 1000));
    expectAdjusted(filterTableB());
}

// The load's inflation into zeros gives what a plain inflation gives, over stretches of zeros and
// of data longer than its block, and refuses streams that end early or run long.
TEST(FilterModelTables, InflationIntoZerosKeepsEveryByte)
{
    std::vector<unsigned char> data(300000, 0);
    std::mt19937 random(9);
    for (size_t i = 70000; i < 200000; ++i)
        data[i] = static_cast<unsigned char>(random());
    data.back() = 1;
    std::vector<unsigned char> stream(compressBound(data.size()));
    uLongf length = static_cast<uLongf>(stream.size());
    ASSERT_EQ(compress(stream.data(), &length, data.data(), static_cast<uLong>(data.size())), Z_OK);
    std::vector<unsigned char> out(data.size() + 16, 0);
    EXPECT_TRUE(inflateIntoZeros(stream.data(), length, out.data(), data.size()));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(data.size()), out.end(),
                            [](unsigned char b) { return b == 0; }));
    std::vector<unsigned char> shorter(data.size(), 0);
    EXPECT_FALSE(inflateIntoZeros(stream.data(), length, shorter.data(), data.size() - 1));
    EXPECT_FALSE(inflateIntoZeros(stream.data(), length, out.data(), data.size() + 1));
    EXPECT_FALSE(inflateIntoZeros(stream.data(), length / 2, out.data(), data.size()));
}

// The two passes on a table that is not zero: each row's line runs between the means of its two
// halves, the outer columns keep their values, then each plane moves to 0 at its origin.
TEST(FilterModelTables, TableBAdjustmentOnASyntheticTable)
{
    std::mt19937 random(4);
    std::uniform_real_distribution<float> value(-1.0e-3f, 2.0e-3f);
    std::vector<float> table(kTablePlanes * kPlaneB);
    for (float& v : table)
        v = value(random);
    const std::vector<float> original = table;
    adjustTableB(table.data());
    expectAdjusted(table.data());
    for (const int k : {0, 57, 99})
        for (const int r : {0, 33, 66}) {
            const float* row = original.data() + k * kPlaneB + static_cast<size_t>(r) * kTableBColumns;
            double g = 0.0, h = 0.0;
            for (int c = 6; c <= 59; ++c)
                g += row[c];
            for (int c = 60; c <= 114; ++c)
                h += row[c];
            g /= 54.0;
            h /= 55.0;
            // The plane's shift: row 33, column 60 after the first pass.
            const float* originRow = original.data() + k * kPlaneB + 33 * kTableBColumns;
            double go = 0.0, ho = 0.0;
            for (int c = 6; c <= 59; ++c)
                go += originRow[c];
            for (int c = 60; c <= 114; ++c)
                ho += originRow[c];
            go /= 54.0;
            ho /= 55.0;
            const float origin = static_cast<float>(go + 54.0 * (ho - go) / 109.0);
            EXPECT_NEAR(atB(table.data(), k, r, 6), static_cast<float>(g) - origin, 1.0e-7);
            EXPECT_NEAR(atB(table.data(), k, r, 114),
                        static_cast<float>(g + 108.0 * (h - g) / 109.0) - origin, 1.0e-7);
            EXPECT_FLOAT_EQ(atB(table.data(), k, r, 0), row[0] - origin);
            EXPECT_FLOAT_EQ(atB(table.data(), k, r, 120), row[120] - origin);
        }
}

// The shipped tables are zero, so every read is 0, also outside the ranges and for bad inputs.
TEST(FilterModelTables, ReadsAreZeroAndStayInside)
{
    for (const double p : {-1.0, 0.0, 0.5, 0.999, 1.0, 2.0, std::nan("")})
        for (const double x : {-100.0, 0.0, 6.05, 12.0, 100.0, HUGE_VAL}) {
            EXPECT_EQ(lookupTableA(p, x, x), 0.0f);
            EXPECT_EQ(lookupTableB(p, x - 50.0, x), 0.0f);
        }
}
