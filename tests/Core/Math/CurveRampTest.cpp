/*
 * Checks curve ramps in three forms: a segment advanced step by step, the inverse from value to
 * position, and direct evaluation at a point. A shape is first warped, and the warped value sets
 * the base of an exponential; shape 0.5 is a straight line. CurveSegment must be set up with init
 * before advance, and its progress rises from 0 to 1 while its level falls from 1 towards the
 * base. The step-by-step results are compared with the closed form to catch drift.
 */
#include "source/Core/Math/CurveRamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(CurveRamp, ShapeWarp)
{
    struct Case
    {
        double shape, warped;
    };
    // Below 0.5 the warp is 4 * shape^3, so 0.25 gives 4 / 64 = 0.0625, and 0.75 mirrors it to 1 -
    // 0.0625 = 0.9375. The ends are held just inside 0 and 1, which keeps the ratio w / (1 - w)
    // finite and above zero.
    for (const Case& c : std::vector<Case>{
             {0.5, 0.5}, {0.0, 1e-12}, {1.0, 0.999999999998}, {-3.0, 1e-12}, {0.25, 0.0625}, {0.75, 0.9375}})
        EXPECT_DOUBLE_EQ(curveShapeWarp(c.shape), c.warped) << "shape " << c.shape;
}

TEST(CurveRamp, StraightSegmentRisesEvenly)
{
    CurveSegment ramp;
    ramp.init(0.5, 4);
    std::vector<double> progress;
    while (!ramp.finished()) {
        ramp.advance();
        progress.push_back(ramp.progress());
    }
    ASSERT_EQ(progress.size(), 4u);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(progress[k], 0.25 * double(k + 1), 1e-12);
    ramp.advance();  // past the end nothing moves
    EXPECT_NEAR(ramp.progress(), 1.0, 1e-12);
}

TEST(CurveRamp, CurvedSegmentsFollowTheClosedForm)
{
    // shape 0.25: w = 0.0625, g = 1/225, half way p = 0.9375
    CurveSegment fast;
    fast.init(0.25, 8);
    // The base is (w / (1 - w))^2: 0.0625 / 0.9375 = 1 / 15, squared 1 / 225. After half the steps
    // the level is the root, 1 / 15, so progress is (14 / 15) / (224 / 225) = 0.9375.
    EXPECT_NEAR(fast.base, 1.0 / 225.0, 1e-15);
    for (int k = 0; k < 4; ++k)
        fast.advance();
    EXPECT_NEAR(fast.progress(), 0.9375, 1e-12);

    for (double shape : {0.1, 0.25, 0.7, 0.97}) {
        CurveSegment ramp;
        ramp.init(shape, 16);
        const double g = ramp.base;
        for (int k = 1; k <= 16; ++k) {
            ramp.advance();
            EXPECT_NEAR(ramp.progress(), (1.0 - std::pow(g, k / 16.0)) / (1.0 - g), 1e-9)
                << shape << " step " << k;
        }
    }
}

TEST(CurveRamp, StartStepAndOddArguments)
{
    CurveSegment ramp;
    // The third argument starts the ramp part way along. Starting at the last step puts the level
    // at the base, which is full progress.
    ramp.init(0.25, 10, 10);
    EXPECT_EQ(ramp.position, 10);
    EXPECT_NEAR(ramp.level, ramp.base, 1e-15);
    EXPECT_NEAR(ramp.progress(), 1.0, 1e-12);

    ramp.init(0.8, 10, 25);  // clamped to the end
    EXPECT_EQ(ramp.position, 10);
    EXPECT_NEAR(ramp.progress(), 1.0, 1e-9);

    ramp.init(0.5, 10, 3);
    EXPECT_NEAR(ramp.progress(), 0.3, 1e-12);

    // A zero or negative start means the beginning, where the level is exactly 1.
    for (int start : {0, -5}) {
        ramp.init(0.8, 10, start);
        EXPECT_EQ(ramp.position, 0);
        EXPECT_EQ(ramp.level, 1.0);
    }

    // A NaN shape falls back to the straight line and zero steps become one, so the whole fall
    // from 1 to 0 happens in a single increment of -1.
    ramp.init(std::numeric_limits<double>::quiet_NaN(), 0);  // a straight ramp of one step
    EXPECT_EQ(ramp.steps, 1);
    EXPECT_EQ(ramp.increment, -1.0);
}

TEST(CurveRamp, PositionInvertsTheFallingValue)
{
    // On a straight segment the value has fallen to 0.25 after (1 - 0.25) * 100 = 75 steps.
    EXPECT_DOUBLE_EQ(curveSegmentPosition(0.5, 0.25, 100.0), 75.0);
    for (double shape : {0.05, 0.3, 0.5, 0.7, 0.99}) {
        EXPECT_NEAR(curveSegmentPosition(shape, 1.0, 100.0), 0.0, 1e-9) << shape;
        EXPECT_NEAR(curveSegmentPosition(shape, 0.0, 100.0), 100.0, 1e-6) << shape;
        // The level a ramp of 100 steps reaches after k steps leads back to k.
        CurveSegment ramp;
        ramp.init(shape, 100);
        for (int k = 1; k <= 60; ++k)
            ramp.advance();
        // Rescales the level, which runs from 1 down to the base, to the range 1 to 0 that
        // curveSegmentPosition takes.
        const double falling = (ramp.level - ramp.base) * ramp.scale;
        EXPECT_NEAR(curveSegmentPosition(shape, falling, 100.0), 60.0, 1e-6) << shape;
    }
}

TEST(CurveRamp, SegmentCurveFallsFromOneToZero)
{
    for (double curve : {0.0, 0.1, 0.3, 0.499, 0.5, 0.5000019, 0.501, 0.7, 0.95, 1.0}) {
        SCOPED_TRACE(curve);
        EXPECT_NEAR(evaluateSegmentCurve(curve, 0., 37.), 1., 1e-12);
        EXPECT_NEAR(evaluateSegmentCurve(curve, 37., 37.), 0., 1e-12);
        double previous = 1.;
        for (int x = 1; x <= 37; ++x) {
            const double value = evaluateSegmentCurve(curve, x, 37.);
            EXPECT_LE(value, previous + 1e-12) << "falls at " << x;
            previous = value;
        }
    }
    // Straight (within 2e-6 of 0.5): 1 - f.
    for (double curve : {0.5, 0.5 + 1.9e-6, 0.5 - 1.9e-6})
        for (double f : {0.1, 0.25, 0.6, 0.9})
            EXPECT_DOUBLE_EQ(evaluateSegmentCurve(curve, f * 8., 8.), 1. - f) << curve << " at " << f;
    // A curve below 0.5 falls fast first, above 0.5 slowly first.
    EXPECT_LT(evaluateSegmentCurve(0.2, 1., 2.), 0.5);
    // Half way along, the value equals the warped curve: for 0.2 that is 4 * 0.008 = 0.032, far
    // below the straight line's 0.5.
    EXPECT_GT(evaluateSegmentCurve(0.8, 1., 2.), 0.5);
    // The closed form at one point: s = 4c^3, k = (s / (1 - s))^2.
    const double s = 4. * 0.3 * 0.3 * 0.3;
    // Here s = 0.108 and k is about 0.01466, so the value at 0.3 of the length is about 0.271.
    const double k = (s / (1. - s)) * (s / (1. - s));
    EXPECT_NEAR(evaluateSegmentCurve(0.3, 3., 10.), (std::pow(k, 0.3) - k) / (1. - k), 1e-15);
    // Odd arguments stay finite.
    EXPECT_EQ(evaluateSegmentCurve(0.3, 5., 0.), 0.);
    // A length of zero or less gives 0 instead of dividing by it.
    EXPECT_EQ(evaluateSegmentCurve(0.3, 5., -4.), 0.);
    // A NaN curve is treated as straight: 1 - 1 / 4 = 0.75.
    EXPECT_DOUBLE_EQ(evaluateSegmentCurve(std::numeric_limits<double>::quiet_NaN(), 1., 4.), 0.75);
}
