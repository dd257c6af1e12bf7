/*
 * Boosts the lows by running each sample through one state-variable low-pass, bending the result
 * with a tanh and summing it onto the dry input.
 */
#include "VellFilterAddBass.h"

#include <algorithm>
#include <cmath>

namespace {
// The range of the cutoff knob: pitch offset + scale x, at most the limit.
constexpr double kOffset = 0.215;
constexpr double kScale = 0.4;
constexpr double kLimit = 0.615;
}  // namespace

double VellFilterAddBass::bassCutoffHz(double pitch, double tuningReference)
{
    // A knob of 0.5 gives 0.215 + 0.4 * 0.5 = 0.415; a full knob lands on the 0.615 limit.
    const double knob = std::clamp(pitch / kMaxCutoffPitch, 0.0, 1.0);
    return cutoffPitchToHz(std::min(kOffset + kScale * knob, kLimit), tuningReference);
}

void VellFilterAddBass::updateCoefficients(const FilterSettings& settings, double, double rate)
{
    // The Hz argument stays unused, as this type maps the raw pitch itself. NaN would pass through
    // the clamp, so it becomes 0 here.
    const double pitch = std::isfinite(settings.cutoff) ? settings.cutoff : 0.0;
    const double hz = std::min(bassCutoffHz(pitch, getTuningReference()), 0.49 * rate);
    c_ = filters::SvfCoefficients::make(
        filters::prewarpedGain(hz, rate),
        filters::resonantDamping(filters::kButterworth2, settings.resonance, hz));
    // Var 0 leaves the input unchanged.
    amount_ = static_cast<float>(2.0 * std::clamp(settings.var, 0.0, 1.0));
}

void VellFilterAddBass::processBlock(float* buffer, int count)
{
    const filters::SvfCoefficients c = c_;
    const float a = amount_;
    filters::TptSvf s = svf_;
    for (int i = 0; i < count; ++i)
        buffer[i] += a * filters::fastTanh(s.tick(buffer[i], c).low);
    svf_ = s;
}

void VellFilterAddBass::resetState()
{
    svf_.reset();
}

void VellFilterAddBass::flushTinyState()
{
    svf_.flush();
}
