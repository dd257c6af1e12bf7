#pragma once
// The spectrum of a rendered periodic tone split into its harmonics and the rest: how much of a
// tone is foreign (aliasing, noise) and how strong a band of its harmonics is.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace testsupport {

// The power spectrum (bins 0 .. n/2 - 1) of x[from, from + n) through a four-term
// Blackman-Harris window (side lobes below -92 dB); n is a power of two.
inline std::vector<double> windowedPowerSpectrum(const std::vector<float>& x, size_t from, size_t n)
{
    std::vector<std::complex<double>> a(n);
    for (size_t t = 0; t < n; ++t) {
        const double u = 2.0 * M_PI * double(t) / double(n);
        const double w =
            0.35875 - 0.48829 * std::cos(u) + 0.14128 * std::cos(2 * u) - 0.01168 * std::cos(3 * u);
        a[t] = w * double(x[from + t]);
    }
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> turn = std::polar(1.0, -2.0 * M_PI / double(length));
        for (size_t i = 0; i < n; i += length) {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < length / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
                w *= turn;
            }
        }
    }
    std::vector<double> power(n / 2);
    for (size_t k = 0; k < n / 2; ++k)
        power[k] = std::norm(a[k]);
    return power;
}

// A tone's power below a frequency limit, split into what lies within 6 bins of a harmonic of f0
// and the rest (bins 0 to 7, DC's, left out).
struct HarmonicSplit
{
    std::vector<double> power;  // the spectrum
    double bin = 0.0;           // Hz per bin
    double f0 = 0.0;

    HarmonicSplit(const std::vector<float>& x, size_t from, size_t n, double rate, double fundamental)
        : power(windowedPowerSpectrum(x, from, n)), bin(rate / double(n)), f0(fundamental)
    {}

    bool nearHarmonic(size_t k) const
    {
        const double h = double(k) * bin / f0;
        return std::fabs(h - std::round(h)) * f0 < 6.0 * bin;
    }
    // Non-harmonic power below `limit` Hz against the whole spectrum's, in dB.
    double foreignDb(double limit) const
    {
        double foreign = 0.0, whole = 0.0;
        for (size_t k = 8; k < power.size(); ++k) {
            whole += power[k];
            if (double(k) * bin < limit && !nearHarmonic(k))
                foreign += power[k];
        }
        return 10.0 * std::log10(foreign / whole + 1e-30);
    }
    // The power of the harmonics from `low` to `high` Hz against the fundamental's, in dB.
    double harmonicBandDb(double low, double high) const
    {
        const auto harmonicPower = [&](int h) {
            const auto centre = size_t(std::lround(h * f0 / bin));
            double sum = 0.0;
            for (size_t k = centre > 6 ? centre - 6 : 0; k <= centre + 6 && k < power.size(); ++k)
                sum += power[k];
            return sum;
        };
        double band = 0.0;
        for (int h = std::max(1, int(std::ceil(low / f0))); h * f0 <= high; ++h)
            band += harmonicPower(h);
        return 10.0 * std::log10(band / harmonicPower(1) + 1e-30);
    }
};

}  // namespace testsupport
