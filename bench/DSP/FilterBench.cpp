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

// Types 0 (MgL6), 3 (MgL24), 5 (L12), 7 (L24), 12 (B12), 15 (P24), 17 (N24): one per standard
// family; 21 (LP12, two sections), 32 (LBH24, morph), 39 (CombP), 49 (FlangeL6P), 61 (Phase48P,
// eight stages), 67 (Phase48HL6P), 69 (flanger and phaser), 73 (BEQ12), 76 (RM), 80 (comb bank),
// 82 (Reverb1), 83 (Scream), 86 (FormantONE), 92 (DistComb2LP), 98 (Diffuser).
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
BENCHMARK(BM_FilterStereoSample)
    ->Arg(0)
    ->Arg(3)
    ->Arg(5)
    ->Arg(7)
    ->Arg(12)
    ->Arg(15)
    ->Arg(17)
    ->Arg(21)
    ->Arg(32)
    ->Arg(39)
    ->Arg(49)
    ->Arg(61)
    ->Arg(67)
    ->Arg(69)
    ->Arg(73)
    ->Arg(76)
    ->Arg(80)
    ->Arg(82)
    ->Arg(83)
    ->Arg(86)
    ->Arg(92)
    ->Arg(98);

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
BENCHMARK(BM_FilterCoefficientUpdate)->Arg(3)->Arg(7)->Arg(15)->Arg(21)->Arg(39)->Arg(61)->Arg(86);

}  // namespace
