// The sidebands a stepped control leaves around a tone: the strongest component within two bins of
// carrier ± k × pace (k = 1..4) against the carrier's own, in dB.
#pragma once

#include <algorithm>
#include <cmath>

namespace testsupport {

// `power(bin)` gives a spectrum's power at a bin of `binHz`.
template <class Power>
double worstSidebandDb(const Power& power, double binHz, double carrierHz, double paceHz)
{
    const auto strongestNear = [&](double hz) {
        const auto centre = static_cast<int>(std::lround(hz / binHz));
        double p = 0.0;
        for (int k = centre - 2; k <= centre + 2; ++k)
            p = std::max(p, power(k));
        return p;
    };
    const double carrier = strongestNear(carrierHz);
    double worst = 0.0;
    for (int k = 1; k <= 4; ++k)
        for (const double sign : {-1.0, 1.0})
            worst = std::max(worst, strongestNear(carrierHz + sign * k * paceHz));
    return 10.0 * std::log10(std::max(worst, 1e-30) / carrier);
}

}  // namespace testsupport
