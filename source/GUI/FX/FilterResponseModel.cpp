#include "source/GUI/FX/FilterResponseModel.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

void FilterResponseModel::setCoefficients(float a, float b, float m)
{
    const double fc = 440. * std::exp2(a * 10.666667 - 5.75);
    const double d = fc / rate;
    const double theta = std::min(d, 0.5) * std::numbers::pi / 2.;
    const double f = 2. * std::sin(theta);
    frequency = static_cast<float>(f);
    cosine = static_cast<float>(std::cos(theta));
    const double g = std::clamp(2. / f - f / 2., 0., 2.);
    const double h = std::pow(std::max(1.2 * b, 0.), 0.25);
    const double q1 = std::min(2. * (1. - h), g);
    damping1 = static_cast<float>(q1);
    damping2 = static_cast<float>(std::min(q1 * q1 / 4. + 1., g));
    const float m2 = 2.f * m;
    lowPass = std::max(0.f, 1.f - m2);
    bandPass = m2 < 1.f ? m2 : 2.f - m2;
    highPass = std::max(0.f, m2 - 1.f);
}

float FilterResponseModel::magnitudeAt(float hz) const
{
    using Complex = std::complex<double>;
    const double w = std::numbers::pi / 2. * hz / rate;
    const Complex z = std::polar(1., w);
    const Complex one(1., 0.);
    const double c = cosine;
    const double f = frequency;
    const Complex numerator = lowPass * (1. - c) * (one + z) * (one + z) + bandPass * (f / 2.) * (z * z - one) +
                              highPass * (1. + c) * (z - one) * (z - one);
    const auto denominator = [&](double q) {
        return (1. + f * q / 4.) * z * z - 2. * c * z + (1. - f * q / 4.);
    };
    const double top = std::norm(numerator) * std::norm(one + z * z);
    const double bottom = std::abs(denominator(damping1)) * std::abs(denominator(damping2)) * 512.;
    return bottom > 0. ? static_cast<float>(top / bottom) : 0.f;
}
