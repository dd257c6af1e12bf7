// Cost of the filter models: one voice's stereo pair (two mono instances) per sample, and one
// coefficient update.
#include "source/DSP/Filters/FilterModelFactory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kBlock = 64;

// Types 0 (MgL6), 3 (MgL24), 5 (L12), 7 (L24), 12 (B12), 15 (P24), 17 (N24): one per family.
void BM_FilterStereoSample(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    std::unique_ptr<VellFilterBase> left = makeFilterModel(type), right = makeFilterModel(type);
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
        left->process(l.data(), kBlock);
        right->process(r.data(), kBlock);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);  // stereo samples
}
BENCHMARK(BM_FilterStereoSample)->Arg(0)->Arg(3)->Arg(5)->Arg(7)->Arg(12)->Arg(15)->Arg(17);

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
BENCHMARK(BM_FilterCoefficientUpdate)->Arg(3)->Arg(7)->Arg(15);

}  // namespace
