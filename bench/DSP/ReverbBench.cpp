// Cost of the reverb per stereo sample, one call per sample as the rack makes it, for each of
// the five engines at 48 kHz (the Vintage and Basin engines through their resamplers) and at
// 44.1 kHz (Basin without them).
#include "source/DSP/Effects/VellReverb.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_ReverbType(benchmark::State& state)
{
    const auto type = static_cast<int32_t>(state.range(0));
    const auto rate = static_cast<double>(state.range(1));
    VellReverb reverb(0);
    // As the rack makes it: the lines' pages taken before the first sample.
    reverb.takeRingPages();
    reverb.setSampleRate(static_cast<float>(rate));
    std::vector<double> params;
    reverb.getNormalizedValues(params);
    params[VellReverb::kParamType] = type / 4.0;
    params[VellReverb::kParamWet] = 0.5;
    FXProcessContext context;
    context.sampleRate = rate;
    int64_t n = 0;
    for (auto _ : state) {
        float l = static_cast<float>(((n * 7919) % 2001) - 1000) * 1e-3f;
        float r = -l;
        reverb.process(&l, &r, 1, params.data(), context);
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReverbType)
    ->ArgNames({"type", "rate"})
    ->Args({VellReverb::kPlate, 48000})
    ->Args({VellReverb::kHall, 48000})
    ->Args({VellReverb::kVintage, 48000})
    ->Args({VellReverb::kAbyss, 48000})
    ->Args({VellReverb::kSpace, 48000})
    ->Args({VellReverb::kSpace, 44100});

}  // namespace
