// What wavetable changes cost against one 128-sample block at 44.1 kHz (2.9 ms): a whole
// 256-frame table change on the message thread (the audio thread waits on the lock meanwhile),
// one captured frame on the audio thread, and a 256-frame capture in its parts: the process
// call's recording of a block, the audio thread's resampling into the staging table, and the
// poll's pyramid builds with the swap, of which only the swap holds the lock.
#include "source/DSP/Oscillators/InputCapture.h"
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
BENCHMARK(BM_Capture256FramesAudioPart)->Arg(400)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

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

// The part of the poll's work that holds the lock: the frames copied, the pyramids exchanged.
void BM_Capture256FramesPollPartUnderLock(benchmark::State& state)
{
    auto wt = std::make_unique<WTOscState>(0);
    wt->table().prepareCapture();
    const auto samples = frames(kFrames, 1024);
    for (auto _ : state) {
        state.PauseTiming();
        wt->writeFrames(true, 0, kFrames, 1024, samples.data());
        wt->table().buildPendingCapture();
        state.ResumeTiming();
        wt->table().installPendingCapture();
    }
}
BENCHMARK(BM_Capture256FramesPollPartUnderLock)->Unit(benchmark::kMicrosecond);

// One 128-sample block of the process call's capture step while a whole table records frames of
// `size` samples: recording, with each completed frame resampled to the table's frame size (the
// block that ends the capture hands the table over: BM_Capture256FramesAudioPart at 2,048).
void BM_InputCaptureRecordingBlock(benchmark::State& state)
{
    auto wt = std::make_unique<WTOscState>(0);
    wt->table().prepareCapture();
    InputCapture capture;
    capture.prepare();
    std::vector<float> input(128);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = float(std::sin(double(i) * 0.049));
    int64_t blocks = 0;
    for (auto _ : state) {
        if (blocks++ % 64 == 0) {  // re-armed before 256 frames of 32 samples fill the table
            state.PauseTiming();
            capture.arm(0, true, int32_t(state.range(0)), 0);
            state.ResumeTiming();
        }
        capture.process(input.data(), int32_t(input.size()), wt.get());
    }
}
BENCHMARK(BM_InputCaptureRecordingBlock)->Arg(32)->Arg(400)->Arg(4096)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
