// The player's block on the engine thread: ProcessAdd of 256 stereo frames from a WAV file at
// speed 1 and at 0.91875 (a 44.1 kHz file on a 48 kHz device), against a plain add of the same
// frames. The file repeats.
#include "host/audio/recorder/Recorder.h"
#include "host/audio/recorder/RecorderFileWav.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFrames = 256;
// One second: both halves hold the whole file, so every block plays from memory however fast the
// benchmark runs (the disk thread could not keep up with it otherwise).
constexpr int kFileFrames = 44100;

struct StereoBlock
{
    std::vector<float> left = std::vector<float>(kFrames), right = std::vector<float>(kFrames);
    float* channels[2] = {left.data(), right.data()};
};

// A one-second stereo sine file in the temporary folder, removed when the program ends.
const std::string& benchFile()
{
    struct File
    {
        std::string path = (std::filesystem::temp_directory_path() /
                            ("norva_recorder_bench_" + std::to_string(::getpid()) + ".wav"))
                               .string();
        File()
        {
            std::vector<float> left(kFileFrames), right(kFileFrames);
            for (int i = 0; i < kFileFrames; ++i)
                left[size_t(i)] = right[size_t(i)] = float(0.5 * std::sin(0.05 * i));
            const float* channels[] = {left.data(), right.data()};
            CRecorderFileWav file;
            file.SetFormat(44100, 2, 32, true);
            file.Open(path.c_str(), true);
            int written = 0;
            file.Write(channels, kFileFrames, &written);
        }
        ~File() { std::filesystem::remove(path); }
    };
    static File file;
    return file.path;
}

void BM_PlayerProcessAdd(benchmark::State& state)
{
    const uint32_t deviceRate = uint32_t(state.range(0));
    CRecorder player;
    player.SetFormat(deviceRate, 2, 32, true);
    player.SetAutoRepeat(true);
    if (!player.SetFileName(benchFile()) || !player.Play(1)) {
        state.SkipWithError("the player did not start");
        return;
    }
    StereoBlock block;
    for (auto _ : state) {
        player.ProcessAdd(block.channels, 2, kFrames);
        benchmark::DoNotOptimize(block.left.data());
        benchmark::ClobberMemory();
    }
    state.counters["speed"] = player.GetSpeed();
    state.counters["ns_per_frame"] = benchmark::Counter(
        double(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["block_period_us"] = 1e6 * kFrames / deviceRate;
}
BENCHMARK(BM_PlayerProcessAdd)->Arg(44100)->Arg(48000)->Unit(benchmark::kMicrosecond);

// The same frames added from a buffer with a gain, as a floor.
void BM_PlainCopyAdd(benchmark::State& state)
{
    StereoBlock source;
    StereoBlock block;
    for (int i = 0; i < kFrames; ++i)
        source.left[size_t(i)] = source.right[size_t(i)] = float(std::sin(0.05 * i));
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kFrames; ++i)
                block.channels[c][i] += source.channels[c][i];
        benchmark::DoNotOptimize(block.left.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_frame"] = benchmark::Counter(
        double(state.iterations()) * kFrames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainCopyAdd)->Unit(benchmark::kMicrosecond);

}  // namespace
