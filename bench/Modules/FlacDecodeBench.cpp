// FLAC decoding speed: our decoder reading a whole file through the sound-file interface,
// against the reference decoder `flac -d` on the same file (whole-process time, output
// discarded). The files are made with sox and flac on first use.
//
// Counters: MB/s of FLAC input and x realtime (seconds of audio per second of decoding).

#include "source/Modules/AudioFile/SoundFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {
constexpr double kSeconds = 60.0;

struct BenchFile
{
    std::string path;
    double bytes = 0;
};

BenchFile makeFile(int bits, int channels)
{
    auto dir = std::filesystem::temp_directory_path() / "norva_flac_bench";
    std::filesystem::create_directories(dir);
    std::string base = (dir / ("s" + std::to_string(bits) + "_" + std::to_string(channels))).string();
    if (!std::filesystem::exists(base + ".flac")) {
        std::string make = "sox -q -D -n -r 44100 -c " + std::to_string(channels) + " -b " +
                           std::to_string(bits) + " '" + base +
                           ".wav' synth 60 sine 440 pinknoise gain -6 && flac -s -f -5 -o '" + base +
                           ".flac' '" + base + ".wav'";
        if (std::system(make.c_str()) != 0)
            return {};
    }
    return {base + ".flac", (double)std::filesystem::file_size(base + ".flac")};
}

void setCounters(benchmark::State& state, const BenchFile& file)
{
    state.counters["MB/s"] =
        benchmark::Counter(file.bytes / 1e6 * (double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * (double)state.iterations(), benchmark::Counter::kIsRate);
}

void ourDecoder(benchmark::State& state)
{
    BenchFile file = makeFile((int)state.range(0), (int)state.range(1));
    if (file.path.empty()) {
        state.SkipWithError("sox or flac missing");
        return;
    }
    // The caller's channel arrays are made once: the loop times opening (reading the file),
    // decoding and closing.
    SoundFile probe;
    sound_file_open(probe, file.path);
    const int64_t frames = probe.sampleCount / probe.channelCount;
    std::vector<std::vector<float>> channels((size_t)probe.channelCount);
    std::vector<float*> arrays;
    for (auto& c : channels) {
        c.resize((size_t)frames);
        arrays.push_back(c.data());
    }
    sound_file_close(probe);
    for (auto _ : state) {
        SoundFile f;
        sound_file_open(f, file.path);
        benchmark::DoNotOptimize(sound_file_read(f, frames, arrays.data()));
        sound_file_close(f);
    }
    setCounters(state, file);
}

void referenceDecoder(benchmark::State& state)
{
    BenchFile file = makeFile((int)state.range(0), (int)state.range(1));
    std::string command = "flac -s -d -c '" + file.path + "' > /dev/null";
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("flac -d failed");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    setCounters(state, file);
}
}  // namespace

BENCHMARK(ourDecoder)->Args({16, 2})->Args({24, 2})->Args({16, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(referenceDecoder)
    ->Args({16, 2})
    ->Args({24, 2})
    ->Args({16, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
