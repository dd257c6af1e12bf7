// The ten grain windows against their formulas evaluated in double precision, at the grain's
// ends, quarter, middle and skew point, for three amounts and three skews; and the shapes' own
// edge cases.
#include "source/DSP/Oscillators/GrainWindow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

double skewed(double x, double s)
{
    if (s == 0.5)
        return x;
    if (x < s)
        return 0.5 * x / s;
    if (x > s)
        return 0.5 * ((x - s) / (1.0 - s) + 1.0);
    return 0.5;
}

// cos(2 pi u) by the windows' odd polynomial.
double cosine(double u)
{
    const double t = 2.0 * M_PI * (u < 0.25 ? u + 0.25 : u - 0.75);
    return t - 0.16612512 * t * t * t + 0.0080394354 * std::pow(t, 5) - 0.000149414 * std::pow(t, 7);
}

double reference(int shape, double x, double p, double s)
{
    const double u = skewed(x, s);
    switch (shape) {
    case kWindowHann:
        return 1.0 - p * (1.0 + cosine(u)) / 2.0;
    case kWindowWelch:
        return 1.0 + p * (4.0 * u * (1.0 - u) - 1.0);
    case kWindowGaussian:
        return std::exp(-1000.0 * p * (u - 0.5) * (u - 0.5));
    case kWindowBlackmanHarris: {
        const double c = cosine(u);
        return 1.0 + p * (((0.28256 - 0.04672 * c) * c - 0.45325) * c - 0.78253);
    }
    case kWindowSinc: {
        const double z = (10.0 * p + 0.1) * (u - 0.5);
        return z == 0.0 ? 1.0 : std::sin(z) / z;
    }
    case kWindowTukey: {
        const double v = u > 0.5 ? 1.0 - u : u;
        return v >= p / 2.0 ? 1.0 : (1.0 - cosine(v / p)) / 2.0;
    }
    case kWindowTriangle: {
        const double t = x < s ? x / s : (x > s ? 1.0 - (x - s) / (1.0 - s) : 1.0);
        return 1.0 - p * (1.0 - t);
    }
    case kWindowTrapezoid:
        return std::min(1.0, 2.0 * x / (0.99 * p + 0.01));
    case kWindowExpDec:
        return std::exp(-100.0 * p * p * x);
    case kWindowExpDecRev:
        return std::exp(-100.0 * p * p * (1.0 - x));
    default:
        return 0.0;
    }
}

TEST(GrainWindow, EveryShapeMatchesItsFormula)
{
    for (int shape = 0; shape < kNumWindowShapes; ++shape)
        for (double p : {0.0, 0.5, 1.0})
            for (double s : {0.25, 0.5, 0.75})
                for (double x : {0.0, 0.25, s, 0.5, 1.0})
                    EXPECT_NEAR(grainWindowValue(shape, float(x), float(p), float(s)),
                                reference(shape, x, p, s), 1e-5)
                        << "shape " << shape << " x " << x << " amount " << p << " skew " << s;
}

TEST(GrainWindow, EdgeCasesOfTheShapes)
{
    // Hann at full amount is 0 at both ends and 1 in the middle (within the cosine polynomial's
    // error); flat at amount 0.
    EXPECT_NEAR(grainWindowValue(kWindowHann, 0.0f, 1.0f, 0.5f), 0.0f, 2e-4);
    EXPECT_NEAR(grainWindowValue(kWindowHann, 1.0f, 1.0f, 0.5f), 0.0f, 2e-4);
    EXPECT_NEAR(grainWindowValue(kWindowHann, 0.5f, 1.0f, 0.5f), 1.0f, 2e-4);
    // Amount 0 is a flat window for the shapes that scale by it.
    for (int shape :
         {kWindowHann, kWindowWelch, kWindowGaussian, kWindowBlackmanHarris, kWindowTukey, kWindowTriangle})
        for (float x : {0.0f, 0.1f, 0.7f, 1.0f})
            EXPECT_NEAR(grainWindowValue(shape, x, 0.0f, 0.3f), 1.0f, 1e-6) << shape << " " << x;
    // Sinc at its centre is exactly 1.
    EXPECT_EQ(grainWindowValue(kWindowSinc, 0.5f, 0.7f, 0.5f), 1.0f);
    for (int shape = 0; shape <= kWindowTriangle; ++shape) {
        if (shape == kWindowTukey)
            continue;  // flat on top: its peak is a plateau
        // The skew point is the peak of every skewed shape; skew 0.5 keeps the window symmetric.
        const float peak = grainWindowValue(shape, 0.3f, 1.0f, 0.3f);
        for (float x = 0.0f; x <= 1.0f; x += 0.01f)
            EXPECT_LE(grainWindowValue(shape, x, 1.0f, 0.3f), peak + 1e-6f) << shape << " " << x;
        for (float x : {0.1f, 0.2f, 0.37f})
            EXPECT_NEAR(grainWindowValue(shape, x, 0.8f, 0.5f), grainWindowValue(shape, 1.0f - x, 0.8f, 0.5f),
                        5e-4)
                << shape << " " << x;
    }
    EXPECT_EQ(grainWindowValue(kNumWindowShapes, 0.5f, 1.0f, 0.5f), 0.0f);
}

}  // namespace
