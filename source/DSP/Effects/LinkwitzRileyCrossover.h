#pragma once
// One channel of a fourth-order Linkwitz-Riley crossover: a Butterworth section splits off the
// high-pass, then a second Butterworth section on each side makes the low and high outputs.
// low + high is flat in magnitude (a second-order all-pass).
#include "source/DSP/Effects/EffectFilterSection.h"

class LinkwitzRileyCrossover
{
public:
    void setFrequency(double hz, double rate) { c_ = EffectFilterCoefficients::at(hz, rate); }

    void split(float x, float& low, float& high)
    {
        float bp, lp;
        a_.tick(x, c_, bp, lp);
        low = b_.lowpass(lp, c_);
        high = c2_.highpass(x - kButterworthDamping * bp - lp, c_);
    }

    // Zeroes the states; the coefficients stay.
    void clear()
    {
        a_.clear();
        b_.clear();
        c2_.clear();
    }

private:
    EffectFilterCoefficients c_;
    EffectFilterSection a_, b_, c2_;
};
