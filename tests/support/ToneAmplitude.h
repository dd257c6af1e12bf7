#pragma once
// The amplitude of one sinusoidal component of a rendered signal, for tests that look at a
// spectrum at a few frequencies.
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace testsupport {

// The amplitude of the component at hz over [from, from + n) with a Hann window.
inline double amplitudeAt(const std::vector<float>& s, size_t from, size_t n, double hz, double rate)
{
    std::complex<double> sum = 0.0;
    double weights = 0.0;
    for (size_t t = 0; t < n; ++t) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(t) / double(n));
        sum += w * double(s[from + t]) * std::polar(1.0, -2.0 * M_PI * hz * double(t) / rate);
        weights += w;
    }
    return 2.0 * std::abs(sum) / weights;
}

}  // namespace testsupport
