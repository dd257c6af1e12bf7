// Building a preset pack of 200 presets that refer to 100 MB of table WAVs, and installing it;
// the reference is `zip -6` over the same files.
#include "source/Controller/PresetLibrary/PresetPack.h"
#include "source/Core/Prefs.h"
#include "source/Core/State/VellJson.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "tests/support/TempHome.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPresets = 200;
constexpr int kTables = 100;
// 512 * 1024 frames of 2 bytes are 1,048,576 bytes, so the 100 tables hold about 104.9 MB of
// audio.
constexpr int64_t kTableFrames = 512 * 1024;  // 1 MiB of 16-bit mono audio each

struct PackBenchContent
{
    // Must stay the first member, since the three paths below are initialized from it.
    testsupport::TempHome home;
    fs::path content = home.path() / "content";
    fs::path source = home.path() / "source";
    fs::path pack = home.path() / "Bench.zip";
    // Size on disk of all tables and presets before packing; the benchmarks share it as the base
    // of their throughput.
    uint64_t sourceBytes = 0;

    PackBenchContent()
    {
        for (const char* folder :
             {"Multisamples", "Presets", "Samples", "Skins/Default", "System", "Tables/Bench"})
            fs::create_directories(content / folder);
        Prefs::instance().setStringPref(Prefs::Text::NorvaPresetsPath, content.string() + "/");
        // Tones with a little noise: audio deflates about as recordings do.
        std::mt19937 random(7);
        // The generator's fixed seed gives the same noise in each run, which keeps pack sizes
        // comparable.
        std::normal_distribution<float> noise(0.0f, 0.01f);
        std::vector<float> samples(kTableFrames);
        for (int t = 0; t < kTables; ++t) {
            // The phase step per frame in radians. t = 0 gives 55 Hz, t = 23 gives 1,320 Hz and t
            // = 24 starts again at 55 Hz. The second tone at 3.01 times the pitch is no exact
            // multiple, so single cycles do not simply repeat. The tones peak at 0.6 at most,
            // which leaves the noise ample room below full scale.
            const double step = 2.0 * M_PI * (55.0 * (1 + t % 24)) / 44100.0;
            for (int64_t i = 0; i < kTableFrames; ++i)
                samples[size_t(i)] =
                    float(0.4 * std::sin(step * double(i)) + 0.2 * std::sin(3.01 * step * double(i))) +
                    noise(random);
            // One pointer per channel; the file is mono, so there is a single entry.
            const float* channels[] = {samples.data()};
            const fs::path path = content / "Tables/Bench" / ("Table " + std::to_string(t) + ".wav");
            mus_write(path.string(), 44100, 1, kSampleInt16LE, kHeaderRiff, channels, kTableFrames, nullptr,
                      nullptr, 0);
            sourceBytes += fs::file_size(path);
        }
        fs::create_directories(source);
        for (int p = 0; p < kPresets; ++p) {
            nlohmann::json document;
            for (int n = 0; n < 2; ++n) {
                // Preset 0 takes tables 0 and 3, preset 1 takes 1 and 10. The two never coincide,
                // as 6p + 3 is odd and so no multiple of 100. Over 200 presets each table is named
                // four times, so a pack has shared files to deal with.
                const int table = n == 0 ? p % kTables : (p * 7 + 3) % kTables;
                // The path is relative to the Tables folder: "Bench/Table 3.wav" stands for the
                // file written above as content/Tables/Bench/Table 3.wav.
                document["Oscillator" + std::to_string(n)] = {
                    {"plainParams", {{"kParamEnable", 1.0}, {"kParamLevel", 0.7}}},
                    {"WTOsc" + std::to_string(n),
                     {{"relativePathToWT", "Bench/Table " + std::to_string(table) + ".wav"}}}};
            }
            for (int m = 0; m < 64; ++m)
                document["ModSlot" + std::to_string(m)] = {{"plainParams", {{"kParamAmount", 0.01 * m}}}};
            const std::vector<uint8_t> bytes = VellJson::compress(document, {{"fileType", "NorvaPreset"}});
            const fs::path path = source / ("Preset " + std::to_string(p) + ".NorvaPreset");
            // The unnamed stream closes the file at the end of the statement, so it is complete
            // before anything reads it.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            sourceBytes += bytes.size();
        }
    }
};

PackBenchContent& bench()
{
    // Writing over 100 MB takes time; it happens on the first call, which each benchmark makes
    // ahead of its timed loop.
    static PackBenchContent instance;
    return instance;
}

PresetPack::Info info()
{
    PresetPack::Info packInfo;
    packInfo.name = "Bench";
    packInfo.author = "Bencher";
    return packInfo;
}

void BM_PresetPackBuild(benchmark::State& state)
{
    PackBenchContent& b = bench();
    // Stays false throughout, so that no build is cancelled.
    bool cancel = false;
    for (auto _ : state)
        PresetPack::build(b.source.string(), info(), b.pack.string(), cancel, nullptr);
    // Counted in source bytes and not in pack bytes, so that the rate compares directly with the
    // zip program's.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.sourceBytes));
    state.counters["source MB"] = double(b.sourceBytes) / 1e6;
    state.counters["pack MB"] = double(fs::file_size(b.pack)) / 1e6;
}
BENCHMARK(BM_PresetPackBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same files through the zip program at level 6.
void BM_ZipProgramReference(benchmark::State& state)
{
    PackBenchContent& b = bench();
    const fs::path reference = b.home.path() / "reference.zip";
    // The cd makes the archive hold relative names. The old archive is removed first because zip
    // would otherwise update it, and a later pass would do different work; the removal is part of
    // the time.
    const std::string command = "cd '" + b.home.path().string() +
                                "' && rm -f reference.zip && zip -6 -q -r reference.zip "
                                "source content/Tables/Bench";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("zip failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.sourceBytes));
    // Read after the loop, once zip has written the archive; file_size throws if there is none.
    state.counters["zip MB"] = double(fs::file_size(reference)) / 1e6;
}
BENCHMARK(BM_ZipProgramReference)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PresetPackInstall(benchmark::State& state)
{
    PackBenchContent& b = bench();
    bool cancel = false;
    // The pack is left over from the build benchmark if that ran before; with a filter that
    // selects only this one, it has to be built here, untimed.
    if (!fs::exists(b.pack))
        PresetPack::build(b.source.string(), info(), b.pack.string(), cancel, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        // Takes away what the pass before installed, so that each pass writes the files anew. On
        // the first pass the folders may not exist, which remove_all accepts.
        for (const char* kind : {"Presets/Packs", "Tables/Packs"})
            fs::remove_all(b.content / kind);
        state.ResumeTiming();
        std::string summary;
        PresetPack::install(b.pack.string(), summary);
    }
    // Source bytes again, though the install reads the smaller pack, so that build and install
    // rates share one base.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.sourceBytes));
}
BENCHMARK(BM_PresetPackInstall)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
