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

// One entry of the type (0 distortion, 5 compressor, 7 equaliser, 8 filter, 12 utility, 13..15 splitters with
// empty bands); second argument, the compressor's mode: 0 single band, 1 limiter, 2 three bands.
void BM_RackEntry(benchmark::State& state)
{
    FXRack rack(0);
    std::vector<VellModule*> modules;
    rack.setSampleRate(48000.0);
    const auto type = static_cast<int32_t>(state.range(0));
    rack.insertModule(rack.createModule(type, 0, nullptr), type, 0, modules);
    VellFX* module = rack.module(0);
    if (type == kFXFilter)
        module->valuesData[2] = 3.0 / 106.0;  // MgL24, the dearest standard model
    if (type == kFXComp && state.range(1) == 1)
        module->valuesData[3] = 1.0;
    if (type == kFXComp && state.range(1) == 2)
        module->setParamNormalized(7, 1.0, 0);
    runRack(state, rack, false);
}
BENCHMARK(BM_RackEntry)
    ->Args({kFXDistortion, 0})
    ->Args({kFXComp, 0})
    ->Args({kFXComp, 1})
    ->Args({kFXComp, 2})
    ->Args({kFXEQ, 0})
    ->Args({kFXFilter, 0})
    ->Args({kFXUtils, 0})
    ->Args({kFXSplit, 0})
    ->Args({kFXSplit3, 0})
    ->Args({kFXSplitMS, 0});

// One distortion entry: its mode, the filter placement (0 off, 1 pre, 2 post) and the overdrive's
// stage count.
void BM_RackDistortion(benchmark::State& state)
{
    FXRack rack(0);
    std::vector<VellModule*> modules;
    rack.setSampleRate(48000.0);
    rack.insertModule(rack.createModule(kFXDistortion, 0, nullptr), kFXDistortion, 0, modules);
    double* values = rack.module(0)->valuesData;
    values[4] = static_cast<double>(state.range(0)) / 17.0;
    values[7] = static_cast<double>(state.range(1)) / 2.0;
    values[9] = static_cast<double>(state.range(2) - 1) / 15.0;
    runRack(state, rack, false);
}
BENCHMARK(BM_RackDistortion)
    ->Args({0, 0, 1})    // Tube
    ->Args({0, 1, 1})    // Tube, filter before
    ->Args({2, 0, 1})    // HardClip
    ->Args({5, 0, 1})    // Linear Fold
    ->Args({6, 0, 1})    // Sin Fold
    ->Args({7, 0, 1})    // Zero-Square
    ->Args({8, 0, 1})    // Downsample
    ->Args({11, 0, 1})   // X-Shaper
    ->Args({13, 0, 1})   // Sine Shaper
    ->Args({16, 0, 1})   // Overdrive, one stage
    ->Args({16, 0, 16})  // Overdrive, 16 stages
    ->Args({17, 2, 1});  // Soft Sat., filter after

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
