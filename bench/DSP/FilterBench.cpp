// Cost of the filter models: one voice's stereo pair (two mono instances, or both on the two-lane
// kernel) per sample, one coefficient update, and the filter module as 32 voices run it, one voice
// after the other or side by side.
#include "source/DSP/Filters/FilterModelFactory.h"
#include "source/DSP/Filters/VellFilterPZData.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/Filters/VoiceFilterLanes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kBlock = 64;

// Four pole-zero sets with all eight sections in use.
const VellFilterPZData* busyPZSets()
{
    static const auto sets = [] {
        std::array<VellFilterPZData, 4> s;
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < VellFilterPZData::kNumSections; ++i) {
                s[k].types[i] = (i + k) % VellFilterPZData::kNumSectionTypes == VellFilterPZData::kBypass
                                    ? VellFilterPZData::kBell
                                    : (i + k) % VellFilterPZData::kNumSectionTypes;
                s[k].fp[i] = s[k].fz[i] = 0.1f + 0.1f * i + 0.02f * k;
            }
        return s;
    }();
    return sets.data();
}

// Types 0 (MgL6), 3 (MgL24), 5 (L12), 7 (L24), 12 (B12), 15 (P24), 17 (N24): one per standard
// family; 21 (LP12, two sections), 32 (LBH24, morph), 39 (CombP), 49 (FlangeL6P), 61 (Phase48P,
// eight stages), 67 (Phase48HL6P), 69 (flanger and phaser), 73 (BEQ12), 76 (RM), 80 (comb bank),
// 82 (Reverb1), 83 (Scream), 86 (FormantONE), 92 (DistComb2LP), 98 (Diffuser).
// Second argument 1: both channels on the two-lane kernel (where the model has one).
void BM_FilterStereoSample(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    const bool twoLane = state.range(1) != 0;
    std::unique_ptr<VellFilterBase> left = makeFilterModel(type), right = makeFilterModel(type);
    left->attachPZSets(busyPZSets());
    right->attachPZSets(busyPZSets());
    FilterSettings s;
    s.type = type;
    s.cutoff = 0.7;
    s.resonance = 0.5;
    for (auto* m : {left.get(), right.get()}) {
        m->setSampleRate(96000.0f);
        m->setCoefficients(s);
    }
    std::vector<float> sourceL(kBlock), sourceR(kBlock), l(kBlock), r(kBlock);
    std::minstd_rand random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (int i = 0; i < kBlock; ++i) {
        sourceL[i] = noise(random);
        sourceR[i] = noise(random);
    }
    // Fresh input every block: filtering one buffer over and over would decay it into denormals.
    for (auto _ : state) {
        std::copy(sourceL.begin(), sourceL.end(), l.begin());
        std::copy(sourceR.begin(), sourceR.end(), r.begin());
        if (twoLane) {
            left->processPair(*right, l.data(), r.data(), kBlock);
        } else {
            left->process(l.data(), kBlock);
            right->process(r.data(), kBlock);
        }
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);  // stereo samples
}
BENCHMARK(BM_FilterStereoSample)->Apply([](benchmark::internal::Benchmark* b) {
    for (const int type : {0,  3,  5,  7,  12, 15, 17, 21, 32, 39,  49,  61,  67, 69,
                           73, 76, 80, 82, 83, 86, 92, 98, 99, 100, 101, 102, 103})
        for (const int twoLane : {0, 1})
            b->Args({type, twoLane});
});

void BM_FilterCoefficientUpdate(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    std::unique_ptr<VellFilterBase> model = makeFilterModel(type);
    FilterSettings s;
    s.type = type;
    double cutoff = 0.3;
    for (auto _ : state) {
        cutoff = cutoff > 0.9 ? 0.3 : cutoff + 0.001;
        s.cutoff = cutoff;
        model->setCoefficients(s);
        benchmark::ClobberMemory();
    }
}
// One pole-zero coefficient update with X and Y moving every sample.
void BM_PZCoefficientUpdate(benchmark::State& state)
{
    std::unique_ptr<VellFilterBase> model = makeFilterModel(103);
    model->attachPZSets(busyPZSets());
    model->setSampleRate(96000.0f);
    FilterSettings s;
    s.type = 103;
    double x = 0.0;
    for (auto _ : state) {
        x = x > 0.999 ? 0.0 : x + 0.001;
        s.x = x;
        s.y = 1.0 - x;
        model->setCoefficients(s);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PZCoefficientUpdate);

BENCHMARK(BM_FilterCoefficientUpdate)->Arg(3)->Arg(7)->Arg(15)->Arg(21)->Arg(39)->Arg(61)->Arg(86);

// 32 voices x 2 filters of `type` at 96 kHz, each reading its own live values.
struct VoiceFilterSet
{
    static constexpr int kFilters = 64;
    std::vector<std::unique_ptr<VellFilter>> filters;
    std::vector<std::array<double, 13>> live = std::vector<std::array<double, 13>>(kFilters);
    std::vector<float> source = std::vector<float>(kBlock);

    explicit VoiceFilterSet(int type)
    {
        for (int i = 0; i < kFilters; ++i) {
            filters.push_back(std::make_unique<VellFilter>(0, "FXFilter"));
            filters.back()->setSampleRate(96000.0f);
            filters.back()->prepareType(type);
            live[static_cast<size_t>(i)] = {1.0, 1.0, type / 106.0, 0.6, 0.5, 0.0, 0.0,
                                            0.5, 0.5, 0.0,          0.0, 0.0, 0.0};
            filters.back()->valuesData = live[static_cast<size_t>(i)].data();
        }
        std::minstd_rand random(3);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        for (float& v : source)
            v = noise(random);
    }
    // The cutoff modulated every 32 samples.
    void modulate(int64_t sample)
    {
        if ((sample & 31) == 0)
            for (auto& values : live)
                values[3] = 0.5 + 0.1 * static_cast<double>((sample >> 5) & 3);
    }
};

// 32 voices x 2 filters at 96 kHz as the voices call them: one stereo sample per call, the cutoff
// modulated every 32 samples. Items are voice-filter stereo samples: one core's share is
// ns per item x 64 x 96,000 / 1e9.
void BM_VoiceFilters32Voices(benchmark::State& state)
{
    VoiceFilterSet set(static_cast<int>(state.range(0)));
    int64_t sample = 0;
    for (auto _ : state) {
        for (int n = 0; n < kBlock; ++n, ++sample) {
            set.modulate(sample);
            for (auto& filter : set.filters) {
                float l = set.source[static_cast<size_t>(n)], r = -l;
                filter->renderVoice(&l, &r, 1);
                benchmark::DoNotOptimize(l);
                benchmark::DoNotOptimize(r);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlock * VoiceFilterSet::kFilters);
}
BENCHMARK(BM_VoiceFilters32Voices)->Arg(5)->Arg(3);

// The same filters as the engine runs them side by side: per sample each voice's first filter for
// all 32 voices at once, then the second (VoiceFilterLanes). Second argument: 0 the baseline path,
// 1 AVX2 (where the processor has it).
void BM_VoiceFiltersSideBySide32Voices(benchmark::State& state)
{
    VoiceFilterSet set(static_cast<int>(state.range(0)));
    const CpuPath path = state.range(1) != 0 ? detectedCpuPath() : CpuPath::Baseline;
    VoiceFilterLanes lanes(path);
    std::array<std::array<float, 2>, VoiceFilterSet::kFilters> samples{};
    int64_t sample = 0;
    for (auto _ : state) {
        for (int n = 0; n < kBlock; ++n, ++sample) {
            set.modulate(sample);
            for (int half = 0; half < 2; ++half) {
                for (int f = half; f < VoiceFilterSet::kFilters; f += 2) {
                    auto& lr = samples[static_cast<size_t>(f)];
                    lr = {set.source[static_cast<size_t>(n)], -set.source[static_cast<size_t>(n)]};
                    lanes.add(*set.filters[static_cast<size_t>(f)], nullptr, &lr[0], &lr[1], 1);
                }
                lanes.run();
            }
            benchmark::DoNotOptimize(samples);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlock * VoiceFilterSet::kFilters);
}
BENCHMARK(BM_VoiceFiltersSideBySide32Voices)->ArgsProduct({{5, 3}, {0, 1}});

}  // namespace
