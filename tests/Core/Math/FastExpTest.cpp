/*
 * Checks the fast exponentials in double and float against the library, first at their limits and
 * then over a dense sweep. Out-of-range input saturates to the largest finite value or to 0, and
 * NaN gives 0, so neither infinity nor NaN comes out in the cases tested.
 */
#include "source/Core/Math/FastExp.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <algorithm>
#include <limits>

TEST(FastExp, LimitsAndSpecialValues)
{
    EXPECT_EQ(fastExp(0.0), 1.0);
    // The true value, about 8.2e307, would still fit, so saturation starts somewhat before the
    // real overflow point.
    EXPECT_EQ(fastExp(709.0), DBL_MAX);
    EXPECT_EQ(fastExp(-709.0), 0.0);
    EXPECT_EQ(fastExp(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_TRUE(std::isfinite(fastExp(708.3964185322641)));
    EXPECT_NEAR(fastExp(708.0) / std::exp(708.0), 1.0, 1e-14);

    EXPECT_EQ(fastExpf(0.0f), 1.0f);
    EXPECT_EQ(fastExpf(100.0f), FLT_MAX);
    EXPECT_EQ(fastExpf(-95.0f), 0.0f);
    EXPECT_EQ(fastExpf(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // 88.5 / ln 2 is about 127.7, which rounds to 128, and 2^128 alone does not fit a float.
    const float high = fastExpf(88.5f);  // the product for 2^128 stays finite
    EXPECT_TRUE(std::isfinite(high));
    EXPECT_NEAR(high / std::exp(88.5), 1.0, 1e-6);
}

// Relative error against the library exponential over the whole usable range.
TEST(FastExp, ErrorBounds)
{
    double worstDouble = 0.0;
    for (double x = -700.0; x <= 700.0; x += 0.0137)
        worstDouble = std::max(worstDouble, std::fabs(fastExp(x) / std::exp(x) - 1.0));
    EXPECT_LT(worstDouble, 1e-15);

    double worstFloat = 0.0;
    // The sweep ends just below ln(FLT_MAX), about 88.72, and measures against a double reference
    // whose own rounding is negligible.
    for (float x = -87.0f; x <= 88.7f; x += 0.0031f)
        worstFloat = std::max(worstFloat, std::fabs(double(fastExpf(x)) / std::exp(double(x)) - 1.0));
    EXPECT_LT(worstFloat, 3e-7);
}
