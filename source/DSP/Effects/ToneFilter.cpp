#include "source/DSP/Effects/ToneFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void ToneFilter::setTone(double h, double b)
{
    // 13 b + 1.3 octaves wide: 1.3 at either end, 13.65 centred.
    const double k = 2.0 * std::sinh(std::numbers::ln2 / 2.0 * (13.0 * b + 1.3));
    // 40 Hz to 18 kHz, held below Nyquist (at low rates 18 kHz would fold the section over).
    const double centre = std::min(40.0 * std::exp(6.1092477 * h), 0.45 * static_cast<double>(rate_));
    g_ = std::tan(static_cast<float>(centre * std::numbers::pi / rate_));
    const double e = std::min(20.0 * (0.95 - b), 1.0);
    bandTarget_ = static_cast<float>(e * k);
    dryTarget_ = static_cast<float>(1.0 - e);
    a_ = static_cast<float>(1.0 / ((g_ + k) * g_ + 1.0));
}
