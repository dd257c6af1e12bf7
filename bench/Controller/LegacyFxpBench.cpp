// Reading what the preset database keeps of a first-generation preset (run by the rebuild for each
// new ".fxp"): a record whose parameters fill its first 22 KB and leave the rest zero, and one
// whose every float is set, so the stream is about as large as a record can make it.
#include "source/Controller/Legacy/LegacyFxp.h"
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

}  // namespace
