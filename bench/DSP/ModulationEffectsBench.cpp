// Cost of the modulation and delay effects per stereo sample at 48 kHz (one sample period is
// 20.8 us), each as the only entry of a rack, and of the band-limited resampler per output sample.
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Resampling/BandlimitedResampler.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// One entry of the type with up to two parameters set: (index, normalised value) pairs in the
// arguments after the type; -1 marks none.
void BM_ModulationEffect(benchmark::State& state)
{
    FXRack rack(0);
    std::mt19937_64 generator(1);
    rack.setRandomGenerator(&generator);
    std::vector<VellModule*> modules;
    rack.setSampleRate(48000.0);
    const auto type = static_cast<int32_t>(state.range(0));
    rack.insertModule(rack.createModule(type, 0, nullptr), type, 0, modules);
    double* values = rack.module(0)->valuesData;
    for (int a = 1; a + 1 < 5; a += 2)
        if (state.range(a) >= 0)
            values[state.range(a)] = static_cast<double>(state.range(a + 1)) / 1000.0;
    FXProcessContext context;
    context.sampleRate = 48000.0;
    int64_t n = 0;
    for (auto _ : state) {
        float l = static_cast<float>(((n * 7919) % 2001) - 1000) * 1e-3f;
        float r = -l;
        rack.process(&l, &r, context, nullptr);
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModulationEffect)
    ->ArgNames({"type", "p", "v", "p2", "v2"})
    ->Args({kFXChorus, -1, 0, -1, 0})
    ->Args({kFXFlanger, -1, 0, -1, 0})
    ->Args({kFXPhaser, 10, 0, -1, 0})      // 1 pair: 2 sections
    ->Args({kFXPhaser, 10, 1000, -1, 0})   // 18 pairs: 36 sections
    ->Args({kFXDelay, 13, 0, -1, 0})       // direct read
    ->Args({kFXDelay, 13, 1000, -1, 0})    // high-quality read
    ->Args({kFXBode, 3, 600, -1, 0})       // shifting, Blur off
    ->Args({kFXBode, 3, 600, 12, 1000})    // shifting, Blur on
    ->Args({kFXHyperD, 4, 1000, 8, 500});  // 7 voices, dimension half wet

// One output sample of the resampler fed one host sample per call: 48 -> 44.1 kHz and
// 44.1 -> 29.761 kHz.
void BM_Resampler(benchmark::State& state)
{
    const double ratio = static_cast<double>(state.range(1)) / static_cast<double>(state.range(0));
    BandlimitedResampler resampler;
    int64_t n = 0, outputs = 0;
    float out = 0.0f;
    for (auto _ : state) {
        const float x = static_cast<float>(((n * 7919) % 2001) - 1000) * 1e-3f;
        int32_t consumed = 0;
        if (resampler.process(ratio, &x, 1, consumed, out))
            ++outputs;
        benchmark::DoNotOptimize(out);
        ++n;
    }
    state.SetItemsProcessed(outputs);
}
BENCHMARK(BM_Resampler)->Args({48000, 44100})->Args({44100, 29761});

}  // namespace
