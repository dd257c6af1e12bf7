// Cost of the FX rack per stereo sample at 48 kHz (one sample period is 20.8 us): one entry of
// each effect type of this build, an empty band splitter chain, and a sleeping rack.
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void runRack(benchmark::State& state, FXRack& rack, bool silent)
{
    FXProcessContext context;
    context.sampleRate = 48000.0;
    float meters[64] = {};
    int64_t n = 0;
    for (auto _ : state) {
        float l = silent ? 0.0f : static_cast<float>(((n * 7919) % 2001) - 1000) * 1e-3f;
        float r = -l;
        rack.process(&l, &r, context, meters);
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
}

// One entry of the type (8 filter, 13..15 splitters with empty bands).
void BM_RackEntry(benchmark::State& state)
{
    FXRack rack(0);
    std::vector<VellModule*> modules;
    rack.setSampleRate(48000.0);
    const auto type = static_cast<int32_t>(state.range(0));
    rack.insertModule(rack.createModule(type, 0, nullptr), type, 0, modules);
    if (type == kFXFilter)
        rack.module(0)->valuesData[2] = 3.0 / 106.0;  // MgL24, the dearest standard model
    runRack(state, rack, false);
}
BENCHMARK(BM_RackEntry)->Arg(kFXFilter)->Arg(kFXSplit)->Arg(kFXSplit3)->Arg(kFXSplitMS);

// A rack of eight filters, asleep after silence: the wake test and the meter decay only.
void BM_RackAsleep(benchmark::State& state)
{
    FXRack rack(0);
    std::vector<VellModule*> modules;
    rack.setSampleRate(48000.0);
    for (int32_t i = 0; i < 8; ++i)
        rack.insertModule(rack.createModule(kFXFilter, i, nullptr), kFXFilter, i, modules);
    runRack(state, rack, true);
}
BENCHMARK(BM_RackAsleep);

}  // namespace
