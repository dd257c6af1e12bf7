#pragma once
// The filter blocks on two lanes at once: lane 0 the left channel's model, lane 1 the right's.
// Voices render one at a time, so the lanes go across a filter's channel pair. SSE (the
// x86-64-v2 baseline); lanes 2 and 3 carry zeros.
#include "FilterBlocks.h"

#include <immintrin.h>

namespace filters::pair {

inline __m128 lanes(float a, float b)
{
    return _mm_setr_ps(a, b, 0.0f, 0.0f);
}
inline float lane0(__m128 v)
{
    return _mm_cvtss_f32(v);
}
inline float lane1(__m128 v)
{
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
}

// fastTanh on each lane, rounded as the scalar one (a NaN passes as it does there).
inline __m128 fastTanh(__m128 x)
{
    const __m128 c = _mm_min_ps(_mm_set1_ps(3.0f), _mm_max_ps(_mm_set1_ps(-3.0f), x));
    const __m128 c2 = _mm_mul_ps(c, c);
    return _mm_div_ps(_mm_mul_ps(c, _mm_add_ps(_mm_set1_ps(27.0f), c2)),
                      _mm_add_ps(_mm_set1_ps(27.0f), _mm_mul_ps(_mm_set1_ps(9.0f), c2)));
}

struct OnePole
{
    __m128 s;

    __m128 lowpass(__m128 x, __m128 G)
    {
        const __m128 v = _mm_mul_ps(_mm_sub_ps(x, s), G);
        const __m128 y = _mm_add_ps(v, s);
        s = _mm_add_ps(y, v);
        return y;
    }
};

struct SvfCoefficientsPair
{
    __m128 k, a1, a2, a3;

    SvfCoefficientsPair(const SvfCoefficients& a, const SvfCoefficients& b)
        : k(lanes(a.k, b.k)), a1(lanes(a.a1, b.a1)), a2(lanes(a.a2, b.a2)), a3(lanes(a.a3, b.a3))
    {}
};

struct SvfPairOutputs
{
    __m128 low;
    __m128 band;
    __m128 high;
};

struct Svf
{
    __m128 ic1;
    __m128 ic2;

    Svf(const TptSvf& a, const TptSvf& b) : ic1(lanes(a.ic1, b.ic1)), ic2(lanes(a.ic2, b.ic2)) {}
    void store(TptSvf& a, TptSvf& b) const
    {
        a.ic1 = lane0(ic1);
        b.ic1 = lane1(ic1);
        a.ic2 = lane0(ic2);
        b.ic2 = lane1(ic2);
    }

    SvfPairOutputs tick(__m128 x, const SvfCoefficientsPair& c)
    {
        const __m128 v3 = _mm_sub_ps(x, ic2);
        const __m128 v1 = _mm_add_ps(_mm_mul_ps(c.a1, ic1), _mm_mul_ps(c.a2, v3));
        const __m128 v2 = _mm_add_ps(_mm_add_ps(ic2, _mm_mul_ps(c.a2, ic1)), _mm_mul_ps(c.a3, v3));
        ic1 = _mm_sub_ps(_mm_add_ps(v1, v1), ic1);
        ic2 = _mm_sub_ps(_mm_add_ps(v2, v2), ic2);
        return {v2, v1, _mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(c.k, v1)), v2)};
    }
};

}  // namespace filters::pair
