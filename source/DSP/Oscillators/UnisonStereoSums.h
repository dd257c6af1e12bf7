// The stereo mix of an oscillator's unison voices, summed in one fixed order on every path.
//
// Each voice's weighted sample (its sub-sample times its left or right gain, one rounding each) is
// added into one of eight partial sums per sub-sample and channel: voice i into partial sum
// i % 8, the voices of a partial sum in rising order, each partial sum starting from 0. The eight
// become the output as ((s0 + s4) + (s2 + s6)) + ((s1 + s5) + (s3 + s7)). The AVX2 path keeps the
// eight partial sums in one vector and adds each group of eight voices as its reads come out; the
// baseline path keeps them as two four-lane halves (voices 8k..8k+3 in the low half, 8k+4..8k+7
// in the high one), so both paths give the same floats. Against a sum over the voices one after
// another only the order of the additions differs: the output moves by float rounding, the sound
// does not.
#pragma once

#include <array>
#include <cstdint>

#include <immintrin.h>

struct UnisonGain
{
    float left = 1.0f;
    float right = 1.0f;
};

// Output pairs of the mix: low {left 0, right 0, left 1, right 1}, high the same of sub-samples
// 2 and 3.
struct UnisonMix
{
    __m128 low;
    __m128 high;
};

struct UnisonStereoSums
{
    static constexpr int32_t kLanes = 8;
    static constexpr int32_t kMaxSubSamples = 4;
    using Record = std::array<float, 4>;

    // partial[j][c][l]: sub-sample j, channel c (0 left, 1 right), partial sum l.
    alignas(32) float partial[kMaxSubSamples][2][kLanes];

    void clear(int32_t subSamples)
    {
        for (int32_t j = 0; j < subSamples; ++j)
            for (int32_t c = 0; c < 2; ++c)
                for (int32_t h = 0; h < kLanes; h += 4)
                    _mm_store_ps(&partial[j][c][h], _mm_setzero_ps());
    }

    // Adds voices from..n-1 (from a multiple of 4; n at most 16) with their gains (gains[i] of
    // voice i, n of them) from the records of all 16 voices (voice i's sub-samples in
    // records[i]), four voices at a time; the lanes of a last short group add 0.
    [[gnu::always_inline]] void addRecords(const Record* records, const UnisonGain* gains, int32_t from,
                                           int32_t n, int32_t subSamples)
    {
        static_assert(sizeof(UnisonGain) == 2 * sizeof(float));
        for (int32_t i = from; i < n; i += 4) {
            __m128 r0 = _mm_loadu_ps(records[i].data());
            __m128 r1 = _mm_loadu_ps(records[i + 1].data());
            __m128 r2 = _mm_loadu_ps(records[i + 2].data());
            __m128 r3 = _mm_loadu_ps(records[i + 3].data());
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            __m128 voice[4] = {r0, r1, r2, r3};
            const UnisonGain* g = gains + i;
            UnisonGain shortGroup[4];
            if (n - i < 4) {
                const __m128 mask =
                    _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_set1_epi32(n - i), _mm_setr_epi32(0, 1, 2, 3)));
                for (__m128& v : voice)
                    v = _mm_and_ps(v, mask);
                for (int32_t k = 0; k < 4; ++k)
                    shortGroup[k] = k < n - i ? gains[i + k] : UnisonGain{0.0f, 0.0f};
                g = shortGroup;
            }
            const __m128 a = _mm_loadu_ps(&g[0].left);
            const __m128 b = _mm_loadu_ps(&g[2].left);
            const __m128 left = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 right = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
            const int32_t h = i & 4;
            for (int32_t j = 0; j < subSamples; ++j) {
                float* l = &partial[j][0][h];
                float* r = &partial[j][1][h];
                _mm_store_ps(l, _mm_add_ps(_mm_load_ps(l), _mm_mul_ps(voice[j], left)));
                _mm_store_ps(r, _mm_add_ps(_mm_load_ps(r), _mm_mul_ps(voice[j], right)));
            }
        }
    }

    // Sub-samples j and j + 1 of both channels: {left j, right j, left j+1, right j+1}; with
    // second false, sub-sample j twice (j + 1 need not be summed).
    [[gnu::always_inline]] __m128 pair(int32_t j, bool second) const
    {
        const auto half = [this](int32_t k) {
            return halfOf(_mm_load_ps(&partial[k][0][0]), _mm_load_ps(&partial[k][0][4]),
                          _mm_load_ps(&partial[k][1][0]), _mm_load_ps(&partial[k][1][4]));
        };
        const __m128 a = half(j);
        return joinPair(a, second ? half(j + 1) : a);
    }

    // One sub-sample's eight partial sums of each channel, given as halves (sums 0-3 and 4-7),
    // folded to {l0 + l2, l1 + l3, r0 + r2, r1 + r3}, where l = low + high (s0 + s4, s1 + s5, ...).
    [[gnu::always_inline]] static __m128 halfOf(__m128 leftLow, __m128 leftHigh, __m128 rightLow,
                                                __m128 rightHigh)
    {
        const __m128 l = _mm_add_ps(leftLow, leftHigh);
        const __m128 r = _mm_add_ps(rightLow, rightHigh);
        return _mm_add_ps(_mm_shuffle_ps(l, r, _MM_SHUFFLE(1, 0, 1, 0)),
                          _mm_shuffle_ps(l, r, _MM_SHUFFLE(3, 2, 3, 2)));
    }

    // Two sub-samples' halfOf folded to the output pair {left a, right a, left b, right b}.
    [[gnu::always_inline]] static __m128 joinPair(__m128 a, __m128 b)
    {
        return _mm_add_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)),
                          _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }

    // The output pairs of F sub-samples from their halfOf: low holds sub-samples 0 and 1, high
    // 2 and 3 (as pair gives them for F sub-samples).
    template <int32_t F>
    [[gnu::always_inline]] static UnisonMix mixOf(const __m128* halves)
    {
        const __m128 low = joinPair(halves[0], halves[F > 1 ? 1 : 0]);
        const __m128 high = F > 2 ? joinPair(halves[2], halves[F > 3 ? 3 : 2]) : low;
        return {low, high};
    }
};
