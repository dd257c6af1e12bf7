/*
 * Designs the two shelves as mix weights over one state-variable section. At v = 0 the band and
 * low weights are zero and the input passes unchanged.
 */
#include "source/DSP/Effects/ShelfFilter.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kDamping = 1.0 / 0.3;

// A = exp(-1.3815511 v^2): 12 v^2 dB, squared in the mix for the full 24 v^2 dB.
double shelfGain(double v)
{
    return std::exp(-1.3815511 * v * v);
}

float a1Of(double g)
{
    return static_cast<float>(1.0 / ((g + kDamping) * g + 1.0));
}

}  // namespace

ShelfFilter::Coefficients ShelfFilter::Coefficients::lowShelf(double v, double rate)
{
    const double fc = 90.0 + 270.0 * v;
    const double a = shelfGain(v);
    // The root of the gain shifts the section's corner up as the cut deepens; the high shelf
    // shifts it down.
    const double g = std::tan(std::numbers::pi * fc / rate) / std::sqrt(a);
    return {a1Of(g), static_cast<float>(g), 1.0f, static_cast<float>(kDamping * (a - 1.0)),
            static_cast<float>(a * a - 1.0)};
}

ShelfFilter::Coefficients ShelfFilter::Coefficients::highShelf(double v, double rate)
{
    const double fc = 3330.0 - 1000.0 * v * v;
    const double a = shelfGain(v);
    const double g = std::tan(std::numbers::pi * fc / rate) * std::sqrt(a);
    // At the lowest frequencies the input and low weights add up to 1, leaving the lows alone.
    return {a1Of(g), static_cast<float>(g), static_cast<float>(a * a),
            static_cast<float>(kDamping * (1.0 - a) * a), static_cast<float>(1.0 - a * a)};
}
