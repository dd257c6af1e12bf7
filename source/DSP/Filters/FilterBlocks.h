#pragma once
// The building blocks the filter models share: a trapezoidal one-pole, a trapezoidal
// state-variable filter and the tanh stage of a ladder. Coefficients are plain structs made once
// per knob change; the per-sample calls take them by reference so a model keeps them in
// registers through its loop.
#include <algorithm>
#include <cmath>

namespace filters {

// tan(pi f / rate), with f kept below 0.49 of the rate so the warped gain stays finite.
inline double prewarpedGain(double hz, double rate)
{
    const double f = std::clamp(hz, 1.0e-3, 0.49 * rate);
    return std::tan(3.14159265358979323846 * f / rate);
}

// Zeroes a state value too small to hear, so silence never leaves denormals behind.
inline void flushTiny(float& s)
{
    if (std::fabs(s) < 1.0e-20f)
        s = 0.0f;
}

// One-pole low-pass of the trapezoidal (zero-delay) form; the high-pass is x minus it.
struct TptOnePole
{
    // G = g / (1 + g) for the prewarped gain g.
    static float coefficient(double g) { return static_cast<float>(g / (1.0 + g)); }

    float s = 0.0f;

    float lowpass(float x, float G)
    {
        const float v = (x - s) * G;
        const float y = v + s;
        s = y + v;
        return y;
    }
    void reset() { s = 0.0f; }
};

struct SvfCoefficients
{
    float k = 2.0f;  // damping, 1/Q
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;

    static SvfCoefficients make(double g, double k)
    {
        SvfCoefficients c;
        const double a1 = 1.0 / (1.0 + g * (g + k));
        c.k = static_cast<float>(k);
        c.a1 = static_cast<float>(a1);
        c.a2 = static_cast<float>(g * a1);
        c.a3 = static_cast<float>(g * g * a1);
        return c;
    }
};

struct SvfOutputs
{
    float low;
    float band;  // unnormalised: k * band peaks at 1 at the centre frequency
    float high;
};

// State-variable filter of the trapezoidal form: low, band and high outputs from one tick.
struct TptSvf
{
    float ic1 = 0.0f;
    float ic2 = 0.0f;

    SvfOutputs tick(float x, const SvfCoefficients& c)
    {
        const float v3 = x - ic2;
        const float v1 = c.a1 * ic1 + c.a2 * v3;
        const float v2 = ic2 + c.a2 * ic1 + c.a3 * v3;
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        return {v2, v1, x - c.k * v1 - v2};
    }
    void reset() { ic1 = ic2 = 0.0f; }
    void flush()
    {
        flushTiny(ic1);
        flushTiny(ic2);
    }
};

// tanh by a rational fit, exact in slope at 0 and reaching +-1 at |x| = 3 (within 2.5 % of tanh).
inline float fastTanh(float x)
{
    const float c = std::clamp(x, -3.0f, 3.0f);
    const float c2 = c * c;
    return c * (27.0f + c2) / (27.0f + 9.0f * c2);
}

// A ladder stage: a trapezoidal one-pole whose input passes a tanh of adjustable hardness
// (tanh(a x) / a: small signals pass unchanged, large ones saturate).
struct LadderStage
{
    float s = 0.0f;

    float tick(float x, float G, float hardness, float invHardness)
    {
        const float v = (fastTanh(hardness * x) * invHardness - s) * G;
        const float y = v + s;
        s = y + v;
        return y;
    }
    void reset() { s = 0.0f; }
};

// The slowest decay a resonance may have, per second (a ring falls 130 dB within 1.1 s).
inline constexpr double kMinimumDecayRate = 12.0;

// Damping of a section at `hz` designed with damping kDesign at resonance 0, falling towards
// self-oscillation as the resonance rises; never below 0.07 (a peak of at most 23 dB), nor so low that a ring at a
// sub-audio cutoff lasts longer than the slowest decay allows.
inline double resonantDamping(double kDesign, double resonance, double hz)
{
    const double r = std::clamp(resonance, 0.0, 1.0);
    const double slowestDecay = 2.0 * kMinimumDecayRate / (2.0 * 3.14159265358979323846 * std::max(hz, 1.0));
    return std::max({0.07, slowestDecay, kDesign * (1.0 - std::pow(r, 0.25))});
}

// Feedback of a four-stage ladder at `hz` for resonance 0..1: 4 r, held below the value at which
// the resonance of a sub-audio cutoff would decay slower than the slowest decay allows.
inline double ladderFeedback(double resonance, double hz)
{
    const double ratio =
        std::clamp(1.0 - kMinimumDecayRate / (2.0 * 3.14159265358979323846 * std::max(hz, 1.0)), 0.0, 1.0);
    const double limit = ratio * ratio * ratio * ratio * 4.0;
    return std::min(4.0 * std::clamp(resonance, 0.0, 1.0), limit);
}

}  // namespace filters
