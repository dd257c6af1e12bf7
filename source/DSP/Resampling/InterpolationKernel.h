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

    const float* coefficients(int phase) const { return coefficients_ + phase * kTaps; }
    const float* slopes(int phase) const { return slopes_ + phase * kTaps; }

    // One interpolated read of the 16 samples from block (block[7] is the sample before the point),
    // four lanes wide (the baseline instruction set).
    float read(const float* block, int phase, float fraction) const
    {
        const float* c = coefficients(phase);
        const float* d = slopes(phase);
#if defined(__SSE__)
        __m128 f = _mm_set1_ps(fraction);
        auto product = [&](int t) {
            __m128 w = _mm_add_ps(_mm_load_ps(c + t), _mm_mul_ps(f, _mm_load_ps(d + t)));
            return _mm_mul_ps(w, _mm_loadu_ps(block + t));
        };
        // Two independent pairs shorten the chain of additions.
        __m128 acc = _mm_add_ps(_mm_add_ps(product(0), product(4)), _mm_add_ps(product(8), product(12)));
        acc = _mm_add_ps(acc, _mm_movehl_ps(acc, acc));
        acc = _mm_add_ss(acc, _mm_shuffle_ps(acc, acc, 0x55));
        return _mm_cvtss_f32(acc);
#else
        float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int t = 0; t < kTaps; ++t)
            lanes[t & 3] += (c[t] + fraction * d[t]) * block[t];
        return (lanes[0] + lanes[2]) + (lanes[1] + lanes[3]);
#endif
    }

#if defined(__x86_64__) && defined(__GNUC__)
    // The same read eight lanes wide with fused multiply-adds, for code compiled for AVX2 and
    // chosen at run time on processors that have it.
    __attribute__((target("avx2,fma"))) float readAvx2(const float* block, int phase, float fraction) const
    {
        const float* c = coefficients(phase);
        const float* d = slopes(phase);
        __m256 f = _mm256_set1_ps(fraction);
        __m256 w0 = _mm256_fmadd_ps(f, _mm256_load_ps(d), _mm256_load_ps(c));
        __m256 w1 = _mm256_fmadd_ps(f, _mm256_load_ps(d + 8), _mm256_load_ps(c + 8));
        __m256 acc =
            _mm256_fmadd_ps(w1, _mm256_loadu_ps(block + 8), _mm256_mul_ps(w0, _mm256_loadu_ps(block)));
        __m128 s = _mm_add_ps(_mm256_castps256_ps128(acc), _mm256_extractf128_ps(acc, 1));
        s = _mm_add_ps(s, _mm_movehl_ps(s, s));
        s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 0x55));
        return _mm_cvtss_f32(s);
    }
#endif

    InterpolationKernel(const InterpolationKernel&) = delete;
    InterpolationKernel& operator=(const InterpolationKernel&) = delete;

private:
    InterpolationKernel();
    ~InterpolationKernel() = default;

    alignas(64) float coefficients_[kPhases * kTaps];
    alignas(64) float slopes_[kPhases * kTaps];
};
