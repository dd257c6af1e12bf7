#pragma once
// The process-wide interpolation kernel through which oscillators read their tables.
//
// A read evaluates a stored signal between its samples: 16 consecutive samples s[0..15] around
// the point, which lies at s[7] + p/512 + f/512 for the sub-phase p (0..511) and the fraction f
// (0..1) within that sub-phase, weighted by coefficient[p][t] + f * slope[p][t] and summed.
#include <cstddef>
#include <vector>

#if defined(__SSE__)
#include <immintrin.h>
#endif

class InterpolationKernel
{
public:
    static constexpr int kPhases = 512;
    static constexpr int kTaps = 16;
    static constexpr int kImpulseLength = kPhases * kTaps;  // 8192
    // Span of the impulse response in samples on each side of its centre.
    static constexpr int kHalfSpan = kTaps / 2;

    // The kernel, built by the first call in the process; read-only afterwards.
    static const InterpolationKernel& instance();

    // The designed continuous impulse response sampled kPhases times per tap: element k lies at
    // (k - 4096) / 512 samples from the centre. Element 0 (at -8) is 0.
    static std::vector<double> designImpulse();
    // The 24 weights of the windowed cosines the impulse is made of: as kept with the kernel, and
    // as the minimax fit designs them (the slow part of the design: the kernel uses the kept ones).
    static std::vector<double> basisCoefficients();
    static std::vector<double> designBasisCoefficients();

    const float* coefficients(int phase) const { return table_ + phase * kTaps; }
    const float* slopes(int phase) const { return table_ + kImpulseLength + phase * kTaps; }

    // One interpolated read of the 16 samples from block (block[7] is the sample before the point),
    // four lanes wide (the baseline instruction set).
    float read(const float* block, int phase, float fraction) const
    {
#if defined(__SSE__)
        const __m128 acc = products(block, phase, fraction);
        const __m128 s = _mm_add_ps(acc, _mm_movehl_ps(acc, acc));
        return _mm_cvtss_f32(_mm_add_ss(s, _mm_shuffle_ps(s, s, 0x55)));
#else
        const float* c = coefficients(phase);
        const float* d = slopes(phase);
        float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int t = 0; t < kTaps; ++t)
            lanes[t & 3] += (c[t] + fraction * d[t]) * block[t];
        return (lanes[0] + lanes[2]) + (lanes[1] + lanes[3]);
#endif
    }

#if defined(__SSE__)
    // Four reads side by side (blocks[k], the coefficient row rows[k] = coefficients(phase) and
    // fractions[k] for lane k), each summed in the order read() sums, so that every lane equals
    // read() bit for bit. Rows instead of phases spare each lane its scalar address arithmetic.
    [[gnu::always_inline]] __m128 readFour(const float* const* blocks, const float* const* rows,
                                           const float* fractions) const
    {
        return sumLanes(
            rowProducts(blocks[0], rows[0], fractions[0]), rowProducts(blocks[1], rows[1], fractions[1]),
            rowProducts(blocks[2], rows[2], fractions[2]), rowProducts(blocks[3], rows[3], fractions[3]));
    }
#endif

#if defined(__x86_64__) && defined(__GNUC__)
    // The same read eight lanes wide with fused multiply-adds, for code compiled for AVX2 and
    // chosen at run time on processors that have it.
    __attribute__((target("avx2,fma"))) float readAvx2(const float* block, int phase, float fraction) const
    {
        const __m256 acc = productsAvx2(block, phase, fraction);
        __m128 s = _mm_add_ps(_mm256_castps256_ps128(acc), _mm256_extractf128_ps(acc, 1));
        s = _mm_add_ps(s, _mm_movehl_ps(s, s));
        s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 0x55));
        return _mm_cvtss_f32(s);
    }

    // Eight AVX2 reads side by side (coefficient rows as readFour() takes them), each lane equal
    // to readAvx2() bit for bit.
    [[gnu::always_inline]] __attribute__((target("avx2,fma"))) __m256
    readEightAvx2(const float* const* blocks, const float* const* rows, const float* fractions) const
    {
        const __m256 h0 = pairAvx2(blocks, rows, fractions, 0);
        const __m256 h1 = pairAvx2(blocks, rows, fractions, 1);
        const __m256 h2 = pairAvx2(blocks, rows, fractions, 2);
        const __m256 h3 = pairAvx2(blocks, rows, fractions, 3);
        const __m256 u0 = _mm256_add_ps(_mm256_shuffle_ps(h0, h1, 0x44), _mm256_shuffle_ps(h0, h1, 0xee));
        const __m256 u1 = _mm256_add_ps(_mm256_shuffle_ps(h2, h3, 0x44), _mm256_shuffle_ps(h2, h3, 0xee));
        return _mm256_add_ps(_mm256_shuffle_ps(u0, u1, 0x88), _mm256_shuffle_ps(u0, u1, 0xdd));
    }

    // Four AVX2 reads side by side (as readFour() takes them), each lane equal to readAvx2() bit
    // for bit.
    [[gnu::always_inline]] __attribute__((target("avx2,fma"))) __m128
    readFourAvx2(const float* const* blocks, const float* const* rows, const float* fractions) const
    {
        const auto folded = [&](int k) __attribute__((target("avx2,fma")))
        {
            const __m256 a = rowProductsAvx2(blocks[k], rows[k], fractions[k]);
            return _mm_add_ps(_mm256_castps256_ps128(a), _mm256_extractf128_ps(a, 1));
        };
        return sumLanes(folded(0), folded(1), folded(2), folded(3));
    }
#endif

    InterpolationKernel(const InterpolationKernel&) = delete;
    InterpolationKernel& operator=(const InterpolationKernel&) = delete;

private:
    InterpolationKernel();
#if defined(__SSE__)
    // The four partial sums of one read: two independent pairs shorten the chain of additions.
    [[gnu::always_inline]] __m128 products(const float* block, int phase, float fraction) const
    {
        return rowProducts(block, coefficients(phase), fraction);
    }
    [[gnu::always_inline]] static __m128 rowProducts(const float* block, const float* c, float fraction)
    {
        const float* d = c + kImpulseLength;
        const __m128 f = _mm_set1_ps(fraction);
        auto product = [&](int t) {
            __m128 w = _mm_add_ps(_mm_load_ps(c + t), _mm_mul_ps(f, _mm_load_ps(d + t)));
            return _mm_mul_ps(w, _mm_loadu_ps(block + t));
        };
        return _mm_add_ps(_mm_add_ps(product(0), product(4)), _mm_add_ps(product(8), product(12)));
    }
    // Lane k of the result is the sum of a_k's four partial sums, in read()'s order.
    [[gnu::always_inline]] static __m128 sumLanes(__m128 a0, __m128 a1, __m128 a2, __m128 a3)
    {
        const __m128 u0 = _mm_add_ps(_mm_shuffle_ps(a0, a1, 0x44), _mm_shuffle_ps(a0, a1, 0xee));
        const __m128 u1 = _mm_add_ps(_mm_shuffle_ps(a2, a3, 0x44), _mm_shuffle_ps(a2, a3, 0xee));
        return _mm_add_ps(_mm_shuffle_ps(u0, u1, 0x88), _mm_shuffle_ps(u0, u1, 0xdd));
    }
#endif
#if defined(__x86_64__) && defined(__GNUC__)
    // The eight partial sums of one AVX2 read.
    [[gnu::always_inline]] __attribute__((target("avx2,fma"))) __m256
    productsAvx2(const float* block, int phase, float fraction) const
    {
        return rowProductsAvx2(block, coefficients(phase), fraction);
    }
    [[gnu::always_inline]] __attribute__((target("avx2,fma"))) static __m256
    rowProductsAvx2(const float* block, const float* c, float fraction)
    {
        const float* d = c + kImpulseLength;
        const __m256 f = _mm256_set1_ps(fraction);
        const __m256 w0 = _mm256_fmadd_ps(f, _mm256_load_ps(d), _mm256_load_ps(c));
        const __m256 w1 = _mm256_fmadd_ps(f, _mm256_load_ps(d + 8), _mm256_load_ps(c + 8));
        return _mm256_fmadd_ps(w1, _mm256_loadu_ps(block + 8), _mm256_mul_ps(w0, _mm256_loadu_ps(block)));
    }
    // Lanes k and k + 4 in one register, each half its lane's products with their halves added
    // (the first step of readAvx2's sum).
    [[gnu::always_inline]] __attribute__((target("avx2,fma"))) __m256
    pairAvx2(const float* const* blocks, const float* const* rows, const float* fractions, int k) const
    {
        const __m256 a = rowProductsAvx2(blocks[k], rows[k], fractions[k]);
        const __m256 b = rowProductsAvx2(blocks[k + 4], rows[k + 4], fractions[k + 4]);
        return _mm256_add_ps(_mm256_permute2f128_ps(a, b, 0x20), _mm256_permute2f128_ps(a, b, 0x31));
    }
#endif
    ~InterpolationKernel() = default;

    // The coefficient rows, then the slope rows: a row's slopes lie kImpulseLength after it.
    alignas(64) float table_[2 * kImpulseLength];
};
