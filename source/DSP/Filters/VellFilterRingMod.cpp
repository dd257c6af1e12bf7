/*
 * Multiplies the input by a sine or triangle carrier blended with a constant. Updates change only
 * the step per sample and the mix, so the carrier continues from its current phase when the cutoff
 * moves.
 */
#include "VellFilterRingMod.h"

#include <algorithm>
#include <cmath>

VellFilterRingMod::VellFilterRingMod(bool triangle) : triangle_(triangle) {}

float VellFilterRingMod::triangleAt(double phase)
{
    // Wraps any phase into one period; 0.3 then gives 0.8 and 0.9 gives -0.4.
    const double p = phase - std::floor(phase);
    const double t = p < 0.25 ? 4.0 * p : p < 0.75 ? 2.0 - 4.0 * p : 4.0 * p - 4.0;
    return static_cast<float>(t);
}

void VellFilterRingMod::updateCoefficients(const FilterSettings& settings, double hz, double rate)
{
    mix_ = static_cast<float>(std::clamp(settings.var, 0.0, 1.0));
    increment_ = hz / rate;
    const double w = 2.0 * 3.14159265358979323846 * increment_;
    step_[0] = std::cos(w);
    step_[1] = std::sin(w);
}

void VellFilterRingMod::processBlock(float* buffer, int count)
{
    const float mix = mix_, carrierWeight = 1.0f - mix_;
    if (triangle_) {
        double phase = phase_;
        const double inc = increment_;
        for (int i = 0; i < count; ++i) {
            buffer[i] *= carrierWeight * triangleAt(phase) + mix;
            phase += inc;
            // One subtraction is enough as long as the increment is below 1.
            if (phase >= 1.0)
                phase -= 1.0;
        }
        phase_ = phase;
        return;
    }
    double c = phasor_[0], s = phasor_[1];
    const double sc = step_[0], ss = step_[1];
    for (int i = 0; i < count; ++i) {
        buffer[i] *= carrierWeight * static_cast<float>(s) + mix;
        // The new cosine needs a temporary because the sine update still uses the old one.
        const double nc = c * sc - s * ss;
        s = c * ss + s * sc;
        c = nc;
    }
    // Rounding slowly changes the phasor's length, which would alter the carrier level over time.
    const double norm = 1.0 / std::sqrt(c * c + s * s);
    phasor_[0] = c * norm;
    phasor_[1] = s * norm;
}

void VellFilterRingMod::resetState()
{
    phasor_[0] = 1.0;
    phasor_[1] = 0.0;
    phase_ = 0.0;
}
