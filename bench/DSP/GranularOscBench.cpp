// The granular oscillator beside the wavetable rows of the same run: nanoseconds per grain
// sub-sample with 8, 32, 128 and 256 grains sounding (16 unison voices, "Max Grains" holding the
// count), plain and warped; a voice at the default settings (8 grains) per output sample; a note
// start with 256 jump-started grains and the editor's record fill after a block, as shares of a
// 64-sample block at 48 kHz (1.33 ms).
#include "tests/DSP/Oscillators/GranularOscFixture.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using G = GranularOscState;
constexpr int kOutputSamples = 256;
constexpr int kFactor = 2;
constexpr double kBlockSeconds = 64.0 / 48000.0;

// The time of `units` units of work per iteration: nanoseconds per item with units = items * 1e-9,
// percent of a block with units = block seconds / 100.
benchmark::Counter timePer(const benchmark::State& state, double units)
{
    return benchmark::Counter(double(state.iterations()) * units,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

int maxGrainsIndex(int grains)
{
    for (int i = 0; i < 12; ++i)
        if (G::maxGrainsForIndex(i) == grains)
            return i;
    return 11;
}

// A fixture playing `grains` grains of a ten-second sine (a warp mode of the sample list, 0 none).
void prepare(GranularOscFixture& f, int grains, int warp)
{
    f.load(GranularOscFixture::sine(441.0, 44100.0, 441000), 44100.0);
    f.setUnison(16);
    f.setGrain(G::kParamDensity, 1.0);
    f.setGrain(G::kParamMaxNumGrains, maxGrainsIndex(grains) / 11.0);
    f.setGrain(G::kParamRandomPitch, 0.3);
    f.set(OscState::kParamStart, 0.1);
    f.setWarp(0, warp, 0.5, 0.3);
    f.start(0.0);
    f.render(64);
}

void BM_GranularOsc(benchmark::State& state)
{
    const int grains = int(state.range(0));
    const int warp = state.range(1) != 0 ? 1 : 0;  // tone filter
    GranularOscFixture f(kFactor);
    prepare(f, grains, warp);
    float l[2], r[2];
    int64_t grainSubSamples = 0;
    for (auto _ : state) {
        for (int i = 0; i < kOutputSamples; ++i) {
            f.osc->render(f.context, {l, r}, f.sources);
            grainSubSamples += int64_t(f.osc->busyGrains()) * kFactor;
            benchmark::DoNotOptimize(l[0]);
        }
    }
    state.counters["ns_per_grain_sample"] = benchmark::Counter(
        double(grainSubSamples) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["grains"] =
        double(grainSubSamples) / double(state.iterations() * kOutputSamples * kFactor);
    state.SetLabel(warp != 0 ? "warped (filter)" : "plain");
}
BENCHMARK(BM_GranularOsc)->ArgsProduct({{8, 32, 128, 256}, {0, 1}});

// One voice at the default settings ("Grains" density 7.5 per length: 8 grains, one unison voice)
// per output sample at render factor 2, as the voice renders it.
void BM_GranularOscDefaultVoice(benchmark::State& state)
{
    GranularOscFixture f(kFactor);
    f.load(GranularOscFixture::sine(441.0, 44100.0, 441000), 44100.0);
    f.start(0.0);
    f.render(64);
    float l[2], r[2];
    for (auto _ : state) {
        for (int i = 0; i < kOutputSamples; ++i) {
            f.osc->render(f.context, {l, r}, f.sources);
            benchmark::DoNotOptimize(l[0]);
        }
    }
    state.counters["ns_per_voice_sample"] = timePer(state, kOutputSamples * 1e-9);
    state.counters["grains"] = f.osc->busyGrains();
}
BENCHMARK(BM_GranularOscDefaultVoice);

// A note start with 256 jump-started grains and the render that launches them.
void BM_GranularNoteStart(benchmark::State& state)
{
    GranularOscFixture f(kFactor);
    prepare(f, 256, 0);
    float l[2], r[2];
    for (auto _ : state) {
        f.osc->startNote(0.3f);
        f.osc->render(f.context, {l, r}, f.sources);
        benchmark::DoNotOptimize(l[0]);
    }
    state.counters["block_share_percent"] = timePer(state, kBlockSeconds / 100.0);
    state.counters["grains"] = f.osc->busyGrains();
}
BENCHMARK(BM_GranularNoteStart);

// The editor's 256 records filled from a voice with 256 grains, once per block.
void BM_GranularDisplayFill(benchmark::State& state)
{
    GranularOscFixture f(kFactor);
    prepare(f, 256, 0);
    GranularOscState& records = *f.module.granularState();
    records.displayOscillator.store(f.osc.get());
    for (auto _ : state) {
        GranularOsc::fillDisplay(records, true);
        benchmark::DoNotOptimize(records.displayRecords.writeSlot()[0].position);
    }
    state.counters["block_share_percent"] = timePer(state, kBlockSeconds / 100.0);
}
BENCHMARK(BM_GranularDisplayFill);

}  // namespace
