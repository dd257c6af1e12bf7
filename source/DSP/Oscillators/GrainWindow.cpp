/*
 * Computes a grain's loudness envelope from a position, an amount and a skew. Shapes that honour
 * the skew first bend the position so that their middle lands at s, then a formula per shape turns
 * it into a gain. The Hann shape also has a four-lane SSE4.1 twin that repeats the scalar steps in
 * the same order, so a result doesn't depend on whether a position falls in a group of four or in
 * the remainder. A change to the scalar Hann path or the cosine polynomial must be mirrored there.
 */
#include "source/DSP/Oscillators/GrainWindow.h"

#include <algorithm>
#include <cmath>

#include <smmintrin.h>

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
    // Reached when x equals s. Keeping that case apart means s = 0 and s = 1 never divide by zero
    // for x in 0..1. With s = 0.25, x = 0.625 maps to 0.5 * (0.375 / 0.75 + 1) = 0.75.
    return 0.5f;
}

}  // namespace

float grainWindowCosine(float u)
{
    // Shifting by a quarter turn makes the cosine a sine of f in -0.5..0.5, the span the odd
    // polynomial covers. At u = 0, f is 0.25 and the result is close to 1.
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
        // The exact centre would be 0 / 0, so it takes the limit 1.
        return z == 0.0f ? 1.0f : std::sin(z) / z;
    }
    case kWindowTukey: {
        const float u = skewed(x, s);
        const float v = u > 0.5f ? 1.0f - u : u;
        // With p = 0 this test holds for every v from 0 up, so the division by p below isn't
        // reached.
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

namespace {

// Four Hann windows as grainWindowValue makes them, in the same operations and order.
__m128 hannFour(__m128 x, __m128 p, __m128 s)
{
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 one = _mm_set1_ps(1.0f);
    // skewed(x, s)
    const __m128 below = _mm_div_ps(_mm_mul_ps(half, x), s);
    const __m128 above = _mm_mul_ps(half, _mm_add_ps(_mm_div_ps(_mm_sub_ps(x, s), _mm_sub_ps(one, s)), one));
    // The later blends override the earlier ones, which reproduces the order of the scalar tests.
    // Divisions by zero in lanes that aren't selected are discarded here.
    __m128 u = _mm_blendv_ps(half, above, _mm_cmpgt_ps(x, s));
    u = _mm_blendv_ps(u, below, _mm_cmplt_ps(x, s));
    u = _mm_blendv_ps(u, x, _mm_cmpeq_ps(s, half));
    // grainWindowCosine(u)
    const __m128 f = _mm_blendv_ps(_mm_sub_ps(u, _mm_set1_ps(0.75f)), _mm_add_ps(u, _mm_set1_ps(0.25f)),
                                   _mm_cmplt_ps(u, _mm_set1_ps(0.25f)));
    const __m128 t = _mm_mul_ps(_mm_set1_ps(kTwoPi), f);
    const __m128 t2 = _mm_mul_ps(t, t);
    __m128 c = _mm_add_ps(_mm_set1_ps(0.0080394354f), _mm_mul_ps(t2, _mm_set1_ps(-0.000149414f)));
    c = _mm_add_ps(_mm_set1_ps(-0.16612512f), _mm_mul_ps(t2, c));
    c = _mm_mul_ps(t, _mm_add_ps(one, _mm_mul_ps(t2, c)));
    return _mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(p, _mm_add_ps(one, c)), half));
}

}  // namespace

void grainWindowValues(int32_t shape, const float* x, float p, float s, float* out, int32_t count)
{
    int32_t k = 0;
    if (shape == kWindowHann) {
        const __m128 amount = _mm_set1_ps(p);
        const __m128 skew = _mm_set1_ps(s);
        for (; k + 4 <= count; k += 4)
            _mm_storeu_ps(out + k, hannFour(_mm_loadu_ps(x + k), amount, skew));
    }
    // Takes the last one to three Hann positions, and the whole array for the other shapes.
    for (; k < count; ++k)
        out[k] = grainWindowValue(shape, x[k], p, s);
}
