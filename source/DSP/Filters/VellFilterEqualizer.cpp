/*
 * Adds a weighted copy of one filter output to the signal, y = x + (gain - 1) * part, so the shape
 * decides which part is lifted or cut. updateCoefficients prepares both the one-pole and the
 * state-variable section, and processBlock then runs just the one its shape needs. The filter
 * states carry over from block to block until resetState clears them.
 */
#include "VellFilterEqualizer.h"

#include <algorithm>
#include <cmath>

VellFilterEqualizer::VellFilterEqualizer(Shape shape) : shape_(shape) {}

double VellFilterEqualizer::gainDb(double var)
{
    return 48.0 * std::clamp(var, 0.0, 1.0) - 24.0;
}

void VellFilterEqualizer::updateCoefficients(const FilterSettings& settings, double hz, double rate)
{
    const double g = filters::prewarpedGain(hz, rate);
    G_ = filters::TptOnePole::coefficient(g);
    // The second-order shelves stay Butterworth: a resonant bump would multiply the shelf gain.
    const double k = shape_ == Shape::Bell ? filters::resonantDamping(1.0, settings.resonance, hz)
                                           : filters::kButterworth2;
    c_ = filters::SvfCoefficients::make(g, k);
    // Var 0.5 gives weight 0, which leaves the signal unchanged; +24 dB gives about 14.85 and -24
    // dB about -0.94.
    weight_ = static_cast<float>(std::pow(10.0, gainDb(settings.var) / 20.0) - 1.0);
}

void VellFilterEqualizer::processBlock(float* buffer, int count)
{
    const float G = G_, w = weight_;
    const filters::SvfCoefficients c = c_;
    filters::TptOnePole p = onePole_;
    filters::TptSvf s = svf_;
    switch (shape_) {
    case Shape::LowShelf6:
        for (int i = 0; i < count; ++i)
            buffer[i] += w * p.lowpass(buffer[i], G);
        break;
    case Shape::HighShelf6:
        for (int i = 0; i < count; ++i)
            buffer[i] += w * (buffer[i] - p.lowpass(buffer[i], G));
        break;
    case Shape::LowShelf12:
        for (int i = 0; i < count; ++i)
            buffer[i] += w * s.tick(buffer[i], c).low;
        break;
    case Shape::HighShelf12:
        for (int i = 0; i < count; ++i)
            buffer[i] += w * s.tick(buffer[i], c).high;
        break;
    case Shape::Bell: {
        // The band output peaks at 1 / k at the cutoff, so the factor k makes the gain there 1 + w
        // whatever the resonance.
        const float wk = w * c.k;
        for (int i = 0; i < count; ++i)
            buffer[i] += wk * s.tick(buffer[i], c).band;
        break;
    }
    }
    onePole_ = p;
    svf_ = s;
}

void VellFilterEqualizer::resetState()
{
    onePole_.reset();
    svf_.reset();
}

void VellFilterEqualizer::flushTinyState()
{
    filters::flushTiny(onePole_.s);
    svf_.flush();
}
