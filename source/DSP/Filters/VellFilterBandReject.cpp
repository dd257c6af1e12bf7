/*
 * Cuts a band around the cutoff with two notches in series, which share coefficients but keep
 * separate states.
 */
#include "VellFilterBandReject.h"

#include <algorithm>
#include <cmath>

void VellFilterBandReject::updateCoefficients(const FilterSettings& settings, double hz, double rate)
{
    const double octaves = 1.0 + 3.0 * std::clamp(settings.var, 0.0, 1.0);
    // Turns a bandwidth in octaves into damping: 1 octave gives about 0.707, 4 octaves give 3.75.
    const double k = 2.0 * std::sinh(0.5 * std::log(2.0) * octaves);
    c_ = filters::SvfCoefficients::make(filters::prewarpedGain(hz, rate), k);
}

void VellFilterBandReject::processBlock(float* buffer, int count)
{
    const filters::SvfCoefficients c = c_;
    filters::TptSvf a = svf_[0], b = svf_[1];
    for (int i = 0; i < count; ++i) {
        const float x = buffer[i];
        // Subtracting the damped band output leaves low plus high, the notch.
        const float y = x - c.k * a.tick(x, c).band;
        buffer[i] = y - c.k * b.tick(y, c).band;
    }
    svf_[0] = a;
    svf_[1] = b;
}

void VellFilterBandReject::resetState()
{
    svf_[0].reset();
    svf_[1].reset();
}

void VellFilterBandReject::flushTinyState()
{
    svf_[0].flush();
    svf_[1].flush();
}
