/*
 * Advances two chaotic systems of three coupled variables by small Euler steps and maps x to a
 * value from 0 to 1. Both functions first split the step with the same helper, then work on local
 * copies of the state and store them back at the end.
 */
#include "source/Core/ChaoticOscillator.h"

#include <algorithm>

namespace {

// Halves the increment and doubles the step count until the increment is at most 0.01.
int64_t subdivide(int32_t samples, double& increment)
{
    int64_t steps = samples;
    // 100 samples at 0.03 become 400 steps at 0.0075: the product stays 3, so the same time is
    // covered more finely.
    while (increment > 0.01) {
        steps *= 2;
        increment *= 0.5;
    }
    return steps;
}

} // namespace

float advanceLorenz(ChaoticOscillator& osc, int32_t samples, double increment)
{
    const int64_t steps = subdivide(samples, increment);
    const float dt = static_cast<float>(increment * 2.0);
    osc.dt = dt;
    float x = osc.x, y = osc.y, z = osc.z;
    for (int64_t i = 0; i < steps; ++i) {
        // All three slopes are taken from the old point before any coordinate moves.
        const float dx = 10.0f * (y - x);
        const float dy = x * (28.0f - z) - y;
        const float dz = x * y - 2.666f * z;
        x += dt * dx;
        y += dt * dy;
        z += dt * dz;
    }
    osc.x = x;
    osc.y = y;
    osc.z = z;
    osc.total += samples;
    // The output reaches its limits at x of about -19.9 and 19.9.
    return std::clamp(x * 0.025085f + 0.5f, 0.0f, 1.0f);
}

float advanceRoessler(ChaoticOscillator& osc, int32_t samples, double increment)
{
    const int64_t steps = subdivide(samples, increment);
    const float dt = static_cast<float>(increment * 2.91 * 2.0);
    osc.dt = dt;
    float x = osc.x, y = osc.y, z = osc.z;
    for (int64_t i = 0; i < steps; ++i) {
        const float dx = -(y + z);
        const float dy = x + 0.15f * y;
        const float dz = 0.2f + z * (x - 10.0f);
        x += dt * dx;
        y += dt * dy;
        z += dt * dz;
    }
    osc.x = x;
    osc.y = y;
    osc.z = z;
    osc.total += samples;
    // Here the range is lopsided: 0 at x of about -15.6, 1 at about 19.1.
    return std::clamp(x * 0.028785f + 0.45f, 0.0f, 1.0f);
}
