#include "source/Modules/AudioFile/FlacPrediction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {
// The predictor as written, in wrapping 64-bit arithmetic taken to Sum's width, shifted and added in
// the sample type's wrapping arithmetic (the random predictors make the samples grow and wrap).
template <typename Sum, typename Sample>
std::vector<Sample> restoredByDefinition(std::vector<Sample> s, int order, const std::vector<int>& c,
                                         int shift)
{
    using U = std::make_unsigned_t<Sum>;
    for (size_t t = (size_t)order; t < s.size(); ++t) {
        uint64_t sum = 0;
        for (int j = 0; j < order; ++j)
            sum += (uint64_t)(int64_t)c[(size_t)j] * (uint64_t)(int64_t)s[t - 1 - (size_t)j];
        const Sum prediction = (Sum)(U)sum >> shift;
        s[t] = (Sample)((std::make_unsigned_t<Sample>)s[t] + (std::make_unsigned_t<Sample>)prediction);
    }
    return s;
}

// Residual and warm-up of samples `bits` wide and coefficients `precision` wide, seeded.
template <typename Sample>
std::vector<Sample> randomSamples(std::mt19937& random, int count, int bits)
{
    std::uniform_int_distribution<int64_t> value(-(int64_t(1) << (bits - 1)), (int64_t(1) << (bits - 1)) - 1);
    std::vector<Sample> s((size_t)count);
    for (auto& v : s)
        v = (Sample)(value(random) >> 6);  // residuals are small beside the samples they make
    return s;
}

template <typename Sum, typename Sample>
void expectPathsAgreeWithDefinition(int bits, int precision)
{
    std::mt19937 random(17u * (unsigned)bits + (unsigned)precision);
    std::uniform_int_distribution<int> coefficient(-(1 << (precision - 1)), (1 << (precision - 1)) - 1);
    for (int order = 1; order <= 32; ++order) {
        if (std::is_same_v<Sum, int32_t> && !flac::fitsNarrowSum(bits, precision, order))
            continue;
        for (int shift : {0, 5, precision - 1}) {
            SCOPED_TRACE("bits " + std::to_string(bits) + " precision " + std::to_string(precision) +
                         " order " + std::to_string(order) + " shift " + std::to_string(shift));
            std::vector<int> c((size_t)order);
            for (auto& v : c)
                v = coefficient(random);
            const auto residual = randomSamples<Sample>(random, 300, bits);
            const auto want = restoredByDefinition<Sum>(residual, order, c, shift);
            for (CpuPath path : {CpuPath::Baseline, CpuPath::Avx2}) {
                if (path == CpuPath::Avx2 && detectedCpuPath() != CpuPath::Avx2)
                    continue;
                auto got = residual;
                flac::restoreLinear<Sum>(path, got.data(), (int)got.size(), order, c.data(), shift);
                ASSERT_EQ(got, want) << (path == CpuPath::Avx2 ? "wide path" : "baseline path");
            }
        }
    }
}
}  // namespace

// Both paths restore exactly what the predictor's definition gives, for every order, with the
// narrow sum where it is allowed and the wide one on wide samples; the random residual makes the
// samples wander, so the wrapping arithmetic is exercised too.
TEST(FlacPrediction, BothPathsRestoreEveryOrderExactly)
{
    expectPathsAgreeWithDefinition<int32_t, int32_t>(16, 12);
    expectPathsAgreeWithDefinition<int32_t, int32_t>(8, 15);
    expectPathsAgreeWithDefinition<int64_t, int32_t>(25, 15);
    expectPathsAgreeWithDefinition<int64_t, int32_t>(17, 15);
    expectPathsAgreeWithDefinition<int64_t, int64_t>(33, 15);
}

// The fixed predictors are the differences of order 0 to 4: 1; 1, -1; 1, -2, 1; 1, -3, 3, -1 ...
// undone, that is linear predictors with the binomial coefficients and no shift.
TEST(FlacPrediction, FixedPredictorsAreTheirLinearForms)
{
    const std::vector<std::vector<int>> coefficients = {{}, {1}, {2, -1}, {3, -3, 1}, {4, -6, 4, -1}};
    std::mt19937 random(4);
    for (int order = 0; order <= 4; ++order) {
        SCOPED_TRACE("order " + std::to_string(order));
        const auto narrow = randomSamples<int32_t>(random, 200, 25);
        auto got = narrow;
        flac::restoreFixed(got.data(), (int)got.size(), order);
        EXPECT_EQ(got, (restoredByDefinition<int64_t>(narrow, order, coefficients[(size_t)order], 0)));
        const auto wide = randomSamples<int64_t>(random, 200, 33);
        auto gotWide = wide;
        flac::restoreFixed(gotWide.data(), (int)gotWide.size(), order);
        EXPECT_EQ(gotWide, (restoredByDefinition<int64_t>(wide, order, coefficients[(size_t)order], 0)));
    }
}
