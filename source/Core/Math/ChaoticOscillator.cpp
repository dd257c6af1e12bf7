#include "source/Core/Math/ChaoticOscillator.h"

#include <algorithm>
#include <cmath>

namespace {

struct Derivative
{
    float dx, dy, dz;
};

// The most steps one sample may take: a larger increment runs at the rate this allows.
constexpr int kMaxHalvings = 10;

// Explicit Euler steps of one attractor: the increment is halved and the step count doubled until
// the increment is at most 0.01 (at most kMaxHalvings times); each step is the increment times
// `timeScale`. A non-finite or negative increment counts as 0. Every derivative is computed from
// the old values before any of them changes.
template <class Attractor>
void integrate(ChaoticOscillator& osc, int32_t samples, double increment, double timeScale,
               Attractor attractor)
{
    if (!(increment >= 0.0) || !std::isfinite(increment)) {
        increment = 0.0;
    }
    increment = std::min(increment, 0.01 * (1 << kMaxHalvings));
    int64_t steps = samples;
    while (increment > 0.01) {
        steps *= 2;
        increment *= 0.5;
    }
    const float dt = static_cast<float>(increment * timeScale);
    osc.dt = dt;
    float x = osc.x, y = osc.y, z = osc.z;
    for (int64_t i = 0; i < steps; ++i) {
        const Derivative d = attractor(x, y, z);
        x += dt * d.dx;
        y += dt * d.dy;
        z += dt * d.dz;
    }
    osc.x = x;
    osc.y = y;
    osc.z = z;
    osc.total += samples;
}

}  // namespace

float advanceLorenz(ChaoticOscillator& osc, int32_t samples, double increment)
{
    integrate(osc, samples, increment, 2.0, [](float x, float y, float z) {
        return Derivative{10.0f * (y - x), x * (28.0f - z) - y, x * y - 2.666f * z};
    });
    return std::clamp(osc.x * 0.025085f + 0.5f, 0.0f, 1.0f);
}

float advanceRoessler(ChaoticOscillator& osc, int32_t samples, double increment)
{
    integrate(osc, samples, increment, 2.91 * 2.0, [](float x, float y, float z) {
        return Derivative{-(y + z), x + 0.15f * y, 0.2f + z * (x - 10.0f)};
    });
    return std::clamp(osc.x * 0.028785f + 0.45f, 0.0f, 1.0f);
}
