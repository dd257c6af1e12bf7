// The multisample state's costs on the message and state thread for an instrument of 64
// one-second stereo samples (made with sox on first use): how long an SFZ load keeps the caller
// before its samples load in the background; a whole load until the voices get the instrument;
// and the state written and read back with the samples' audio embedded.

#include "source/Modules/Wavetable/MultiSampleOscState.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct NoErrors : LoadErrorQueue
{
    int count = 0;
    void addLoadError(const OscLoadError&) override { ++count; }
};

std::string instrumentOf64Samples()
{
    const auto dir = std::filesystem::temp_directory_path() / "norva_multisample_bench";
    const std::string sfz = (dir / "set.sfz").string();
    if (std::filesystem::exists(sfz))
        return sfz;
    std::filesystem::create_directories(dir);
    std::string text = "<group> ampeg_release=0.5\n";
    for (int i = 0; i < 64; ++i) {
        const std::string name = "s" + std::to_string(i) + ".wav";
        const std::string command = "sox -D -n -r 44100 -c 2 -b 16 '" + (dir / name).string() +
                                    "' synth 1 sine " + std::to_string(100 + 20 * i) + " gain -6 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            return {};
        text += "<region> sample=" + name + " key=" + std::to_string(i) + "\n";
    }
    std::ofstream(sfz) << text;
    return sfz;
}

// The caller's share of an SFZ load: read, parse, write and parse again, submit the tasks.
void BM_LoadSfzReturns(benchmark::State& state)
{
    const std::string sfz = instrumentOf64Samples();
    NoErrors errors;
    MultiSampleOscState ms(0, &errors);
    for (auto _ : state) {
        if (!ms.loadSfz(sfz))
            state.SkipWithError("the SFZ did not load");
        state.PauseTiming();
        ms.waitForLoading();
        ms.releaseRetiredInstruments();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadSfzReturns)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A whole load: until the last task has handed the prepared instrument to the voices.
void BM_LoadSfzUntilPlayed(benchmark::State& state)
{
    const std::string sfz = instrumentOf64Samples();
    NoErrors errors;
    MultiSampleOscState ms(0, &errors);
    for (auto _ : state) {
        ms.loadSfz(sfz);
        ms.waitForLoading();
        if (ms.playedInstrument() != ms.instrument().get() || ms.failedSamples() != 0)
            state.SkipWithError("the samples did not load");
        ms.releaseRetiredInstruments();
    }
}
BENCHMARK(BM_LoadSfzUntilPlayed)->Unit(benchmark::kMillisecond)->UseRealTime();

// The state with 64 embedded samples (5.6 M floats): range(0) 0 writes it, 1 reads it back until
// every sample is restored from the JSON.
void BM_EmbeddedStateJson(benchmark::State& state)
{
    const std::string sfz = instrumentOf64Samples();
    NoErrors errors;
    MultiSampleOscState source(0, &errors);
    source.loadSfz(sfz);
    source.waitForLoading();
    source.setContentFlag(true);
    nlohmann::json stored;
    source.toJson(stored, false);
    MultiSampleOscState target(0, &errors);
    for (auto _ : state) {
        if (state.range(0) == 0) {
            nlohmann::json root;
            source.toJson(root, false);
            benchmark::DoNotOptimize(root);
        } else {
            target.fromJson(stored);
            target.waitForLoading();
            target.releaseRetiredInstruments();
        }
    }
    if (errors.count != 0)
        state.SkipWithError("a sample failed");
}
BENCHMARK(BM_EmbeddedStateJson)
    ->ArgName("read")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
