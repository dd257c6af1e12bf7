#include "source/DSP/Oscillators/GrainWindow.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.283185307179586f;

// The position a skew moves: the first half of the window spans 0..s, the second s..1.
float skewed(float x, float s)
{
    if (s == 0.5f)
        return x;
    if (x < s)
        return 0.5f * x / s;
    if (x > s)
        return 0.5f * ((x - s) / (1.0f - s) + 1.0f);
    return 0.5f;
}

}  // namespace

float grainWindowCosine(float u)
{
    const float f = u < 0.25f ? u + 0.25f : u - 0.75f;
    const float t = kTwoPi * f;
    const float t2 = t * t;
    return t * (1.0f + t2 * (-0.16612512f + t2 * (0.0080394354f + t2 * -0.000149414f)));
}

float grainWindowValue(int32_t shape, float x, float p, float s)
{
    switch (shape) {
    case kWindowHann:
        return 1.0f - p * (1.0f + grainWindowCosine(skewed(x, s))) * 0.5f;
    case kWindowWelch: {
        const float u = skewed(x, s);
        return 1.0f + p * (4.0f * u * (1.0f - u) - 1.0f);
    }
    case kWindowGaussian: {
        const float d = skewed(x, s) - 0.5f;
        return std::exp(-1000.0f * p * d * d);
    }
    case kWindowBlackmanHarris: {
        const float c = grainWindowCosine(skewed(x, s));
        return 1.0f + p * (((0.28256f - 0.04672f * c) * c - 0.45325f) * c - 0.78253f);
    }
    case kWindowSinc: {
        const float z = (10.0f * p + 0.1f) * (skewed(x, s) - 0.5f);
        return z == 0.0f ? 1.0f : std::sin(z) / z;
    }
    case kWindowTukey: {
        const float u = skewed(x, s);
        const float v = u > 0.5f ? 1.0f - u : u;
        if (v >= 0.5f * p)
            return 1.0f;
        return (1.0f - grainWindowCosine(v / p)) * 0.5f;
    }
    case kWindowTriangle: {
        float t = 1.0f;
        if (x < s)
            t = x / s;
        else if (x > s)
            t = 1.0f - (x - s) / (1.0f - s);
        return 1.0f - p * (1.0f - t);
    }
    case kWindowTrapezoid:
        return std::min(1.0f, 2.0f * x / (0.99f * p + 0.01f));
    case kWindowExpDec:
        return std::exp(-100.0f * p * p * x);
    case kWindowExpDecRev:
        return std::exp(-100.0f * p * p * (1.0f - x));
    default:
        return 0.0f;
    }
}
