// Filters side by side in lanes render as each filter alone: the ladders' lane kernel against
// each model's own loop, and voice filters run together (VoiceFilterLanes) against each voice's
// own block, on both instruction paths, with cutoffs moving every block.
#include "FilterTestSupport.h"

#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/Filters/VoiceFilterLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<CpuPath> pathsOfThisMachine()
{
    std::vector<CpuPath> paths{CpuPath::Baseline};
    if (detectedCpuPath() == CpuPath::Avx2)
        paths.push_back(CpuPath::Avx2);
    return paths;
}

const char* nameOf(CpuPath path)
{
    return path == CpuPath::Avx2 ? "AVX2" : "baseline";
}

// A reproducible noise sample in -amplitude..amplitude.
float noise(uint32_t& seed, float amplitude)
{
    seed = seed * 1664525u + 1013904223u;
    return amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
}

// The ladder types, each with its own resonance, Var and drive (loud enough to saturate).
struct LadderCase
{
    int type;
    double resonance;
    double var;
    double drive;
    bool clean;
};
constexpr LadderCase kLadders[] = {
    {0, 0.2, 0.0, 0.0, false},   {1, 0.5, 0.4, 0.3, false},   {2, 0.8, 1.0, 0.0, true},
    {3, 0.3, 0.0, 0.6, false},   {3, 1.0, 0.7, 0.2, true},    {99, 0.6, 0.5, 0.4, false},
    {100, 0.9, 1.0, 0.0, false}, {101, 0.4, 0.5, 0.0, false}, {102, 0.7, 0.8, 0.5, false},
    {102, 0.95, 0.3, 1.0, true}, {0, 1.0, 1.0, 1.0, false},
};
constexpr int kLadderCount = static_cast<int>(std::size(kLadders));

FilterSettings settingsOf(const LadderCase& c, double cutoff)
{
    FilterSettings s;
    s.type = c.type;
    s.cutoff = cutoff;
    s.resonance = c.resonance;
    s.var = c.var;
    s.drive = c.drive;
    return s;
}

}  // namespace

// Every ladder type in one run of lanes (11 lanes: full and partial passes of either width), the
// cutoffs moving every block as a modulation moves them, blocks of 1, 2, 3 and 64 samples.
TEST(FilterLanes, LaddersInLanesRenderAsEachLadderAlone)
{
    constexpr double kRate = 96000.0;
    for (const CpuPath path : pathsOfThisMachine()) {
        SCOPED_TRACE(nameOf(path));
        std::vector<std::unique_ptr<VellFilterBase>> lanes, alone;
        for (const LadderCase& c : kLadders)
            for (auto* models : {&lanes, &alone}) {
                models->push_back(makeFilterModel(c.type));
                models->back()->setCleanDrive(c.clean);
                setUp(*models->back(), settingsOf(c, 0.5), kRate);
            }
        const FilterLaneKernel kernel = lanes[0]->laneKernel();
        ASSERT_NE(kernel, nullptr);
        std::vector<VellFilterBase*> models;
        for (auto& m : lanes) {
            ASSERT_EQ(m->laneKernel(), kernel);
            models.push_back(m.get());
        }

        uint32_t seed = 7;
        std::vector<std::vector<float>> in(kLadderCount, std::vector<float>(64)), out = in;
        std::vector<float*> buffers;
        for (auto& b : out)
            buffers.push_back(b.data());
        double worst = 0.0;
        int block = 0;
        for (const int count : {2, 1, 3, 64, 2}) {
            for (int repeat = 0; repeat < 300; ++repeat, ++block) {
                for (int m = 0; m < kLadderCount; ++m) {
                    const double cutoff = 0.55 + 0.35 * std::sin(0.05 * block + m);
                    lanes[static_cast<size_t>(m)]->setCoefficients(settingsOf(kLadders[m], cutoff));
                    alone[static_cast<size_t>(m)]->setCoefficients(settingsOf(kLadders[m], cutoff));
                    for (int i = 0; i < count; ++i)
                        in[static_cast<size_t>(m)][static_cast<size_t>(i)] = noise(seed, 1.5f);
                    out[static_cast<size_t>(m)] = in[static_cast<size_t>(m)];
                }
                kernel(models.data(), buffers.data(), kLadderCount, count, path);
                for (int m = 0; m < kLadderCount; ++m) {
                    std::vector<float>& expected = in[static_cast<size_t>(m)];
                    alone[static_cast<size_t>(m)]->process(expected.data(), count);
                    for (int i = 0; i < count; ++i) {
                        const float got = out[static_cast<size_t>(m)][static_cast<size_t>(i)];
                        ASSERT_TRUE(std::isfinite(got));
                        worst = std::max(
                            worst, std::fabs(static_cast<double>(got) - expected[static_cast<size_t>(i)]));
                    }
                }
            }
        }
        EXPECT_LE(worst, 1.0e-6);
    }
}

// Voice filters of several types run together: the ladders share a pass, the others render alone,
// wet and level mix each voice's output, and a type change cross-fades outside the lanes; every
// voice as its own renderVoice renders it, its cutoff modulated every block.
TEST(FilterLanes, VoiceFiltersSideBySideRenderAsEachVoiceAlone)
{
    constexpr int kVoices = 9;
    constexpr int kTypes[kVoices] = {3, 0, 99, 7, 100, 101, 102, 39, 2};
    constexpr double kRate = 96000.0;
    for (const CpuPath path : pathsOfThisMachine()) {
        SCOPED_TRACE(nameOf(path));
        std::vector<std::unique_ptr<VellFilter>> together, alone;
        std::vector<std::vector<double>> values;
        for (int v = 0; v < kVoices; ++v) {
            for (auto* filters : {&together, &alone}) {
                filters->push_back(std::make_unique<VellFilter>(0, "VoiceFilter"));
                VellFilter& filter = *filters->back();
                filter.setSampleRate(static_cast<float>(kRate));
                for (const int type : {kTypes[v], 3, 12})
                    filter.prepareType(type);
            }
            std::vector<double> p(together.back()->valuesData,
                                  together.back()->valuesData + together.back()->numParams());
            p[VellFilter::kParamType] = kTypes[v] / 106.0;
            p[VellFilter::kParamReso] = 0.1 * v;
            p[VellFilter::kParamDrive] = 0.05 * v;
            p[VellFilter::kParamVar] = 0.1 * (kVoices - v);
            p[VellFilter::kParamStereo] = 0.3 + 0.05 * v;
            p[VellFilter::kParamWet] = v % 3 == 0 ? 0.7 : 1.0;
            p[VellFilter::kParamLevelOut] = 0.4 + 0.02 * v;
            values.push_back(p);
        }
        VoiceFilterLanes lanes(path);
        uint32_t seed = 11;
        double worst = 0.0;
        for (int block = 0; block < 2000; ++block) {
            const int count = block < 1000 ? 2 : 1;
            if (block == 600)  // voice 1 turns into a band-pass: a cross-fade outside the lanes
                values[1][VellFilter::kParamType] = 12 / 106.0;
            float l[kVoices][2], r[kVoices][2], el[kVoices][2], er[kVoices][2];
            for (int v = 0; v < kVoices; ++v) {
                values[static_cast<size_t>(v)][VellFilter::kParamFreq] =
                    0.5 + 0.3 * std::sin(0.01 * block + v);
                for (int i = 0; i < count; ++i) {
                    el[v][i] = l[v][i] = noise(seed, 1.0f);
                    er[v][i] = r[v][i] = noise(seed, 1.0f);
                }
                lanes.add(*together[static_cast<size_t>(v)], values[static_cast<size_t>(v)].data(), l[v],
                          r[v], count);
                alone[static_cast<size_t>(v)]->renderVoice(el[v], er[v], count,
                                                           values[static_cast<size_t>(v)].data());
            }
            lanes.run();
            for (int v = 0; v < kVoices; ++v)
                for (int i = 0; i < count; ++i) {
                    ASSERT_TRUE(std::isfinite(l[v][i]) && std::isfinite(r[v][i]));
                    worst = std::max({worst, std::fabs(static_cast<double>(l[v][i]) - el[v][i]),
                                      std::fabs(static_cast<double>(r[v][i]) - er[v][i])});
                }
        }
        EXPECT_LE(worst, 1.0e-6);
        EXPECT_EQ(together[1]->currentType(), 12);
    }
}
