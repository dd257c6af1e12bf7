/*
 * Checks a power-of-two function for pitches in two forms, one value at a time and four at a time
 * with AVX2. Both must give identical bits, so a change to the arithmetic of one has to be made in
 * the other. Inputs mix random pitches, exact fractions and extreme values.
 */
#include "source/Core/Math/PitchExp2.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

// The target attribute enables AVX2 and FMA for this function alone, so call it only after a check
// that the processor has them. The unaligned load and store are needed because the buffers have no
// 32-byte alignment.
__attribute__((target("avx2,fma"))) void fourAtOnce(const double* x, double* out)
{
    _mm256_storeu_pd(out, pitchExp2Avx2(_mm256_loadu_pd(x)));
}

// Counts the representable doubles between two values. Neighbouring doubles of the same sign have
// adjacent bit patterns, so the difference of the patterns is the distance; both arguments need
// the same sign, which holds for powers of two.
int64_t unitsApart(double a, double b)
{
    const auto ia = static_cast<int64_t>(std::bit_cast<uint64_t>(a));
    const auto ib = static_cast<int64_t>(std::bit_cast<uint64_t>(b));
    return ia > ib ? ia - ib : ib - ia;
}

}  // namespace

// Within one unit in the last place of the library's power over the pitches a voice plays, exact
// at whole and 64th octaves, held at the ends; four side by side give the same bits as one by one.
TEST(PitchExp2, CloseToTheLibraryAndTheSameBitsFourAtATime)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> pitch(-40.0, 40.0);
    std::vector<double> xs;
    for (int i = 0; i < 200000; ++i)
        xs.push_back(pitch(rng));
    for (int i = -640; i <= 640; ++i)
        xs.push_back(i / 64.0);
    xs.insert(xs.end(), {0.0, -0.0, 1e-300, -1e-300, 5.083333333333333, 1020.0, -1020.0, 4000.0, -4000.0,
                         std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()});
    // The loop below reads four values at a time, so the list is padded to a multiple of four.
    while (xs.size() % 4 != 0)
        xs.push_back(1.0);

    int64_t worst = 0;
    for (size_t i = 0; i < xs.size(); i += 4) {
        double four[4];
        if (__builtin_cpu_supports("avx2"))
            fourAtOnce(&xs[i], four);
        for (size_t k = 0; k < 4; ++k) {
            const double x = xs[i + k];
            const double one = pitchExp2(x);
            // Without AVX2 the array was never filled and must not be read.
            if (__builtin_cpu_supports("avx2")) {
                ASSERT_EQ(std::bit_cast<uint64_t>(one), std::bit_cast<uint64_t>(four[k])) << x;
            }
            // Larger inputs are held at the ends and would differ from the library; NaN fails this
            // comparison and is skipped too.
            if (std::fabs(x) <= 1020.0)
                worst = std::max(worst, unitsApart(one, std::exp2(x)));
        }
    }
    EXPECT_LE(worst, 1);
    EXPECT_EQ(pitchExp2(3.0), 8.0);
    EXPECT_EQ(pitchExp2(-2.0), 0.25);
    EXPECT_EQ(pitchExp2(4000.0), pitchExp2(1020.0));
    EXPECT_EQ(pitchExp2(-std::numeric_limits<double>::infinity()), pitchExp2(-1020.0));
    EXPECT_EQ(pitchExp2(std::numeric_limits<double>::quiet_NaN()), pitchExp2(-1020.0));
    EXPECT_GT(pitchExp2(-1020.0), 0.0);
}
