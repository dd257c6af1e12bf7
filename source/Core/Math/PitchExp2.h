#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <immintrin.h>

// 2^x for pitches in octaves, within about one unit in the last place of the exact power, in plain
// double operations (no fused multiply-add), so that one value and four side by side
// (pitchExp2Avx2) give the same bits: x = n + j/64 + r with |r| <= 1/128, 2^(j/64) from a table,
// 2^r from its Taylor polynomial to the fifth power (r ln 2 below 0.0055: a remainder under
// 4e-17), 2^n built in the exponent field. x is held to +-1020 (a NaN as -1020).

namespace pitchexp2 {

inline const std::array<double, 64> kPowers = [] {
    std::array<double, 64> t{};
    for (int32_t j = 0; j < 64; ++j)
        t[static_cast<size_t>(j)] = std::exp2(j / 64.0);
    return t;
}();

constexpr double kLimit = 1020.0;
constexpr double kLn2 = 0.6931471805599453;
constexpr double kC3 = 1.0 / 6.0;
constexpr double kC4 = 1.0 / 24.0;
constexpr double kC5 = 1.0 / 120.0;
// Added to a whole double below 2^51 in size, leaves it in the low bits of the sum's pattern.
constexpr double kWhole = 6755399441055744.0;

}  // namespace pitchexp2

inline double pitchExp2(double x)
{
    using namespace pitchexp2;
    x = x >= -kLimit ? (x > kLimit ? kLimit : x) : -kLimit;
    const double k = std::floor(x * 64.0 + 0.5);
    const double n = std::floor(k * 0.015625);
    const double j = k - n * 64.0;
    const double r = x - k * 0.015625;
    const double u = r * kLn2;
    const double p = u * (1.0 + u * (0.5 + u * (kC3 + u * (kC4 + u * kC5))));
    const double t = kPowers[static_cast<size_t>(j)];
    const auto scale = std::bit_cast<double>(static_cast<uint64_t>(static_cast<int64_t>(n) + 1023) << 52);
    return (t + t * p) * scale;
}

#if defined(__x86_64__)
// pitchExp2 of four values, the same bits each.
[[gnu::always_inline]] __attribute__((target("avx2,fma"))) inline __m256d pitchExp2Avx2(__m256d x)
{
    using namespace pitchexp2;
    const __m256d low = _mm256_set1_pd(-kLimit);
    const __m256d high = _mm256_set1_pd(kLimit);
    x = _mm256_blendv_pd(low, _mm256_blendv_pd(x, high, _mm256_cmp_pd(x, high, _CMP_GT_OQ)),
                         _mm256_cmp_pd(x, low, _CMP_GE_OQ));
    const __m256d k =
        _mm256_floor_pd(_mm256_add_pd(_mm256_mul_pd(x, _mm256_set1_pd(64.0)), _mm256_set1_pd(0.5)));
    const __m256d n = _mm256_floor_pd(_mm256_mul_pd(k, _mm256_set1_pd(0.015625)));
    const __m256d j = _mm256_sub_pd(k, _mm256_mul_pd(n, _mm256_set1_pd(64.0)));
    const __m256d r = _mm256_sub_pd(x, _mm256_mul_pd(k, _mm256_set1_pd(0.015625)));
    const __m256d u = _mm256_mul_pd(r, _mm256_set1_pd(kLn2));
    __m256d p = _mm256_add_pd(_mm256_set1_pd(kC4), _mm256_mul_pd(u, _mm256_set1_pd(kC5)));
    p = _mm256_add_pd(_mm256_set1_pd(kC3), _mm256_mul_pd(u, p));
    p = _mm256_add_pd(_mm256_set1_pd(0.5), _mm256_mul_pd(u, p));
    p = _mm256_add_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(u, p));
    p = _mm256_mul_pd(u, p);
    const __m256i index = _mm256_castpd_si256(_mm256_add_pd(j, _mm256_set1_pd(kWhole)));
    const __m256d t = _mm256_i64gather_pd(kPowers.data(), _mm256_and_si256(index, _mm256_set1_epi64x(63)), 8);
    const __m256i biased = _mm256_castpd_si256(_mm256_add_pd(n, _mm256_set1_pd(kWhole + 1023.0)));
    const __m256d scale = _mm256_castsi256_pd(_mm256_slli_epi64(biased, 52));
    return _mm256_mul_pd(_mm256_add_pd(t, _mm256_mul_pd(t, p)), scale);
}
#endif
