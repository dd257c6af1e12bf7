// The spectral filter of a main slot: a 256-frame table file read and converted (before the
// processor's lock), put in place (under it), written to and read from the sound's JSON (a state
// load holds the process flag for the read), and a curve edit rendered and handed to the voices.
// Compare the locked parts with a 64-sample block at 48 kHz (1.33 ms).
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/Wavetable/WavetableComment.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = SpectralOscState::kMaxFrames;
constexpr int kFrameSize = SpectralOscState::kFrameSize;

// 256 frames of a sine whose level rises from frame to frame, with the table writer's comment.
const std::string& tableFile()
{
    static const std::string path = [] {
        const std::string file =
            (std::filesystem::temp_directory_path() / "norva_spectral_table_bench.wav").string();
        std::vector<float> audio(size_t(kFrames) * kFrameSize);
        for (size_t i = 0; i < audio.size(); ++i)
            audio[i] = float((double(i / kFrameSize) + 1.0) / kFrames *
                             std::sin(2.0 * M_PI * double(i % kFrameSize) / kFrameSize));
        const float* channels[] = {audio.data()};
        const std::string comment = makeWavetableComment(0);
        mus_write(file, 44100, 1, kSampleFloat32LE, 3, channels, int64_t(audio.size()), comment.c_str(),
                  nullptr, 0);
        return file;
    }();
    return path;
}

void BM_SpectralTableRead(benchmark::State& state)
{
    const std::string& path = tableFile();
    const int32_t kind = classifyWavetableFile(path);
    for (auto _ : state) {
        SpectralFilterTable table = SpectralOscState::readFilterTable(path, kind);
        benchmark::DoNotOptimize(table.frames.data());
        if (table.frameCount != kFrames)
            state.SkipWithError("the table did not read whole");
    }
}

void BM_SpectralTableSwapUnderLock(benchmark::State& state)
{
    OscState slot(0, nullptr);
    SpectralOscState& spectral = *slot.spectralState();
    const std::string& path = tableFile();
    // Each put-in-place hands the replaced storage back in the record, so that the next one
    // swaps the other storage in again.
    SpectralFilterTable table = SpectralOscState::readFilterTable(path, classifyWavetableFile(path));
    for (auto _ : state) {
        spectral.applyFilterTable(table);
        benchmark::DoNotOptimize(spectral.frames());
    }
}

nlohmann::json embeddedSlot()
{
    OscState slot(0, nullptr);
    std::vector<double> data(size_t(kFrames) * kFrameSize, 0.5);
    nlohmann::json doc;
    slot.toJson(doc, false);
    doc["Oscillator0"]["SpectralOsc0"]["embeddedFilterTableData"] = data;
    return doc;
}

void BM_SpectralJsonRead256Frames(benchmark::State& state)
{
    const nlohmann::json doc = embeddedSlot();
    OscState slot(0, nullptr);
    for (auto _ : state) {
        const bool ok = slot.fromJson(doc);
        benchmark::DoNotOptimize(ok);
    }
    if (slot.spectralState()->frameCount() != kFrames)
        state.SkipWithError("the table did not load whole");
}

void BM_SpectralJsonWrite256Frames(benchmark::State& state)
{
    OscState slot(0, nullptr);
    slot.fromJson(embeddedSlot());
    if (slot.spectralState()->frameCount() != kFrames)
        state.SkipWithError("the table did not load whole");
    for (auto _ : state) {
        nlohmann::json out;
        slot.toJson(out, false);
        benchmark::DoNotOptimize(out.size());
    }
}

void BM_SpectralCurveEdit(benchmark::State& state)
{
    OscState slot(0, nullptr);
    LFOCurveData curve;
    curve.resetToTriangle(false);
    for (auto _ : state)
        slot.spectralState()->setFilterCurve(curve);
}

}  // namespace

BENCHMARK(BM_SpectralTableRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpectralTableSwapUnderLock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpectralJsonRead256Frames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpectralJsonWrite256Frames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpectralCurveEdit)->Unit(benchmark::kMicrosecond);
