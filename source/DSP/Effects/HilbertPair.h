#pragma once
// Two chains of first-order all-pass sections whose outputs stay 90 degrees apart (im leading re)
// with unit gain from 20 Hz to 15 kHz at 44.1 kHz: the shifter's split of a signal into its
// in-phase and quadrature parts.
#include <array>
#include <cstddef>

class HilbertPair
{
public:
    static constexpr int kSections = 37;

    HilbertPair();

    void clear() { states_.fill(0.0); }

    // re: sections 0..17; im: section 36, then 18..35, negated.
    void process(double x, double& re, double& im)
    {
        double r = x;
        for (int k = 0; k < 18; ++k)
            r = section(k, r);
        double i = section(36, x);
        for (int k = 18; k < 36; ++k)
            i = section(k, i);
        re = r;
        im = -i;
    }

private:
    // (c + z^-1) / (1 + c z^-1)
    double section(int k, double x)
    {
        double& s = states_[static_cast<size_t>(k)];
        const double c = coefficients_[static_cast<size_t>(k)];
        const double t = (s + x) * c;
        const double y = s + t;
        s = x - t;
        return y;
    }

    std::array<double, kSections> coefficients_{};
    std::array<double, kSections> states_{};
};
