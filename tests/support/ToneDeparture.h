#pragma once
// How far rendered audio departs from a pure tone: a click or a burst of foreign material shows as
// a departure far above the interpolation's own error.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace testsupport {

// The largest departure of s[from, to) from one sinusoid of `cycles` per sample fitted to each
// stretch of 4,096 samples, against the fitted amplitude, in dB.
inline double toneDepartureDb(const std::vector<float>& s, size_t from, size_t to, double cycles)
{
    double worst = 0.0, amplitude = 0.0;
    for (size_t a = from; a + 4096 <= to; a += 4096) {
        // Least squares over sine, cosine and a constant.
        double m[3][4] = {};
        for (size_t t = a; t < a + 4096; ++t) {
            const double w = 2.0 * M_PI * cycles * double(t);
            const double b[3] = {std::sin(w), std::cos(w), 1.0};
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j)
                    m[i][j] += b[i] * b[j];
                m[i][3] += b[i] * s[t];
            }
        }
        for (int i = 0; i < 3; ++i)
            for (int k = i + 1; k < 3; ++k) {
                const double r = m[k][i] / m[i][i];
                for (int j = i; j < 4; ++j)
                    m[k][j] -= r * m[i][j];
            }
        double c[3];
        for (int i = 2; i >= 0; --i) {
            c[i] = m[i][3];
            for (int j = i + 1; j < 3; ++j)
                c[i] -= m[i][j] * c[j];
            c[i] /= m[i][i];
        }
        amplitude = std::max(amplitude, std::hypot(c[0], c[1]));
        for (size_t t = a; t < a + 4096; ++t) {
            const double w = 2.0 * M_PI * cycles * double(t);
            worst = std::max(worst, std::fabs(s[t] - (c[0] * std::sin(w) + c[1] * std::cos(w) + c[2])));
        }
    }
    return 20.0 * std::log10(worst / amplitude + 1e-30);
}

}  // namespace testsupport
