// Cost of the modulation matrix per voice and sample: envelope 1 plus every connection of the
// voice, with 0, 8 and 64 used slots whose sources are all LFOs (the per-sample list) or all
// event-driven (static, evaluated only when a source changes). Budget: 32 voices
// within one 48 kHz sample period (20.8 us). Also the change of the evaluation voice at a note start.
#include "tests/DSP/Modulation/ModMatrixRig.h"

#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void matrixVoiceSample(benchmark::State& state, bool perSample)
{
    const auto slots = static_cast<int32_t>(state.range(0));
    auto rig = std::make_unique<ModMatrixRig>();
    for (int32_t s = 0; s < slots; ++s) {
        const int32_t source = perSample ? 6 + s % 10 : 16 + s % 20;
        rig->connect(s, source, s % 2 == 0 ? rig->oscillator : rig->filter, 1 + s % 12, 0.25);
    }
    for (int32_t v = 0; v < ModMatrix::kNumVoices; ++v) {
        rig->voices[static_cast<size_t>(v)].envelopes[0].restart();
        rig->matrix.resetVoiceDestinations(v);
        rig->matrix.evaluateVoiceAtStart(v, rig->transport);
    }
    for (auto _ : state) {
        rig->transport.sampleCounter += 1.0;
        for (int32_t v = 0; v < ModMatrix::kNumVoices; ++v)
            benchmark::DoNotOptimize(rig->matrix.evaluateVoiceSample(v, rig->transport));
    }
    state.SetItemsProcessed(state.iterations() * ModMatrix::kNumVoices);
    state.counters["connections"] = slots;
}

// A static connection re-evaluated because its source changed in every voice.
void matrixDirtyConnection(benchmark::State& state)
{
    auto rig = std::make_unique<ModMatrixRig>();
    for (int32_t s = 0; s < 64; ++s)
        rig->connect(s, 16, s % 2 == 0 ? rig->oscillator : rig->filter, 1 + s % 12, 0.25);
    double value = 0.0;
    for (auto _ : state) {
        value = value > 0.5 ? 0.1 : value + 0.01;
        rig->matrix.setSourceValue(value, 16, -1);
        rig->transport.sampleCounter += 1.0;
        for (int32_t v = 0; v < ModMatrix::kNumVoices; ++v)
            benchmark::DoNotOptimize(rig->matrix.evaluateVoiceSample(v, rig->transport));
    }
    state.SetItemsProcessed(state.iterations() * ModMatrix::kNumVoices * 64);
}

// A new focus voice with 64 used slots, 8 of them on effects: the matrix recomputes for the new
// evaluation voice and a rack of 8 effects rebinds its live values to that voice.
void matrixFocusChange(benchmark::State& state)
{
    auto rig = std::make_unique<ModMatrixRig>();
    FXRack rack(0);
    std::vector<VellModule*> effects;
    for (int32_t k = 0; k < 8; ++k)
        rack.insertModule(rack.createModule(kFXEQ, k, nullptr), kFXEQ, k, effects);
    std::vector<VellModule*> modules = rig->modules;
    modules.insert(modules.end(), effects.begin(), effects.end());
    rig->matrix.rebuild(modules);
    for (int32_t s = 0; s < 64; ++s) {
        VellModule& target = s < 8 ? *rack.module(s) : (s % 2 == 0 ? rig->oscillator : rig->filter);
        rig->connect(s, s % 2 == 0 ? 6 + s % 10 : 16 + s % 20, target, 1 + s % 9, 0.25);
    }
    int32_t voice = 0;
    for (auto _ : state) {
        voice = (voice + 1) % ModMatrix::kNumVoices;
        rig->matrix.setEvaluationVoice(voice);
        rack.bindParameterSet(rig->matrix, voice);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(matrixFocusChange);
BENCHMARK_CAPTURE(matrixVoiceSample, lfoSources, true)->Arg(0)->Arg(8)->Arg(64);
BENCHMARK_CAPTURE(matrixVoiceSample, staticSources, false)->Arg(0)->Arg(8)->Arg(64);
BENCHMARK(matrixDirtyConnection);
