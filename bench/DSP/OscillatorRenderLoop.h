#pragma once
// The timed loop of the oscillator benchmarks: a fixture's oscillator renders output samples, and
// the time is reported per unison-voice sub-sample.
#include <benchmark/benchmark.h>

template <class Fixture>
void renderPerVoiceSample(benchmark::State& state, Fixture& f, int outputSamples, int unison, int factor)
{
    float l[2], r[2];
    for (auto _ : state) {
        for (int i = 0; i < outputSamples; ++i) {
            f.osc->render(f.context, {l, r}, f.sources);
            benchmark::DoNotOptimize(l[0]);
        }
    }
    const double voiceSamples = double(state.iterations()) * outputSamples * unison * factor;
    state.counters["ns_per_voice_sample"] =
        benchmark::Counter(voiceSamples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
