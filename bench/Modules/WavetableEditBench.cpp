// The editor's heaviest actions on a full table of 256 frames, as the message thread runs them
// while it holds the processor's lock (the audio thread skips its blocks meanwhile; a block of
// 128 samples at 44.1 kHz lasts 2.9 ms). Each iteration restores the table outside the timing.
#include "source/Modules/Wavetable/WavetableEdits.h"
#include "source/Modules/Wavetable/WavetableFrames.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kFrame = WavetableFrames::kFrameSize;

// 256 distinct frames: a saw whose upper harmonics fade and turn from frame to frame.
const std::vector<float>& fullTable()
{
    static const std::vector<float> frames = [] {
        std::vector<float> out(size_t(256) * kFrame, 0.0f);
        for (int f = 0; f < 256; ++f)
            for (int k = 1; k <= 48; ++k) {
                const double amplitude = 0.5 / k * std::exp(-double(k) * f / 2000.0);
                for (int i = 0; i < kFrame; ++i)
                    out[size_t(f) * kFrame + size_t(i)] +=
                        float(amplitude * std::sin(2.0 * M_PI * k * i / kFrame + 0.01 * f * k));
            }
        return out;
    }();
    return frames;
}

// Arguments: action, grid value, key frames to start from (256 = the full table).
void BM_WavetableEdit(benchmark::State& state)
{
    const auto action = int32_t(state.range(0));
    const auto value = double(state.range(1));
    const int keys = int(state.range(2));
    auto table = std::make_unique<WavetableFrames>();
    std::mt19937 random(1);
    for (auto _ : state) {
        state.PauseTiming();
        table->replaceFrames(fullTable().data(), keys);
        state.ResumeTiming();
        benchmark::DoNotOptimize(applyWavetableEdit(*table, action, value, nullptr, 0, random));
    }
    state.SetLabel("frames after: " + std::to_string(table->frameCount()));
}

}  // namespace

BENCHMARK(BM_WavetableEdit)
    ->ArgNames({"action", "grid", "keys"})
    ->Args({104, 0, 256})  // reverse every frame: copy and pyramids only
    ->Args({400, 0, 256})  // sort by peak bin
    ->Args({401, 0, 256})  // sort by average magnitude
    ->Args({122, 8, 256})  // blur magnitudes over bins
    ->Args({125, 8, 256})  // blur phases over frames
    ->Args({117, 0, 256})  // this frame's magnitudes to all
    ->Args({200, 0, 2})    // crossfade morph of two keys into 256 frames
    ->Args({201, 0, 2})    // spectral morph
    ->Args({201, 0, 16})   // spectral morph of 16 keys
    ->Args({113, 0, 128})  // halves: 128 frames into 256
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
