// The band splitters on their own: crossover sums, the three-band structure, mid and side.
#include "DSP/Filters/FilterSpectrum.h"

#include "source/DSP/Effects/FXSplit.h"
#include "source/DSP/Effects/FXSplit3.h"
#include "source/DSP/Effects/FXSplitMS.h"
#include "source/Parameters/Definitions/EffectModuleParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr double kRate = 48000.0;

double normalizedOfHz(double hz)
{
    return std::log(hz / kCrossoverMinHz) / std::log(kCrossoverMaxHz / kCrossoverMinHz);
}

// The response of one band (or of all bands summed, band -1) of a splitter, left channel.
FilterSpectrum bandResponse(FXSplitBase& splitter, int band)
{
    splitter.setSampleRate(static_cast<float>(kRate));
    splitter.clear();
    return FilterSpectrum(
        [&](float* b, int n) {
            for (int i = 0; i < n; ++i) {
                int32_t count = 0;
                const FXSplitBase::Band* bands = splitter.splitSample(b[i], b[i], FXProcessContext{}, count);
                float sum = 0.0f;
                for (int k = 0; k < count; ++k)
                    if (band < 0 || band == k)
                        sum += bands[k].left;
                b[i] = sum;
            }
        },
        kRate);
}

}  // namespace

// Low and high of the fourth-order Linkwitz-Riley pair sum flat; each is 6 dB down at the
// crossover.
TEST(FXSplit, BandsSumFlat)
{
    for (const double hz : {100.0, 1000.0, 8000.0}) {
        SCOPED_TRACE("crossover " + std::to_string(hz));
        FXSplit split(0);
        split.valuesData[FXSplit::kParamFreq] = normalizedOfHz(hz);
        const FilterSpectrum sum = bandResponse(split, -1);
        for (const double f : {30.0, 0.5 * hz, hz, 2.0 * hz, 15000.0})
            EXPECT_NEAR(sum.dbAt(f), 0.0, 0.01) << f;
        const FilterSpectrum low = bandResponse(split, 0);
        EXPECT_NEAR(low.dbAt(hz), -6.02, 0.1);
        EXPECT_LT(low.dbAt(std::min(hz * 4.0, 20000.0)), -40.0);
        const FilterSpectrum high = bandResponse(split, 1);
        EXPECT_NEAR(high.dbAt(hz), -6.02, 0.1);
    }
}

// Three bands sum to band 1 plus the second crossover's all-pass of the rest.
TEST(FXSplit, ThreeBandsSumToLowPlusAllPassOfHigh)
{
    FXSplit3 split(0);
    split.setSampleRate(static_cast<float>(kRate));
    split.valuesData[FXSplit3::kParamFreq] = normalizedOfHz(2000.0);
    split.valuesData[FXSplit3::kParamFreq2] = normalizedOfHz(300.0);  // not sorted
    LinkwitzRileyCrossover first, second;
    first.setFrequency(crossoverHzOf(normalizedOfHz(2000.0)), kRate);
    second.setFrequency(crossoverHzOf(normalizedOfHz(300.0)), kRate);
    for (int i = 0; i < 4096; ++i) {
        const float x = static_cast<float>(std::sin(0.013 * i) + 0.5 * std::sin(0.31 * i));
        int32_t count = 0;
        const FXSplitBase::Band* bands = split.splitSample(x, -x, FXProcessContext{}, count);
        ASSERT_EQ(count, 3);
        float low = 0.0f, high = 0.0f, l2 = 0.0f, h2 = 0.0f;
        first.split(x, low, high);
        second.split(high, l2, h2);
        ASSERT_NEAR(bands[0].left + bands[1].left + bands[2].left, low + (l2 + h2), 1e-5f) << i;
        ASSERT_NEAR(bands[0].right, -bands[0].left, 1e-6f);
    }
}

TEST(FXSplit, MidSideSumsBackExactly)
{
    FXSplitMS split(0);
    const float pairs[][2] = {{1.0f, 0.5f}, {-0.25f, 0.75f}, {0.0f, 0.0f}, {1e-20f, -3.0f}};
    for (const auto& p : pairs) {
        int32_t count = 0;
        const FXSplitBase::Band* bands = split.splitSample(p[0], p[1], FXProcessContext{}, count);
        ASSERT_EQ(count, 2);
        EXPECT_EQ(bands[0].left, bands[0].right);
        EXPECT_EQ(bands[1].left, -bands[1].right);
        // Exact up to the rounding of L + R and L - R.
        const float ulp = 1.2e-7f * (std::fabs(p[0]) + std::fabs(p[1]));
        EXPECT_NEAR(bands[0].left + bands[1].left, p[0], ulp);
        EXPECT_NEAR(bands[0].right + bands[1].right, p[1], ulp);
    }
    const auto* ring = static_cast<const float*>(split.getMeterData());
    EXPECT_FLOAT_EQ(ring[1], 0.5f);
}
