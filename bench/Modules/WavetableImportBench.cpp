// Imports of a 10-second file at 44.1 kHz (a saw whose pitch wanders by a few per cent) by each
// load type: reading and analysing the file, which runs before the processor's lock is taken, and
// the whole import as a caller that holds the lock throughout would see it.
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"
#include "source/Modules/Wavetable/WavetableImport.h"
#include "source/Modules/Wavetable/WavetableInterpolation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The file is synthesised and written on the first call only. The benches ask for it before their
// loops, which keeps that work out of the timing.
const std::string& tenSecondFile()
{
    static const std::string path = [] {
        const std::string file =
            (std::filesystem::temp_directory_path() / "norva_wt_import_bench.wav").string();
        constexpr int kFrames = 441000;
        std::vector<float> audio(kFrames);
        double phase = 0.0;
        for (int i = 0; i < kFrames; ++i) {
            // The pitch swings 3 % around 110 Hz once every two seconds, between 106.7 and 113.3
            // Hz, so a cycle lasts from about 389 to 413 samples.
            const double hz = 110.0 * (1.0 + 0.03 * std::sin(2.0 * M_PI * 0.5 * i / 44100.0));
            // Phase is summed in cycles from sample to sample, since computing it as hz times time
            // would make the wave jump as the pitch moves. Taking off the floor keeps it in 0 to
            // 1.
            phase += hz / 44100.0;
            phase -= std::floor(phase);
            double saw = 0.0;
            // The 40th harmonic reaches at most about 4.5 kHz, far below half the sample rate, so
            // the saw has no aliases to disturb the analysis.
            for (int k = 1; k <= 40; ++k)
                saw += std::sin(2.0 * M_PI * k * phase) / k;
            // The sum peaks near 1.85, so a factor of 0.4 leaves it at about 0.74, inside full
            // scale.
            audio[size_t(i)] = float(0.4 * saw);
        }
        const float* channels[] = {audio.data()};
        mus_write(file, 44100, 1, kSampleFloat32LE, 3, channels, kFrames, nullptr, nullptr, 0);
        return file;
    }();
    return path;
}

// One set of options serves every load type, so a bench only varies the type. The forced length of
// 400 lies close to the file's mean cycle, 44100 / 110 = 400.9 samples.
WavetableImportOptions options(int64_t type)
{
    WavetableImportOptions o;
    o.loadType = int32_t(type);
    o.subTable = 3;
    o.forcedLength = 400;
    return o;
}

void BM_ImportAnalysis(benchmark::State& state)
{
    const std::string& path = tenSecondFile();
    for (auto _ : state) {
        WavetableImport imported = importWavetableFile(path, kWavetableFileAudio, options(state.range(0)));
        benchmark::DoNotOptimize(imported.frames.data());
    }
    state.SetLabel(loadTypeName(int32_t(state.range(0))));
}
BENCHMARK(BM_ImportAnalysis)->DenseRange(0, kNumLoadTypes - 1)->Unit(benchmark::kMillisecond);

// No lock is taken here: the time shown is how long a caller would hold one around the call, file
// reading included. The state object lives through the loop, so later iterations import over a
// table that is already loaded.
void BM_ImportWholeUnderLock(benchmark::State& state)
{
    const std::string& path = tenSecondFile();
    auto wt = std::make_unique<WTOscState>(0);
    for (auto _ : state) {
        const WavetableImportOptions o = options(state.range(0));
        benchmark::DoNotOptimize(
            wt->importWavetable(path, o.loadType, kWavetableFileAudio, o.subTable, o.forcedLength));
    }
    state.SetLabel(loadTypeName(int32_t(state.range(0))));
}
BENCHMARK(BM_ImportWholeUnderLock)->DenseRange(0, kNumLoadTypes - 1)->Unit(benchmark::kMillisecond);

void BM_ApplyImportUnderLock(benchmark::State& state)
{
    // Reading and analysis happen once, ahead of the loop. What remains in the timing is the step
    // that needs the lock, repeated from the same unchanged import.
    const WavetableImport imported =
        importWavetableFile(tenSecondFile(), kWavetableFileAudio, options(int64_t(kLoadPitchAvg)));
    auto wt = std::make_unique<WTOscState>(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(wt->applyImport(imported, tenSecondFile(), kLoadPitchAvg));
    state.counters["frames"] = imported.frameCount;
}
BENCHMARK(BM_ApplyImportUnderLock)->Unit(benchmark::kMillisecond);

// Filling the 256 frames between 8 key frames by each interpolation mode (after a load, under
// the lock), pyramids included.
void BM_BakeInterpolation(benchmark::State& state)
{
    constexpr int kKeys = 8;
    std::vector<float> keys(size_t(kKeys) * WavetableFrames::kFrameSize);
    // The integer division i / kFrameSize gives the key number, so key 0 holds one sine cycle and
    // key 7 holds eight. Neighbouring keys therefore differ.
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] =
            float(0.5 * std::sin(2.0 * M_PI * double(i % WavetableFrames::kFrameSize) /
                                 WavetableFrames::kFrameSize * double(1 + i / WavetableFrames::kFrameSize)));
    WavetableFrames table;
    for (auto _ : state) {
        state.PauseTiming();
        // Baking fills the table it is given, so the 8 keys are put back before each pass.
        // Otherwise the next pass would start from the frames already filled in.
        table.replaceFrames(keys.data(), kKeys);
        state.ResumeTiming();
        benchmark::DoNotOptimize(bakeInterpolation(table, int32_t(state.range(0))));
    }
}
BENCHMARK(BM_BakeInterpolation)->DenseRange(1, kNumInterpolationModes - 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
