#pragma once
// Helpers for the effect tests: parameter blocks at the defaults, settling the smoothers, and
// rendering signals through an effect one block at a time.
#include "source/DSP/Effects/VellFX.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace effect_test {

constexpr double kRate = 48000.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The effect's parameter block at its defaults.
inline std::vector<double> defaultsOf(const VellFX& effect)
{
    std::vector<double> values;
    effect.getNormalizedValues(values);
    return values;
}

// Runs both channels in place, in blocks of up to 64 samples.
inline void render(VellFX& effect, std::vector<float>& left, std::vector<float>& right,
                   const std::vector<double>& params,
                   const FXProcessContext& context = FXProcessContext{kRate})
{
    const auto n = static_cast<int32_t>(left.size());
    for (int32_t i = 0; i < n; i += 64)
        effect.process(left.data() + i, right.data() + i, std::min(64, n - i), params.data(), context);
}

// At the rate, cleared, after `samples` of silence (the smoothers reach their targets).
inline void settle(VellFX& effect, const std::vector<double>& params, int32_t samples = 48000,
                   double rate = kRate)
{
    effect.setSampleRate(static_cast<float>(rate));
    effect.clear();
    std::vector<float> l(static_cast<size_t>(samples), 0.0f), r(static_cast<size_t>(samples), 0.0f);
    FXProcessContext context;
    context.sampleRate = rate;
    render(effect, l, r, params, context);
}

inline std::vector<float> sine(double hz, int32_t samples, double amplitude = 1.0, double rate = kRate)
{
    std::vector<float> s(static_cast<size_t>(samples));
    for (int32_t i = 0; i < samples; ++i)
        s[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(kTwoPi * hz * i / rate));
    return s;
}

// Deterministic white noise in -1..1.
inline std::vector<float> noise(int32_t samples, uint32_t seed = 1)
{
    std::vector<float> s(static_cast<size_t>(samples));
    for (float& v : s) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return s;
}

// The lag (1..maxLag) at which `output` correlates best with `input`.
inline int32_t bestLag(const std::vector<float>& input, const std::vector<float>& output, int32_t maxLag)
{
    int32_t best = 1;
    double bestValue = -1e300;
    for (int32_t lag = 1; lag <= maxLag; ++lag) {
        double sum = 0.0;
        for (size_t i = static_cast<size_t>(lag); i < output.size(); ++i)
            sum += static_cast<double>(output[i]) * input[i - static_cast<size_t>(lag)];
        if (sum > bestValue) {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

}  // namespace effect_test
