// Sample content speeds: reading the SFZ text of an instrument of 2,000 regions; loading a set of
// 64 one-second stereo WAV or FLAC samples through the load job, on the shared pool (one thread
// per core) against a pool of one thread; and the slice detector per frame. The sample files are
// made with sox on first use.

#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Samples/SampleLoadJob.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string sfzOf2000Regions()
{
    std::string text = "<control> default_path=Samples/\n<global> ampeg_release=0.8\n";
    // 20 groups of 100 regions make the 2,000. Each group covers six keys, the last one 114 to
    // 119, within MIDI's 127.
    for (int group = 0; group < 20; ++group) {
        text += "<group> lokey=" + std::to_string(group * 6) + " hikey=" + std::to_string(group * 6 + 5) +
                " seq_length=4 loop_mode=loop_continuous\n";
        // Velocity ranges are 28 wide and shifted by one per region, up to 99 to 126, so they
        // overlap heavily: velocity 50 falls in regions 23 to 50. The sequence position runs from
        // 1 to 4 to match the group's seq_length.
        for (int region = 0; region < 100; ++region)
            text += "<region> sample=\"Piano " + std::to_string(group) + "_" + std::to_string(region) +
                    ".wav\" lovel=" + std::to_string(region) + " hivel=" + std::to_string(region + 27) +
                    " pitch_keycenter=c" + std::to_string(group % 8) +
                    " seq_position=" + std::to_string(region % 4 + 1) + " volume=-" +
                    std::to_string(region % 7) + ".5 tune=" + std::to_string(region % 11) + "\n";
    }
    return text;
}

void BM_SfzParse2000Regions(benchmark::State& state)
{
    const std::string text = sfzOf2000Regions();
    for (auto _ : state) {
        // A new Sound for each iteration, so no regions carry over from the last parse; its
        // destruction is timed as well.
        libsfz::Sound sound;
        sound.setSfzPath("/lib/Piano/piano.sfz");
        sound.parse(text);
        benchmark::DoNotOptimize(sound.regions().data());
    }
    state.counters["regions/s"] =
        benchmark::Counter(2000.0 * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SfzParse2000Regions)->Unit(benchmark::kMillisecond);

std::filesystem::path sampleSet(const char* extension)
{
    const auto dir = std::filesystem::temp_directory_path() / "norva_sample_bench" / extension;
    // The SFZ is written last, after all 64 samples have been made, so its presence marks a
    // finished set. A run stopped halfway leaves none, and the next one makes the samples again.
    if (std::filesystem::exists(dir / "set.sfz"))
        return dir;
    std::filesystem::create_directories(dir);
    std::string sfz;
    for (int i = 0; i < 64; ++i) {
        const std::string name = "s" + std::to_string(i) + "." + extension;
        const std::string command = "sox -D -n -r 44100 -c 2 -b 16 '" + (dir / name).string() +
                                    "' synth 1 sine " + std::to_string(100 + 20 * i) +
                                    " pinknoise gain -6 2>/dev/null";
        // An empty path tells the caller that the set could not be made.
        if (std::system(command.c_str()) != 0)
            return {};
        sfz += "<region> sample=" + name + " key=" + std::to_string(i) + "\n";
    }
    std::FILE* out = std::fopen((dir / "set.sfz").c_str(), "w");
    if (!out)
        return {};
    std::fputs(sfz.c_str(), out);
    std::fclose(out);
    return dir;
}

// Loads the 64 samples of the set; range(0): 0 WAV, 1 FLAC; range(1): threads (0: the shared pool).
void BM_LoadSampleSet(benchmark::State& state)
{
    const auto dir = sampleSet(state.range(0) == 0 ? "wav" : "flac");
    if (dir.empty()) {
        state.SkipWithError("sox could not make the samples");
        return;
    }
    const std::string sfzPath = (dir / "set.sfz").string();
    std::FILE* in = std::fopen(sfzPath.c_str(), "r");
    // 64 KB is ample for 64 lines of about 32 characters. The resize then cuts the text to what
    // was read, so that no zero bytes reach the parser.
    std::string text(1 << 16, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), in));
    std::fclose(in);
    // Declared before the job, so it is destroyed after it and the job never outlives its pool. It
    // stays null for range(1) = 0, and the job is then given a null pointer.
    std::unique_ptr<TaskThreadPool> ownPool;
    if (state.range(1) > 0)
        ownPool = std::make_unique<TaskThreadPool>((unsigned)state.range(1));
    SampleLoadJob job(ownPool.get());
    for (auto _ : state) {
        // Each iteration parses into a new Sound, so no load starts from one whose samples are
        // already there. The parse is therefore part of the time.
        auto sound = std::make_shared<libsfz::Sound>();
        sound->setSfzPath(sfzPath);
        sound->parse(text);
        job.start(sound);
        job.wait();
        if (job.failedCount() != 0)
            state.SkipWithError("a sample failed to load");
    }
    state.counters["threads"] =
        (double)(ownPool ? ownPool->threadCount() : getSampleThreadPool().threadCount());
    // One iteration loads 64 samples of one second, so 64 seconds of audio: at 32 ms per iteration
    // the counter shows 2000.
    state.counters["x realtime"] =
        benchmark::Counter(64.0 * (double)state.iterations(), benchmark::Counter::kIsRate);
}
// Wall-clock time, because the loading runs on pool threads and the CPU time of the waiting thread
// would miss it.
BENCHMARK(BM_LoadSampleSet)
    ->ArgNames({"flac", "threads"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DetectSliceMarkers(benchmark::State& state)
{
    const int frames = 44100 * 10;
    std::vector<float> left((size_t)frames), right((size_t)frames);
    uint32_t seed = 1;
    for (int i = 0; i < frames; ++i) {
        // Unsigned arithmetic wraps around by definition, so the generator gives the same noise in
        // every run.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^23 lie from 0 to just under 2; less 1 and scaled, the
        // noise stays within ±0.002, far below the clicks.
        const float noise = 0.002f * ((float)(seed >> 8) / 8388608.0f - 1.0f);
        // 441000 frames hold 40 clicks. Each fades by a factor of e every 300 frames, about 7 ms,
        // so it has died away long before the next.
        const int sinceBeat = i % 11025;  // a click every 250 ms
        const float click = 0.7f * std::exp(-(float)sinceBeat / 300.0f) * std::sin(0.05f * (float)sinceBeat);
        left[(size_t)i] = noise + click;
        // The click is inverted and halved on the right, so the channels differ and an average of
        // the two keeps only a quarter of it.
        right[(size_t)i] = noise - 0.5f * click;
    }
    size_t found = 0;
    for (auto _ : state) {
        const std::vector<int32_t> markers =
            detectSliceMarkers(left.data(), right.data(), frames, 44100.0f, 25.0f);
        found = markers.size();
        benchmark::DoNotOptimize(markers.data());
    }
    state.counters["markers"] = (double)found;
    // The inverted rate is seconds per frame, printed with an SI prefix: a pass of 4.41 ms over
    // 441000 frames shows as 10n.
    state.counters["ns/frame"] = benchmark::Counter((double)frames * (double)state.iterations(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                    benchmark::Counter::kIs1000);
}
BENCHMARK(BM_DetectSliceMarkers)->Unit(benchmark::kMillisecond);

}  // namespace
