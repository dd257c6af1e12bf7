#include "VellFilterAllpassChain.h"

#include <algorithm>
#include <cmath>

namespace {
// Delays per 1/f: mutually prime-ish fractions so the echoes do not line up.
constexpr double kDelayRatios[VellFilterAllpassChain::kStages] = {1.0, 0.771, 0.587, 0.439};
}  // namespace

VellFilterAllpassChain::VellFilterAllpassChain()
{
    prepareForRate(getSampleRate());
}

void VellFilterAllpassChain::prepareForRate(double rate)
{
    for (int i = 0; i < kStages; ++i)
        line_[i].allocate(rate / filters::kLowestDelayHz * kDelayRatios[i]);
}

void VellFilterAllpassChain::updateCoefficients(const FilterSettings& settings, double hz, double rate)
{
    const double f = std::max(hz, filters::kLowestDelayHz);
    const double diffusion = 0.3 + 0.45 * std::clamp(settings.var, 0.0, 1.0);
    for (int i = 0; i < kStages; ++i) {
        delay_[i] = std::max(static_cast<int>(std::lround(rate / f * kDelayRatios[i])), 1);
        // Short enough a ring that the chain falls silent as quickly as the other loops.
        gain_[i] =
            static_cast<float>(std::min(diffusion, std::exp(-filters::kMinimumDecayRate * delay_[i] / rate)));
    }
}

void VellFilterAllpassChain::processBlock(float* buffer, int count)
{
    for (int i = 0; i < count; ++i) {
        float v = buffer[i];
        for (int s = 0; s < kStages; ++s)
            v = filters::schroederAllpass(line_[s], delay_[s], gain_[s], v);
        buffer[i] = v;
    }
}

void VellFilterAllpassChain::resetState()
{
    for (auto& line : line_)
        line.clear();
}
