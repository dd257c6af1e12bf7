// Id decoding (the processor also runs it on the audio thread) and the value texts and text
// entry that hosts ask for while drawing and automating.
#include "source/Parameters/FilterFreqParameter.h"
#include "source/Parameters/Definitions/ModuleSpecRow.h"
#include "source/Parameters/ParamIds.h"
#include "source/Parameters/ScaledParameter.h"
#include "source/Parameters/TempoSyncParameters.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Callers that give only the two ends get a continuous range (0 steps) whose default is the low
// end of the normalized scale.
ModuleParamSpec range(double lo, double hi, int32_t steps = 0, double defaultNormalized = 0.0)
{
    return rangeRow(defaultNormalized, lo, hi, 0, 1.0, steps);
}

std::vector<ParamID> sampleIds()
{
    std::vector<ParamID> ids;
    // Indices for which a type has no id come back as kNoParamID and are left out, so the list
    // holds at most 7 * 60 = 420 ids. Mixing the types keeps the decoders from seeing one kind of
    // id alone.
    for (const char* type : {"Global", "Oscillator", "LFO", "ModSlot", "VoicePanel", "WTOsc", "SubOsc"})
        for (int32_t index = 0; index < 60; ++index)
            if (const ParamID id = makeParamID(type, 0, index); id != kNoParamID)
                ids.push_back(id);
    return ids;
}

void BM_DecodeParamId(benchmark::State& state)
{
    const std::vector<ParamID> ids = sampleIds();
    size_t i = 0;
    for (auto _ : state) {
        const ParamID id = ids[i];
        // Wrapping by comparison spares the loop a division, which would weigh on a measurement
        // this short. The list must not be empty, as ids[i] is read first.
        i = i + 1 == ids.size() ? 0 : i + 1;
        // Three separate calls on one id, to set against the single decode in
        // BM_DecodeParamIdOnce.
        benchmark::DoNotOptimize(moduleTypeFromParamID(id));
        benchmark::DoNotOptimize(moduleInstanceFromParamID(id));
        benchmark::DoNotOptimize(moduleParamIndexFromID(id));
    }
}
BENCHMARK(BM_DecodeParamId);

// The processor's form: one decode answering type, instance and index together.
void BM_DecodeParamIdOnce(benchmark::State& state)
{
    const std::vector<ParamID> ids = sampleIds();
    size_t i = 0;
    for (auto _ : state) {
        const ParamID id = ids[i];
        i = i + 1 == ids.size() ? 0 : i + 1;
        benchmark::DoNotOptimize(decodeParamID(id));
    }
}
BENCHMARK(BM_DecodeParamIdOnce);

void BM_ScaledValueText(benchmark::State& state)
{
    ScaledParameter param("Amount", 1, range(0, 100));
    param.setPrecision(2);
    param.setDisplayDigits(3);
    vst3::String128 text{};
    double x = 0.0;
    for (auto _ : state) {
        param.toString(x, text);
        // Moving the value by 0.001 each time gives about a thousand different inputs before it
        // starts again, so the bench does not format one number over and over.
        x = x > 1.0 ? 0.0 : x + 0.001;
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ScaledValueText);

void BM_FilterCutoffEntry(benchmark::State& state)
{
    FilterFreqParameter cutoff("Cutoff", 1, range(0, 1), nullptr, nullptr);
    double x = 0.0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cutoff.fromString(u"cutoff 1250,5 Hz", x));
}
BENCHMARK(BM_FilterCutoffEntry);

void BM_SyncedDivisionEntry(benchmark::State& state)
{
    // One step and a normalized default of 1.0 make this a switch that starts switched on. `rate`
    // gets a pointer to it, so it is declared first and destroyed last.
    NorvaParameter sync("Sync", 2, range(0, 1, 1, 1.0));
    LFORateParameter rate("Rate", 1, range(0, 1000), SyncSwitches{&sync, nullptr, nullptr});
    double x = 0.0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rate.fromString(u"1/16 t", x));
}
BENCHMARK(BM_SyncedDivisionEntry);

}  // namespace
