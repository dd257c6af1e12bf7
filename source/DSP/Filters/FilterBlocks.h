#pragma once
// The building blocks the filter models share: a trapezoidal one-pole and first-order allpass, a
// trapezoidal state-variable filter and the one-pole filters of a feedback loop. Coefficients are
// plain structs made once per knob change; the per-sample calls take them by reference so a model
// keeps them in registers through its loop.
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

// First-order allpass of the trapezoidal form (low-pass minus high-pass): unity magnitude, the phase
// turning from 0 at DC through -pi/2 at the corner to -pi at Nyquist.
struct FirstOrderAllpass
{
    float s = 0.0f;

    float tick(float x, float G)
    {
        const float v = (x - s) * G;
        const float lp = v + s;
        s = lp + v;
        return 2.0f * lp - x;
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

// The cubic soft clip: c - (4/27) c^3 with c = clamp(x, -1.5, 1.5); slope 1 at 0, reaching +-1
// with slope 0 at |x| = 1.5. No division, so it is short on a feedback loop's critical path.
inline float softClip(float x)
{
    const float c = std::clamp(x, -1.5f, 1.5f);
    return c * (1.0f - (4.0f / 27.0f) * (c * c));
}

// Damping of the sections of Butterworth low- and high-passes: 2 sin((2i - 1) pi / 2n).
inline constexpr double kButterworth2 = 1.4142135623730951;
inline constexpr double kButterworth3 = 1.0;
inline constexpr double kButterworth4First = 1.8477590650225735;
inline constexpr double kButterworth4Second = 0.7653668647301796;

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

// Feedback of a four-stage ladder that just self-oscillates at its cutoff (4 is the threshold; the
// stages' saturation settles the amplitude).
inline constexpr double kLadderSelfOscillation = 4.25;

// Feedback of a four-stage ladder at `hz` for resonance 0..1: 4 r up to resonance 0.9, held below
// the value at which the resonance of a sub-audio cutoff would decay slower than the slowest decay
// allows; from 0.9 to 1 it rises to self-oscillation at any cutoff.
inline double ladderFeedback(double resonance, double hz)
{
    const double ratio =
        std::clamp(1.0 - kMinimumDecayRate / (2.0 * 3.14159265358979323846 * std::max(hz, 1.0)), 0.0, 1.0);
    const double limit = ratio * ratio * ratio * ratio * 4.0;
    const double r = std::clamp(resonance, 0.0, 1.0);
    const double decaying = std::min(4.0 * std::min(r, 0.9), limit);
    if (r <= 0.9)
        return decaying;
    const double t = (r - 0.9) / 0.1;
    return decaying + t * (kLadderSelfOscillation - decaying);
}

inline constexpr double kPi = 3.14159265358979323846;

// The lowest frequency a delay-line model is tuned to: half an octave below the lowest cutoff, so
// a stereo spread of the cutoff never asks for a longer delay than the lines hold.
inline constexpr double kLowestDelayHz = 5.75;

// Feedback of a delay loop of `delaySeconds` at resonance 0..1: 0.98 r, held low enough that a
// ring decays at least at the slowest decay rate.
inline double delayLoopFeedback(double resonance, double delaySeconds)
{
    return std::min(0.98 * std::clamp(resonance, 0.0, 1.0), std::exp(-kMinimumDecayRate * delaySeconds));
}

// Output gain that keeps the peaks of a loop with feedback `feedback` (peak 1 / (1 - |feedback|))
// below +24 dB.
inline float loopPeakCompensation(double feedback)
{
    return static_cast<float>(std::min(1.0, 15.848931924611133 * (1.0 - std::fabs(feedback))));
}

// Seconds a ring of a loop with feedback `feedback` around `delaySeconds` takes to fall 160 dB
// below the loop's peak gain (a full-scale input then leaves less than 1e-6 behind).
inline double loopDecaySeconds(double feedback, double delaySeconds)
{
    const double f = std::clamp(std::fabs(feedback), 1.0e-9, 0.999999);
    return delaySeconds * std::log(1.0e-8 * (1.0 - f)) / std::log(f);
}

// The one-pole filters a feedback loop can hold: low-pass, high-pass or both.
enum class LoopFilterKind
{
    None,
    Low,
    High,
    LowHigh
};

struct LoopFilter
{
    LoopFilterKind kind = LoopFilterKind::None;
    float lowG = 0.0f;
    float highG = 0.0f;
    TptOnePole low;
    TptOnePole high;

    // The corners for a damping value 0..1 around the loop's frequency hz: the low-pass falls from
    // 256 hz to 2 hz, the high-pass rises from hz / 256 to hz / 2. Returns the loop filters' phase
    // at hz in radians.
    double design(LoopFilterKind k, double hz, double damping, double rate)
    {
        kind = k;
        const double d = std::clamp(damping, 0.0, 1.0);
        const double lowHz = hz * std::exp2(1.0 + 7.0 * (1.0 - d));
        // The high-pass integrates slowly below its corner: held where that decays fast enough.
        const double highHz = std::max(hz * std::exp2(-1.0 - 7.0 * (1.0 - d)),
                                       2.0 * kMinimumDecayRate / (2.0 * 3.14159265358979323846));
        const double gLow = prewarpedGain(lowHz, rate), gHigh = prewarpedGain(highHz, rate);
        lowG = TptOnePole::coefficient(gLow);
        highG = TptOnePole::coefficient(gHigh);
        const double w = prewarpedGain(hz, rate);
        double phase = 0.0;
        if (kind == LoopFilterKind::Low || kind == LoopFilterKind::LowHigh)
            phase -= std::atan(w / gLow);
        if (kind == LoopFilterKind::High || kind == LoopFilterKind::LowHigh)
            phase += std::atan(gHigh / w);
        return phase;
    }

    float tick(float x)
    {
        switch (kind) {
        case LoopFilterKind::None:
            return x;
        case LoopFilterKind::Low:
            return low.lowpass(x, lowG);
        case LoopFilterKind::High:
            return x - high.lowpass(x, highG);
        case LoopFilterKind::LowHigh: {
            const float l = low.lowpass(x, lowG);
            return l - high.lowpass(l, highG);
        }
        }
        return x;
    }
    void reset()
    {
        low.reset();
        high.reset();
    }
    void flush()
    {
        flushTiny(low.s);
        flushTiny(high.s);
    }
};

}  // namespace filters
