// The unison lanes' split of read positions into a read's arguments, on both instruction-set
// paths, against the single read's own split (whole part, sub-phase, fraction) across the whole
// range of positions the lanes take.
#include "source/DSP/Oscillators/UnisonLanes.h"
#include "source/DSP/Simd/CpuPath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The four reads' arguments as one read works them out for itself.
struct Split
{
    float fraction;
    uintptr_t row;
    uintptr_t block;
};

Split expectedSplit(const InterpolationKernel& kernel, uintptr_t base, double position)
{
    const int64_t fixed = int64_t(position);
    return {float(position - double(fixed)), uintptr_t(kernel.coefficients(int(fixed & 511))),
            base + uintptr_t(fixed >> 9) * sizeof(float)};
}

void splitBaseline(const InterpolationKernel& kernel, const double* positions, const uintptr_t* bases,
                   Split* out)
{
    const __m128d position[2] = {_mm_loadu_pd(positions), _mm_loadu_pd(positions + 2)};
    const __m128i lanes[2] = {_mm_set_epi64x(int64_t(bases[1]), int64_t(bases[0])),
                              _mm_set_epi64x(int64_t(bases[3]), int64_t(bases[2]))};
    UnisonLanes::FourReads reads;
    UnisonLanes::splitFourBaseline(_mm_set1_epi64x(int64_t(kernel.coefficients(0))), position, lanes, reads);
    for (int k = 0; k < 4; ++k)
        out[k] = {reads.fraction[k], uintptr_t(reads.rows[k]), uintptr_t(reads.blocks[k])};
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2,fma"))) void splitAvx2(const InterpolationKernel& kernel, const double* positions,
                                                   const uintptr_t* bases, Split* out)
{
    const __m256i blockBase = _mm256_sub_epi64(
        _mm256_set_epi64x(int64_t(bases[3]), int64_t(bases[2]), int64_t(bases[1]), int64_t(bases[0])),
        _mm256_set1_epi64x(UnisonLanes::kBiasBlockBytes));
    alignas(16) float fraction[4];
    alignas(32) const float* rows[4];
    alignas(32) const float* blocks[4];
    UnisonLanes::splitFourAvx2(_mm256_loadu_pd(positions),
                               _mm256_set1_epi64x(int64_t(kernel.coefficients(0))), blockBase, fraction, rows,
                               blocks);
    for (int k = 0; k < 4; ++k)
        out[k] = {fraction[k], uintptr_t(rows[k]), uintptr_t(blocks[k])};
}
#endif

TEST(UnisonLanes, PositionsSplitAsTheSingleReadSplitsThem)
{
    // Zero, the edges of a sub-phase and of a whole sample's 512 sub-phases, a fraction a hair
    // below 1, tiny and huge ones, and the top of the lanes' range (below 2^31).
    const std::vector<double> positions{0.0,
                                        1e-300,
                                        0.25,
                                        0.9999999999999999,
                                        1.0,
                                        511.0,
                                        511.99999999999994,
                                        512.0,
                                        512.5,
                                        1023.75,
                                        262143.125,
                                        1234567.890123,
                                        1073741823.9999999,
                                        1073741824.0,
                                        2147483646.5,
                                        2147483647.9999998};
    // Level data far apart and unaligned to any block, so a carry into the pointer shows.
    const uintptr_t bases[4] = {0x10000, 0x7fff'ffff'fffc, 0x1234'5678'9abc, 0x4000'0000'0000};
    const InterpolationKernel& kernel = InterpolationKernel::instance();
    const bool wide = detectedCpuPath() == CpuPath::Avx2;
    const size_t n = positions.size();
    for (size_t i = 0; i < n; ++i) {
        // Every position in every lane over the table.
        const double at[4] = {positions[i], positions[(i + 1) % n], positions[(i + 2) % n],
                              positions[(i + 3) % n]};
        Split baseline[4], avx2[4];
        splitBaseline(kernel, at, bases, baseline);
#if defined(__x86_64__) && defined(__GNUC__)
        if (wide)
            splitAvx2(kernel, at, bases, avx2);
#endif
        for (int k = 0; k < 4; ++k) {
            const Split expected = expectedSplit(kernel, bases[k], at[k]);
            for (const Split* got : {baseline, wide ? avx2 : baseline}) {
                EXPECT_EQ(got[k].fraction, expected.fraction) << at[k] << " lane " << k;
                EXPECT_EQ(got[k].row, expected.row) << at[k] << " lane " << k;
                EXPECT_EQ(got[k].block, expected.block) << at[k] << " lane " << k;
            }
        }
    }
}

}  // namespace
