// What wavetable changes cost against one 128-sample block at 44.1 kHz (2.9 ms): a whole
// 256-frame table change on the message thread (the audio thread waits on the lock meanwhile),
// one captured frame on the audio thread, and a 256-frame capture in its two parts: the audio
// thread's resampling into the staging table and the poll's pyramid builds with the swap.
#include "source/DSP/Realtime/SpinFlag.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = WavetableFrames::kMaxFrames;
constexpr int kN = WavetableFrames::kFrameSize;

std::vector<float> frames(int count, int size)
{
    std::vector<float> v(size_t(count) * size_t(size));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = float(0.8 *
                     std::sin(2.0 * 3.14159265358979 * double(i % size_t(size)) / size * (1 + i / size % 5)));
    return v;
}

void BM_TableChange256Frames(benchmark::State& state)
{
    auto wt = std::make_unique<WTOscState>(0);
    const auto table = frames(kFrames, kN);
    SpinFlag lock;
    for (auto _ : state) {
        ScopedSpinLock held(lock);
        wt->table().replaceFrames(table.data(), kFrames);
    }
}
BENCHMARK(BM_TableChange256Frames)->Unit(benchmark::kMillisecond);

void BM_CaptureOneFrame(benchmark::State& state)
{
    auto wt = std::make_unique<WTOscState>(0);
    wt->table().prepareCapture();
    const int size = int(state.range(0));
    const auto cycle = frames(1, size);
    for (auto _ : state)
        benchmark::DoNotOptimize(wt->writeFrames(false, 0, 1, size, cycle.data()));
}
BENCHMARK(BM_CaptureOneFrame)->Arg(400)->Arg(2048)->Arg(16384)->Unit(benchmark::kMicrosecond);

void BM_Capture256FramesAudioPart(benchmark::State& state)
{
    auto wt = std::make_unique<WTOscState>(0);
    wt->table().prepareCapture();
    const int size = int(state.range(0));
    const auto samples = frames(kFrames, size);
    SpinFlag lock;
    for (auto _ : state) {
        benchmark::DoNotOptimize(wt->writeFrames(true, 0, kFrames, size, samples.data()));
        state.PauseTiming();
        wt->table().applyPendingCapture(lock);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Capture256FramesAudioPart)->Arg(400)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_Capture256FramesPollPart(benchmark::State& state)
{
    auto wt = std::make_unique<WTOscState>(0);
    wt->table().prepareCapture();
    const auto samples = frames(kFrames, 1024);
    SpinFlag lock;
    for (auto _ : state) {
        state.PauseTiming();
        wt->writeFrames(true, 0, kFrames, 1024, samples.data());
        state.ResumeTiming();
        benchmark::DoNotOptimize(wt->table().applyPendingCapture(lock));
    }
}
BENCHMARK(BM_Capture256FramesPollPart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
