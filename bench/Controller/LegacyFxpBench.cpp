// Reading what the preset database keeps of a first-generation preset (run by the rebuild for each
// new ".fxp"): a record whose parameters fill its first 22 KB and leave the rest zero, and one
// whose every float is set, so the stream is about as large as a record can make it.
#include "source/Controller/Legacy/LegacyFxp.h"
#include "source/Controller/Legacy/LegacyPatch.h"
#include "tests/Controller/Legacy/LegacyFxpImage.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

std::vector<uint8_t> benchImage(size_t filledBytes)
{
    std::mt19937 random(79);
    std::uniform_int_distribution<int> steps(0, 127);
    legacytest::RecordWriter record;
    for (size_t offset = 0; offset + 4 <= filledBytes; offset += 4)
        record.setFloat(offset, static_cast<float>(steps(random)) / 127.0f);
    record.setFloat(18836, 0.17f).setText(18848, "Ann").setText(18896, "A pad of the first generation");
    return legacytest::fxpImage(record.deflated());
}

void BM_LegacyFxpMetadata(benchmark::State& state)
{
    const std::vector<uint8_t> image = benchImage(static_cast<size_t>(state.range(0)));
    std::string author, description, hash;
    std::vector<std::string> tags;
    for (auto _ : state) {
        if (!readLegacyFxpMetadata(image.data(), image.size(), author, description, hash, tags))
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(hash.data());
    }
    state.counters["fileBytes"] = static_cast<double>(image.size());
}
BENCHMARK(BM_LegacyFxpMetadata)->Arg(22 * 1024)->Arg(kLegacyRecordSize)->Unit(benchmark::kMicrosecond);

// A program chunk whose whole record is filled: every parameter, slot, curve and controller byte
// set, of the given chunk version, with a valid rack order and no embedded data.
std::vector<uint8_t> fullChunk(float version)
{
    std::mt19937 random(79);
    std::uniform_int_distribution<int> steps(0, 127);
    legacytest::RecordWriter record = legacytest::patchRecord(version);
    for (size_t offset = 0; offset + 4 <= kLegacyRecordSize; offset += 4)
        record.setFloat(offset, static_cast<float>(steps(random)) / 127.0f);
    for (int32_t k = 0; k < 10; ++k)
        record.setInt32(15328 + 4 * static_cast<size_t>(k), k);
    for (size_t offset : {18792, 18796, 21472, 21828})
        record.setInt32(offset, 0);
    record.setFloat(18836, version).setInt32(33864, 100);
    std::vector<uint8_t> image = legacytest::fxpImage(record.deflated());
    return legacytest::chunkOf(image);
}

// The conversion of one program as preset loading runs it on the editor thread; set against the
// 16 ms of one editor frame.
void BM_ConvertLegacyPatch(benchmark::State& state)
{
    const std::vector<uint8_t> chunk = fullChunk(state.range(0) / 1000.0f);
    for (auto _ : state) {
        nlohmann::json out;
        if (!convertLegacyPatch(LegacyImportContext{}, out, chunk.data(), static_cast<int32_t>(chunk.size()),
                                false, "bench.fxp"))
            state.SkipWithError("not converted");
        benchmark::DoNotOptimize(out);
    }
    state.counters["chunkBytes"] = static_cast<double>(chunk.size());
}
// Chunk versions in thousandths: a record that takes every upgrade step, and a current one.
BENCHMARK(BM_ConvertLegacyPatch)->Arg(100)->Arg(170)->Unit(benchmark::kMicrosecond);

}  // namespace
