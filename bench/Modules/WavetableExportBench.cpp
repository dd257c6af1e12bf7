// Exports of a full table of 256 frames as the user-interface thread runs them: the raw ".256"
// file, a whole-table WAV at 16 and 32 bits, and the copy of a live table they start from.
#include "source/Modules/Wavetable/WavetableExport.h"
#include "source/Modules/Wavetable/WavetableFrames.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr int kFrame = WavetableExportSource::kFrameSize;

// The static local builds the table on the first call, and later calls hand back the same object,
// so the benches share one set of samples.
const WavetableExportSource& fullTable()
{
    static const WavetableExportSource table = [] {
        WavetableExportSource out;
        out.frameCount = 256;
        out.samples.resize(size_t(256) * kFrame);
        // Frame f starts 0.02 * f radians into its sine, so frame 255 starts at 5.1, still short
        // of a full turn, and no two frames hold the same samples.
        for (int f = 0; f < 256; ++f)
            for (int i = 0; i < kFrame; ++i)
                out.samples[size_t(f) * kFrame + size_t(i)] =
                    float(0.8 * std::sin(2.0 * M_PI * i / kFrame + 0.02 * f));
        return out;
    }();
    return table;
}

std::string scratchPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

void BM_ExportRaw256(benchmark::State& state)
{
    const std::string path = scratchPath("norva_export_bench");
    for (auto _ : state) {
        std::string written;
        benchmark::DoNotOptimize(writeWavetableRaw256(path, fullTable(), &written));
        // The name handed back in `written` is the one removed, not `path`, which carries no
        // extension. Removing inside the loop makes each iteration create its file anew, and the
        // removal counts in the time.
        std::remove(written.c_str());
    }
}
BENCHMARK(BM_ExportRaw256)->Unit(benchmark::kMillisecond);

void BM_ExportWav(benchmark::State& state)
{
    const bool sixteenBit = state.range(0) == 16;
    const std::string path = scratchPath("norva_export_bench.wav");
    for (auto _ : state)
        benchmark::DoNotOptimize(writeWavetableWav(path, fullTable(), nullptr, sixteenBit));
    // Removed once after the loop, so iterations after the first write over a file that already
    // exists.
    std::remove(path.c_str());
}
BENCHMARK(BM_ExportWav)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_CopyLiveTable(benchmark::State& state)
{
    static WavetableFrames live;
    live.replaceFrames(fullTable().samples.data(), 256);
    int frames = 0;
    for (auto _ : state) {
        // Declared inside the loop, so making the copy and freeing it are both measured.
        const WavetableExportSource copy = WavetableExportSource::copyOf(live);
        frames = copy.frameCount;
        benchmark::DoNotOptimize(copy.samples.data());
    }
    state.counters["frames"] = frames;
}
BENCHMARK(BM_CopyLiveTable)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
