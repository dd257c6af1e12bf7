/*
 * Tests the interpolation kernel from its stored tables up to the reads built on them. The
 * coefficient rows are first put back into one impulse of 16 taps by 512 phases, from which the
 * gain helpers compute the frequency response and the table tests check symmetry and slopes. The
 * read tests split a position into whole sample, phase and fraction. The plain read is the
 * reference for readFour, and readAvx2 for readEightAvx2; the AVX2 parts run only where the
 * processor has both AVX2 and FMA.
 */
#include "source/DSP/Resampling/InterpolationKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The impulse response as the reader sees it, rebuilt from the float coefficient table.
std::vector<double> impulseFromTable()
{
    const auto& kernel = InterpolationKernel::instance();
    std::vector<double> k(InterpolationKernel::kImpulseLength);
    // The index less 4096 is the distance from tap t to the read point in steps of 1/512 sample,
    // the read point lying p/512 after tap 7. Tap 7 at phase 0 gives 8 * 512 = 4096, the centre;
    // tap 15 at phase 0 gives 0.
    for (int p = 0; p < InterpolationKernel::kPhases; ++p)
        for (int t = 0; t < InterpolationKernel::kTaps; ++t)
            k[(15 - t) * 512 + p] = kernel.coefficients(p)[t];
    return k;
}

// Gain at f cycles per table sample: the Fourier transform of the impulse sampled 512 times per
// sample, summed with a rotating phasor in double precision.
double gainAt(const std::vector<double>& k, double f)
{
    // Entries at equal distance from the centre are added in pairs, so the sine parts cancel and
    // the cosine alone remains. This holds only for a symmetric impulse, which a test below
    // checks.
    const int centre = 4096;
    double c = std::cos(2.0 * kPi * f / 512.0), s = std::sin(2.0 * kPi * f / 512.0);
    double re = 1.0, im = 0.0, sum = k[centre];
    for (int i = 1; i < centre; ++i) {
        // The new real part waits in nr because the next line still needs the old one.
        double nr = re * c - im * s;
        im = re * s + im * c;
        re = nr;
        sum += (k[centre + i] + k[centre - i]) * re;
    }
    // Entry 0 lies 8 samples before the centre and its mirror, 8192, is past the end, so it is
    // added alone.
    sum += k[0] * std::cos(2.0 * kPi * f * -8.0);
    return sum / 512.0;
}

double dB(double g)
{
    return 20.0 * std::log10(std::abs(g));
}

double worstGainFrom(const std::vector<double>& k, double from, double to, double step)
{
    double worst = 0.0;
    for (double f = from; f <= to; f += step)
        worst = std::max(worst, std::abs(gainAt(k, f)));
    return worst;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The target attribute lets this one function use AVX2 when the rest is built without it. The
// 256-bit result goes to memory here, and `out` must be aligned to 32 bytes for the store.
__attribute__((target("avx2,fma"))) void readEightInto(const InterpolationKernel& kernel,
                                                       const float* const* blocks, const float* const* rows,
                                                       const float* fractions, float* out)
{
    _mm256_store_ps(out, kernel.readEightAvx2(blocks, rows, fractions));
}
#endif

TEST(InterpolationKernel, FrequencyResponseMeetsItsFigures)
{
    std::vector<double> k = impulseFromTable();
    EXPECT_NEAR(gainAt(k, 0.0), 1.0032, 0.0002);
    for (double f = 0.0; f <= 0.45; f += 0.0025)
        EXPECT_NEAR(gainAt(k, f), 1.0, 0.004) << "f=" << f;
    EXPECT_NEAR(gainAt(k, 0.5), 0.875, 0.001);
    EXPECT_NEAR(dB(gainAt(k, 0.53)), -3.0, 0.1);
    EXPECT_LE(dB(worstGainFrom(k, 0.70, 0.75, 0.001)), -44.0);
    EXPECT_LE(dB(worstGainFrom(k, 0.75, 0.80, 0.0005)), -78.0);
    EXPECT_LE(dB(worstGainFrom(k, 0.80, 4.0, 0.0005)), -120.0);
    // With 512 points per sample, 256 cycles is the highest frequency the impulse can hold. Even
    // the coarse step of 0.05 takes about 5000 transforms.
    EXPECT_LE(dB(worstGainFrom(k, 4.0, 256.0, 0.05)), -120.0);
}

// The kernel is built from kept weights rather than by solving the fit in every process: the
// fit still gives exactly those weights.
TEST(InterpolationKernel, KeptWeightsAreTheDesignedOnes)
{
    const std::vector<double> kept = InterpolationKernel::basisCoefficients();
    const std::vector<double> designed = InterpolationKernel::designBasisCoefficients();
    // A wrong size ends the test here, before the loop indexes both vectors.
    ASSERT_EQ(kept.size(), 24u);
    ASSERT_EQ(designed.size(), kept.size());
    for (size_t j = 0; j < kept.size(); ++j)
        EXPECT_EQ(designed[j], kept[j]) << j;
}

TEST(InterpolationKernel, TableHoldsTheImpulseItsWholeSampleValuesAndSlopes)
{
    std::vector<double> k = impulseFromTable();
    const double whole[8] = {1.124860397, -0.114620549, 0.088542843, -0.057294744,
                             0.031020531, -0.013763216, 0.006381218, -0.001108951};
    for (int d = 0; d < 8; ++d) {
        EXPECT_FLOAT_EQ(k[4096 + 512 * d], whole[d]) << d;
        EXPECT_FLOAT_EQ(k[4096 - 512 * d], whole[d]) << d;
    }
    EXPECT_EQ(k[0], 0.0);
    // Equality is exact here: mirrored entries must be the same floats. Entry 0 has no mirror, so
    // i stops at 4095.
    for (int i = 1; i < 4096; ++i)
        ASSERT_EQ(k[4096 + i], k[4096 - i]) << i;

    const auto& kernel = InterpolationKernel::instance();
    for (int p = 0; p < 512; ++p) {
        for (int t = 0; t < 16; ++t) {
            int e = (15 - t) * 512 + p;
            // At phase 511 the next entry is phase 0 of the tap before: tap 3 runs from 6655 to
            // 6656. After tap 0, phase 511 (entry 8191) the impulse counts as zero.
            double next = e + 1 < 8192 ? k[e + 1] : 0.0;
            ASSERT_NEAR(kernel.slopes(p)[t], next - k[e], 3e-7) << p << "," << t;
        }
    }
}

// Reading a slow sine between its samples gives the sine at the read point.
TEST(InterpolationKernel, ReadInterpolatesBetweenSamples)
{
    const auto& kernel = InterpolationKernel::instance();
    const double f = 0.05;
    std::vector<float> signal(64);
    for (int i = 0; i < 64; ++i)
        signal[i] = float(std::sin(2.0 * kPi * f * i));
    for (double position : {20.0, 20.25, 20.5, 21.999, 30.123456}) {
        // Position 21.999 gives whole 21, sub 511.488, phase 511 and fraction 0.488. The block
        // starts 7 samples earlier so that the whole sample falls on tap 7; the last position
        // reads samples 23 to 38, well within the 64.
        int whole = int(position);
        double sub = (position - whole) * 512.0;
        int phase = int(sub);
        float fraction = float(sub - phase);
        float got = kernel.read(signal.data() + whole - 7, phase, fraction);
        EXPECT_NEAR(got, std::sin(2.0 * kPi * f * position), 0.005) << position;
    }
    // At whole positions the read is the weighted sum of the whole-sample values.
    std::vector<float> impulse(16, 0.0f);
    // A lone 1 at tap 7 picks out that tap's weight at phase 0, the impulse's centre value.
    impulse[7] = 1.0f;
    EXPECT_FLOAT_EQ(kernel.read(impulse.data(), 0, 0.0f), 1.124860397f);
}

TEST(InterpolationKernel, WideReadAgreesWithTheBaselineRead)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
        GTEST_SKIP() << "no AVX2";
    const auto& kernel = InterpolationKernel::instance();
    std::vector<float> block(16);
    for (int t = 0; t < 16; ++t)
        block[t] = float(std::cos(t * 0.7) + 0.1 * t);
    // The two reads may round differently, so they are compared within 1e-6 and not bit for bit.
    for (int phase : {0, 1, 255, 511})
        for (float fraction : {0.0f, 0.3f, 0.999f})
            EXPECT_NEAR(kernel.readAvx2(block.data(), phase, fraction),
                        kernel.read(block.data(), phase, fraction), 1e-6);
#endif
}

TEST(InterpolationKernel, ReadsSideBySideEqualSingleReadsBitForBit)
{
    const auto& kernel = InterpolationKernel::instance();
    std::vector<float> table(64);
    for (int t = 0; t < 64; ++t)
        table[size_t(t)] = float(std::sin(t * 0.37) + 0.01 * t);
    const float* blocks[8];
    int phases[8];
    const float* rows[8];
    float fractions[8];
    for (int k = 0; k < 8; ++k) {
        // The blocks overlap and start 5 samples apart, the last one covering samples 35 to 50 of
        // the 64.
        blocks[k] = table.data() + 5 * k;
        phases[k] = (k * 131 + 7) & 511;
        rows[k] = kernel.coefficients(phases[k]);
        fractions[k] = float(k) / 8.0f + 0.01f;
    }
    // The first and the last sub-phase too, where a row's slopes meet the table's ends.
    phases[1] = 0;
    // The wide reads take the row and the single reads the phase, so both must change together.
    rows[1] = kernel.coefficients(0);
    phases[6] = InterpolationKernel::kPhases - 1;
    rows[6] = kernel.coefficients(phases[6]);
    alignas(32) float four[4];
    _mm_store_ps(four, kernel.readFour(blocks, rows, fractions));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(four[k], kernel.read(blocks[k], phases[k], fractions[k])) << k;
#if defined(__x86_64__) && defined(__GNUC__)
    // A plain return, since the four-wide read has been checked by now and the test should not
    // count as skipped.
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
        return;
    alignas(32) float eight[8];
    readEightInto(kernel, blocks, rows, fractions, eight);
    // The reference is readAvx2 here, because the plain read agrees with it only within a
    // tolerance.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(eight[k], kernel.readAvx2(blocks[k], phases[k], fractions[k])) << k;
#endif
}

}  // namespace
