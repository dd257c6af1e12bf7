#pragma once
// The modified Bessel function of the first kind, order 0, by the polynomial approximations of
// Abramowitz and Stegun (9.8.1 below 3.75, 9.8.2 above): the Kaiser windows of the delay's
// high-quality read and of the band-limited resampler.
#include <cmath>

inline double besselI0(double x)
{
    const double ax = std::fabs(x);
    if (ax < 3.75) {
        const double y = (x / 3.75) * (x / 3.75);
        return 1.0 +
               y * (3.5156229 +
                    y * (3.0899424 + y * (1.2067492 + y * (0.2659732 + y * (0.0360768 + y * 0.0045813)))));
    }
    const double t = 3.75 / ax;
    return std::exp(ax) / std::sqrt(ax) *
           (0.39894228 +
            t * (0.01328592 +
                 t * (0.00225319 +
                      t * (-0.00157565 +
                           t * (0.00916281 + t * (-0.02057706 +
                                                  t * (0.02635537 + t * (-0.01647633 + t * 0.00392377))))))));
}
