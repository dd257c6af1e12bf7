/*
 * Shapes ramps as exponentials bent by one shape value. The shape is warped and turned into a base
 * g, which evaluateSegmentCurve and curveSegmentPosition use in closed form, as inverses of each
 * other, while CurveSegment::init derives per-step factors from it. Near 0.5, g approaches 1 and 1
 * - g approaches 0, so straight shapes branch off before any division.
 */
#include "source/Core/Math/CurveRamp.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kStraightTolerance = 2e-6;

bool isStraight(double shape)
{
    return std::fabs(shape - 0.5) < kStraightTolerance;
}

// The curve's base g: the falling value reaches g at the last step.
double curveBase(double shape)
{
    // The falling value halfway along the segment equals w: shape 0.25 gives w = 0.0625, ratio
    // 0.0667 and g = 0.00444.
    const double w = curveShapeWarp(shape);
    const double ratio = w / (1.0 - w);
    return ratio * ratio;
}

}  // namespace

double curveShapeWarp(double shape)
{
    constexpr double kLow = 1e-12;
    constexpr double kHigh = 0.999999999998;
    const double s = std::clamp(shape, kLow, kHigh);
    double w;
    if (s <= 0.5) {
        w = 4.0 * s * s * s;
    } else {
        const double t = 1.0 - s;
        w = 1.0 - 4.0 * t * t * t;
    }
    // Clamped again because cubing can leave the range, and curveBase needs w strictly between 0
    // and 1.
    return std::clamp(w, kLow, kHigh);
}

double evaluateSegmentCurve(double curve, double x, double length)
{
    if (!(length > 0.))
        return 0.;
    const double f = x / length;
    if (std::isnan(curve) || isStraight(curve))
        return 1.0 - f;
    const double k = curveBase(curve);
    return (std::pow(k, f) - k) / (1.0 - k);
}

void CurveSegment::init(double shape, int32_t stepCount, int32_t startStep)
{
    if (std::isnan(shape))
        shape = 0.5;
    steps = std::max<int32_t>(stepCount, 1);
    const bool straight = isStraight(shape);
    if (straight) {
        // These values let advance() use one formula for straight and curved ramps.
        base = 0.0;
        scale = 1.0;
        multiplier = 1.0;
        increment = -1.0 / steps;
    } else {
        const double g = curveBase(shape);
        base = g;
        scale = 1.0 / (1.0 - g);
        multiplier = std::pow(g, 1.0 / steps);
        increment = 0.0;
    }
    level = 1.0;
    position = 0;
    // Jumps to where startStep calls of advance() would arrive, apart from rounding.
    if (startStep > 0) {
        position = std::min(startStep, steps);
        level = straight ? 1.0 + position * increment : std::pow(multiplier, position);
    }
}

double curveSegmentPosition(double shape, double level, double length)
{
    if (isStraight(shape))
        return (1.0 - level) * length;
    const double g = curveBase(shape);
    return length * std::log((1.0 - g) * level + g) / std::log(g);
}
