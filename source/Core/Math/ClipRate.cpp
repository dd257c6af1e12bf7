/*
 * Turns a clip's playback rate into a name, a step length in beats or a percentage. One division
 * index selects both name and length, while the two percent functions are inverse curves that meet
 * at 0.5 and 100 percent.
 */
#include "source/Core/Math/ClipRate.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::array<std::string_view, kClipRateDivisionCount> kClipRateNames = {
    "1/128x", "1/128.x", "1/64 t", "1/64x", "1/64.x", "1/32 t", "1/32x", "1/32.x", "1/16 t",
    "1/16x",  "1/16.x",  "1/8 t",  "1/8x",  "1/8.x",  "1/4 t",  "1/4x",  "1/4.x",  "1/2 t",
    "1/2x",   "1/2.x",   "1 t",    "1x",    "1.5x",   "2 t",    "2x",    "3x",     "4 t",
    "4x",     "6x",      "8 t",    "8x",    "12x",    "16 t",   "16x",   "24x",    "32 t",
    "32x",    "48x",     "64 t",   "64x",   "96x",    "128 t",  "fast",
};

}  // namespace

std::string_view clipRateName(int index)
{
    if (index < 0 || index >= kClipRateDivisionCount)
        return {};
    return kClipRateNames[static_cast<size_t>(index)];
}

double clipRateToBeats(int index, bool dottedAllowed, bool tripletsAllowed)
{
    double beats = std::round(std::exp2(index / 3));
    // The triplet test comes first because a refused triplet falls through to the dotted test:
    // index 20 gives 96/128 = 0.75, or, counted as 19, 0.667 with dotted lengths and 0.5 without.
    if (index % 3 == 2) {
        if (tripletsAllowed)
            beats *= 1.5;
        else
            --index;
    }
    if (index % 3 == 1 && dottedAllowed)
        beats *= 1.33333333333;
    return beats / 128.0;
}

double clipRateToPercent(double x)
{
    if (x > 0.5) {
        const double t = 2.0 * (1.0 - x);
        return t * t * 99.9 + 0.1;
    }
    // For example, 0.25 gives t = 0.5 and 325 percent.
    if (x > 0.0) {
        const double t = 2.0 * (0.5 - x);
        return t * t * 900.0 + 100.0;
    }
    return 1000.0;
}

double clipRateFromPercent(double v)
{
    if (v == 100.0)
        return 0.5;
    if (v >= 100.0)
        return 1.0 - std::min(1.0, (std::sqrt((v - 100.0) * 0.0011111111111111111) + 1.0) * 0.5);
    // Keeps the root below from taking a negative argument.
    if (v < 0.1)
        return 1.0;
    return 1.0 - std::max(0.0, std::sqrt((v - 0.1) * 0.01001001001001001) * 0.5);
}
