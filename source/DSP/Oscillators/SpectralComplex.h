#pragma once
// Complex bins of the frame engine's interleaved fields, one at a time, two at a time (SSE3) and
// four at a time (AVX2). The wide forms make each part with the same multiplies and the same single
// add or subtract as the one-at-a-time forms, so all give the same bits.

#include <immintrin.h>

namespace spectral {

struct Complex
{
    float re, im;
};
inline Complex load(const float* p)
{
    return {p[0], p[1]};
}
inline void store(float* p, Complex c)
{
    p[0] = c.re;
    p[1] = c.im;
}
inline Complex mul(Complex a, Complex b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline Complex mulConj(Complex a, Complex b)
{
    return {a.re * b.re + a.im * b.im, a.im * b.re - a.re * b.im};
}
inline Complex add(Complex a, Complex b)
{
    return {a.re + b.re, a.im + b.im};
}
inline Complex scaled(Complex a, float g)
{
    return {a.re * g, a.im * g};
}
inline float norm(Complex a)
{
    return a.re * a.re + a.im * a.im;
}
inline Complex lerp(Complex a, Complex b, float t)
{
    return {a.re + t * (b.re - a.re), a.im + t * (b.im - a.im)};
}

// Each pair's real and imaginary parts swapped.
inline __m128 swapParts2(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1));
}
// (a.re b.re - a.im b.im, a.re b.im + a.im b.re)
inline __m128 mul2(__m128 a, __m128 b)
{
    return _mm_addsub_ps(_mm_mul_ps(_mm_moveldup_ps(a), b), _mm_mul_ps(_mm_movehdup_ps(a), swapParts2(b)));
}
// (a.re b.re + a.im b.im, a.im b.re - a.re b.im), made as (im, re) and swapped.
inline __m128 mulConj2(__m128 a, __m128 b)
{
    return swapParts2(
        _mm_addsub_ps(_mm_mul_ps(swapParts2(a), _mm_moveldup_ps(b)), _mm_mul_ps(a, _mm_movehdup_ps(b))));
}
// re * re + im * im of each bin, in both its parts.
inline __m128 norm2(__m128 v)
{
    const __m128 squares = _mm_mul_ps(v, v);
    return _mm_moveldup_ps(_mm_add_ps(squares, swapParts2(squares)));
}

#define NORVA_SPECTRAL_COMPLEX_AVX2 __attribute__((target("avx2,fma")))

// Each pair's real and imaginary parts swapped.
NORVA_SPECTRAL_COMPLEX_AVX2 inline __m256 swapParts4(__m256 a)
{
    return _mm256_permute_ps(a, 0xb1);
}
// Real parts from `real`, imaginary parts from `imaginary`.
NORVA_SPECTRAL_COMPLEX_AVX2 inline __m256 joinParts4(__m256 real, __m256 imaginary)
{
    return _mm256_blend_ps(real, imaginary, 0xaa);
}
NORVA_SPECTRAL_COMPLEX_AVX2 inline __m256 mul4(__m256 a, __m256 b)
{
    const __m256 straight = _mm256_mul_ps(a, b), crossed = _mm256_mul_ps(a, swapParts4(b));
    return joinParts4(_mm256_sub_ps(straight, swapParts4(straight)),
                      _mm256_add_ps(crossed, swapParts4(crossed)));
}
NORVA_SPECTRAL_COMPLEX_AVX2 inline __m256 mulConj4(__m256 a, __m256 b)
{
    const __m256 straight = _mm256_mul_ps(a, b), crossed = _mm256_mul_ps(a, swapParts4(b));
    return joinParts4(_mm256_add_ps(straight, swapParts4(straight)),
                      _mm256_sub_ps(crossed, swapParts4(crossed)));
}
// The norm of each bin, in both its parts.
NORVA_SPECTRAL_COMPLEX_AVX2 inline __m256 norm4(__m256 a)
{
    const __m256 squares = _mm256_mul_ps(a, a);
    return _mm256_add_ps(squares, swapParts4(squares));
}
// a + t (b - a), t holding each bin's fraction in both its parts.
NORVA_SPECTRAL_COMPLEX_AVX2 inline __m256 lerp4(__m256 a, __m256 b, __m256 t)
{
    return _mm256_add_ps(a, _mm256_mul_ps(t, _mm256_sub_ps(b, a)));
}

}  // namespace spectral
