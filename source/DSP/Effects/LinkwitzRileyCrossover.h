#pragma once
// One channel of a fourth-order Linkwitz-Riley crossover: a Butterworth section splits off the
// high-pass, then a second Butterworth section on each side makes the low and high outputs.
// Trapezoidal state-variable sections; low + high is flat in magnitude (a second-order all-pass).
#include <algorithm>
#include <cmath>

class LinkwitzRileyCrossover
{
public:
    // The crossover frequency; held below 0.45 of the rate.
    void setFrequency(double hz, double rate)
    {
        const double f = std::clamp(hz, 1.0, 0.45 * rate);
        g_ = static_cast<float>(std::tan(3.14159265358979323846 * f / rate));
        a1_ = 1.0f / ((g_ + kSqrt2) * g_ + 1.0f);
    }

    void split(float x, float& low, float& high)
    {
        const float bp = (g_ * (x - ic2A_) + ic1A_) * a1_;
        const float lp = g_ * bp + ic2A_;
        ic1A_ = 2.0f * bp - ic1A_;
        ic2A_ = 2.0f * lp - ic2A_;

        const float bp2 = (g_ * (lp - ic2B_) + ic1B_) * a1_;
        low = g_ * bp2 + ic2B_;
        ic1B_ = 2.0f * bp2 - ic1B_;
        ic2B_ = 2.0f * low - ic2B_;

        const float h = x - kSqrt2 * bp - lp;
        const float bp3 = (g_ * (h - ic2C_) + ic1C_) * a1_;
        const float lp3 = g_ * bp3 + ic2C_;
        ic1C_ = 2.0f * bp3 - ic1C_;
        ic2C_ = 2.0f * lp3 - ic2C_;
        high = h - kSqrt2 * bp3 - lp3;
    }

    // Zeroes the states; the coefficients stay.
    void clear() { ic1A_ = ic2A_ = ic1B_ = ic2B_ = ic1C_ = ic2C_ = 0.0f; }

private:
    static constexpr float kSqrt2 = 1.41421356f;
    float g_ = 0.0f;
    float a1_ = 1.0f;
    float ic1A_ = 0.0f, ic2A_ = 0.0f, ic1B_ = 0.0f, ic2B_ = 0.0f, ic1C_ = 0.0f, ic2C_ = 0.0f;
};
