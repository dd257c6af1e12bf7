#pragma once
// The second-order section the effects' filters are made of: a trapezoidal state-variable filter
// with g = tan(pi f / rate) and a1 = 1 / ((g + k) g + 1), giving band-pass and low-pass outputs
// (high = x - k bp - lp).
#include <algorithm>
#include <cmath>

inline constexpr float kButterworthDamping = 1.41421356f;

struct EffectFilterCoefficients
{
    float g = 0.0f;
    float a1 = 1.0f;

    // A section of damping k at `hz`, the frequency held below 0.45 of the rate.
    static EffectFilterCoefficients at(double hz, double rate, float k = kButterworthDamping)
    {
        const double f = std::clamp(hz, 1.0e-3, 0.45 * rate);
        EffectFilterCoefficients c;
        c.g = static_cast<float>(std::tan(3.14159265358979323846 * f / rate));
        c.a1 = 1.0f / ((c.g + k) * c.g + 1.0f);
        return c;
    }
};

struct EffectFilterSection
{
    float ic1 = 0.0f;
    float ic2 = 0.0f;

    // Band-pass and low-pass of one sample.
    void tick(float x, const EffectFilterCoefficients& c, float& bp, float& lp)
    {
        bp = (c.g * (x - ic2) + ic1) * c.a1;
        lp = c.g * bp + ic2;
        ic1 = 2.0f * bp - ic1;
        ic2 = 2.0f * lp - ic2;
    }
    float lowpass(float x, const EffectFilterCoefficients& c)
    {
        float bp, lp;
        tick(x, c, bp, lp);
        return lp;
    }
    // The Butterworth high-pass output.
    float highpass(float x, const EffectFilterCoefficients& c)
    {
        float bp, lp;
        tick(x, c, bp, lp);
        return x - kButterworthDamping * bp - lp;
    }
    void clear() { ic1 = ic2 = 0.0f; }
};
