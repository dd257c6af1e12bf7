// Where the moved spectrum's bins read: the wide path places and reads every bin bit for bit as the
// baseline path does, over partial lists of every shape (dense runs of one to eight bins, long
// runs, partials that do not move forward, NaN shifts, runs ending within the last bins), and
// writes nothing outside its fields.
#include "source/DSP/Oscillators/SpectralBinPlacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kPlacedBins = 2048;
constexpr int kGuard = SpectralRecords::kGuardBins;
constexpr float kSentinel = 12345.0f;

// The fields as the workspace lays them out: fraction and slopes side by side in one block, with
// sentinel bins after each block.
struct PlacementFields
{
    std::vector<int32_t> sourceBins = std::vector<int32_t>(kPlacedBins + 16, -77);
    std::vector<float> work = std::vector<float>(2 * kPlacedBins + 16, kSentinel);

    SpectralBinPlacement placement(CpuPath path)
    {
        return SpectralBinPlacement(sourceBins.data(), work.data(), work.data() + kPlacedBins, path);
    }
};

struct PartialList
{
    std::string name;
    std::vector<spectral::Partial> partials;
};

spectral::Partial partialAt(float moved, float shift)
{
    spectral::Partial p{};
    p.moved = moved;
    p.shift = shift;
    p.position = moved + shift;
    return p;
}

std::vector<PartialList> partialLists()
{
    std::vector<PartialList> lists;
    std::mt19937 random(7);
    for (int gap : {1, 3, 5, 8, 13}) {
        // Partials every `gap` bins give or take, their shifts varying as a pitch change does.
        PartialList dense{"every " + std::to_string(gap) + " bins", {}};
        std::uniform_real_distribution<float> jitter(0.0f, float(gap));
        for (float c = 0.7f; c < float(kPlacedBins) && dense.partials.size() < 1024;
             c += 0.5f + jitter(random))
            dense.partials.push_back(partialAt(c, -0.33f * c + 0.1f));
        lists.push_back(dense);
    }
    lists.push_back({"one partial", {partialAt(100.4f, 12.5f)}});
    lists.push_back({"one partial at the top", {partialAt(2047.6f, -3.25f)}});
    lists.push_back({"runs ending within the last bins",
                     {partialAt(2036.2f, 1.5f), partialAt(2041.1f, -2.0f), partialAt(2045.9f, 0.75f),
                      partialAt(2047.2f, -0.5f)}});
    lists.push_back(
        {"partials that do not move forward",
         {partialAt(50.0f, 1.0f), partialAt(50.0f, 2.0f), partialAt(40.0f, -3.0f), partialAt(90.5f, 0.5f),
          partialAt(-20.0f, 4.0f), partialAt(400.0f, -900.0f), partialAt(3000.0f, 2500.0f)}});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    lists.push_back({"NaN shifts and positions",
                     {partialAt(10.0f, 0.5f), partialAt(30.0f, nan), partialAt(45.5f, 1.0f),
                      partialAt(nan, 2.0f), partialAt(700.0f, -1.0f)}});
    lists.push_back({"shifts far outside the fields",
                     {partialAt(5.0f, -4000.0f), partialAt(600.0f, 3000.0f), partialAt(1200.0f, 1e30f)}});
    return lists;
}

// Guarded fields of the analysed frame, as the records lay them out, and a previous output
// spectrum, filled with varied values.
struct AnalysedFields
{
    std::vector<float> block = std::vector<float>(SpectralRecords::kFloats);
    std::vector<float> previous = std::vector<float>(2 * kPlacedBins);
    SpectralRecords records;

    AnalysedFields()
    {
        records.place(block.data());
        std::mt19937 random(11);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int k = -kGuard / 2; k < kPlacedBins + kGuard / 2; ++k) {
            records.power[k] = 1.0f + u(random);
            records.timeBefore[k] = u(random);
            for (int c = 0; c < 2; ++c) {
                records.warped[2 * k + c] = u(random);
                records.predicted[2 * k + c] = u(random);
            }
        }
        for (float& v : previous)
            v = u(random);
    }
    SpectralBinPlacement::Sources sources(bool withTime, bool withPrediction) const
    {
        return {records.power, records.warped, withTime ? records.timeBefore : nullptr,
                withPrediction ? records.predicted : nullptr, previous.data()};
    }
};

TEST(SpectralBinPlacement, WidePathPlacesAndReadsAsTheBaselinePath)
{
    if (detectedCpuPath() != CpuPath::Avx2)
        GTEST_SKIP() << "no wide path on this processor";
    for (const PartialList& list : partialLists()) {
        PlacementFields baseline, wide;
        baseline.placement(CpuPath::Baseline).place(list.partials.data(), int32_t(list.partials.size()));
        wide.placement(CpuPath::Avx2).place(list.partials.data(), int32_t(list.partials.size()));
        EXPECT_EQ(0, std::memcmp(baseline.sourceBins.data(), wide.sourceBins.data(),
                                 sizeof(int32_t) * baseline.sourceBins.size()))
            << list.name;
        EXPECT_EQ(0,
                  std::memcmp(baseline.work.data(), wide.work.data(), sizeof(float) * baseline.work.size()))
            << list.name;
        for (int k = 0; k < 16; ++k)
            ASSERT_EQ(kSentinel, wide.work[size_t(2 * kPlacedBins + k)]) << list.name;
        for (int k = 0; k < kPlacedBins; ++k)
            ASSERT_TRUE(wide.sourceBins[size_t(k)] >= -8 && wide.sourceBins[size_t(k)] <= kPlacedBins + 8)
                << list.name << " bin " << k;

        for (bool withPrediction : {false, true}) {
            const AnalysedFields source;
            AnalysedFields fromBaseline, fromWide;
            baseline.placement(CpuPath::Baseline)
                .read(source.sources(true, withPrediction), fromBaseline.records);
            wide.placement(CpuPath::Avx2).read(source.sources(true, withPrediction), fromWide.records);
            EXPECT_EQ(0, std::memcmp(fromBaseline.block.data(), fromWide.block.data(),
                                     sizeof(float) * fromWide.block.size()))
                << list.name << (withPrediction ? " with the prediction" : "");
        }
    }
}

// The reads between two bins: a placed bin reads its fraction of the way from its source bin to
// the next, the power times its slope; the neighbours one and four bins below the source are
// turned against the spectrum (none below the first bins), and the prediction, advanced at the
// place it is read, by the previous output over the larger power. Without a time measure the records' time is left alone.
TEST(SpectralBinPlacement, ReadsBetweenTheSourceBinAndTheNext)
{
    using C = std::complex<double>;
    PlacementFields fields;
    const std::vector<spectral::Partial> partials = {partialAt(300.0f, 10.25f), partialAt(600.0f, 10.25f)};
    const AnalysedFields source;
    for (CpuPath path : {CpuPath::Baseline, detectedCpuPath()}) {
        AnalysedFields placed;
        std::fill(placed.records.time, placed.records.time + kPlacedBins, -5.0f);
        const SpectralBinPlacement placement = fields.placement(path);
        placement.place(partials.data(), int32_t(partials.size()));
        placement.read(source.sources(false, true), placed.records);
        const SpectralRecords& s = source.records;
        const SpectralRecords& r = placed.records;
        const auto between = [](const float* f, int j) { return f[j] + 0.25 * (f[j + 1] - f[j]); };
        const auto complexAt = [](const float* f, int j) { return C(f[2 * j], f[2 * j + 1]); };
        const auto betweenComplex = [&](const float* f, int j) {
            return complexAt(f, j) + 0.25 * (complexAt(f, j + 1) - complexAt(f, j));
        };
        const auto near = [](C expected, C actual) {
            return std::abs(expected - actual) <= 1e-5 * (1.0 + std::abs(expected));
        };
        for (int k : {0, 1, 3, 4, 5, 299, 300, 450, 2000, 2037}) {
            const int j = k + 10;
            ASSERT_EQ(j, fields.sourceBins[size_t(k)]);
            EXPECT_FLOAT_EQ(0.25f, fields.work[size_t(k)]);
            EXPECT_NEAR(between(s.power, j), r.targetPower[k], 1e-6) << k;
            EXPECT_EQ(-5.0f, r.time[k]) << k;
            const C x = betweenComplex(s.warped, j);
            EXPECT_TRUE(near(x, complexAt(r.x, k))) << k;
            const C below1 = k >= 1 ? x * std::conj(betweenComplex(s.warped, j - 1)) : C();
            const C below4 = k >= 4 ? x * std::conj(betweenComplex(s.warped, j - 4)) : C();
            EXPECT_TRUE(near(below1, complexAt(r.neighbour1, k))) << k;
            EXPECT_TRUE(near(below4, complexAt(r.neighbour4, k))) << k;
            const C v = complexAt(source.previous.data(), k);
            // The prediction's bins are each advanced at their own centre: the next one is turned
            // back a quarter turn before the blend, the blend forward by its fraction of one.
            const C predicted =
                (complexAt(s.predicted, j) +
                 0.25 * (C(0.0, -1.0) * complexAt(s.predicted, j + 1) - complexAt(s.predicted, j))) *
                std::polar(1.0, 0.25 * M_PI / 2.0);
            const C carried =
                x * std::conj(predicted) * v / (std::max(double(r.targetPower[k]), std::norm(v)) + 1e-15);
            EXPECT_TRUE(near(carried, complexAt(r.propagated, k))) << k;
        }
    }
}

}  // namespace
