// The shelving filter of the reverb engines: a trapezoidal state-variable section mixed into a
// low or a high shelf that cuts by up to 24 dB. Coefficients are shared by both channels of an
// engine; each channel keeps its own two integrator states.
#pragma once

struct ShelfFilter
{
    struct Coefficients
    {
        float a1 = 1.0f, g = 0.0f, m0 = 1.0f, m1 = 0.0f, m2 = 0.0f;

        // "Low Cut" knob v: corner 90 + 270 v Hz, the lows cut by 24 v^2 dB.
        static Coefficients lowShelf(double v, double rate);
        // "High Cut" knob v: corner 3330 - 1000 v^2 Hz, the highs cut by 24 v^2 dB.
        static Coefficients highShelf(double v, double rate);
    };

    float ic1 = 0.0f, ic2 = 0.0f;

    float process(float x, const Coefficients& c)
    {
        const float b = (ic1 + c.g * (x - ic2)) * c.a1;
        const float l = ic2 + c.g * b;
        ic1 = 2.0f * b - ic1;
        ic2 = 2.0f * l - ic2;
        return c.m0 * x + c.m1 * b + c.m2 * l;
    }
    void clear() { ic1 = ic2 = 0.0f; }
};

// A coefficient set recomputed only when its knob or rate changes.
class CachedShelf
{
public:
    const ShelfFilter::Coefficients& low(double v, double rate)
    {
        return update(v, rate, &ShelfFilter::Coefficients::lowShelf);
    }
    const ShelfFilter::Coefficients& high(double v, double rate)
    {
        return update(v, rate, &ShelfFilter::Coefficients::highShelf);
    }
    const ShelfFilter::Coefficients& coefficients() const { return coefficients_; }
    void invalidate() { value_ = -1e300; }

private:
    using Design = ShelfFilter::Coefficients (*)(double, double);
    const ShelfFilter::Coefficients& update(double v, double rate, Design design)
    {
        if (v != value_ || rate != rate_) {
            value_ = v;
            rate_ = rate;
            coefficients_ = design(v, rate);
        }
        return coefficients_;
    }

    ShelfFilter::Coefficients coefficients_;
    double value_ = -1e300, rate_ = -1e300;
};
