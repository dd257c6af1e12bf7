// Container writing and reading for a preset-sized document, header-only reads, the payload
// digest, and the natural ordering used to sort file lists.

#include "source/Core/Files/TextFunctions.h"
#include "source/Core/State/VellJson.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// About the shape of a full preset: many modules, each with a few dozen named values.
json presetDocument()
{
    // Both levels start as json::object(), so the loops add members by key.
    json document = json::object();
    for (int module = 0; module < 120; ++module) {
        json params = json::object();
        for (int p = 0; p < 30; ++p) {
            // The factor 31 exceeds the 30 values of a module, so no two parameters share a
            // number: module 2, p 5 gives 0.001 * 67 = 0.067, and the largest is 3.718.
            params["kParam" + std::to_string(p)] = 0.001 * (module * 31 + p);
        }
        document["Module" + std::to_string(module)] = {{"plainParams", params}};
    }
    return document;
}

// Each inner list is a pair that starts with a string, so nlohmann builds an object here, not an
// array.
const json kHeader = {{"fileType", "NorvaPreset"}, {"presetName", "Bench"}, {"version", 7.0}};

void BM_Compress(benchmark::State& state)
{
    // Built before the loop, so the time covers compression alone.
    const json document = presetDocument();
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> container = VellJson::compress(document, kHeader);
        bytes = container.size();
        benchmark::DoNotOptimize(container.data());
    }
    state.counters["container_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Compress);

void BM_Decompress(benchmark::State& state)
{
    const std::vector<uint8_t> container = VellJson::compress(presetDocument(), kHeader);
    for (auto _ : state) {
        // A fresh target for each pass; its destruction is timed too.
        json document;
        benchmark::DoNotOptimize(VellJson::decompress(document, container.data(), container.size()));
    }
}
BENCHMARK(BM_Decompress);

void BM_ReadHeader(benchmark::State& state)
{
    const std::vector<uint8_t> container = VellJson::compress(presetDocument(), kHeader);
    for (auto _ : state) {
        json header;
        benchmark::DoNotOptimize(VellJson::readHeader(header, container.data(), container.size()));
    }
}
BENCHMARK(BM_ReadHeader);

void BM_HashPayload(benchmark::State& state)
{
    const std::vector<uint8_t> bytes(static_cast<size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        benchmark::DoNotOptimize(VellJson::hashPayload(bytes.data(), bytes.size()));
    }
    // 64 << 10 is 65536 bytes per pass, reported as bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HashPayload)->Arg(64 << 10);

void BM_NaturalSort(benchmark::State& state)
{
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i) {
        // 7919 and 5000 share no factor, so every number from 0 to 4999 occurs once, in scattered
        // order: i = 1 gives "Pad 2919", i = 2 gives "Pad 838".
        names.push_back((i % 3 ? "Pad " : "lead ") + std::to_string((i * 7919) % 5000) + ".NorvaPreset");
    }
    for (auto _ : state) {
        // Sorting works in place, so each pass needs its own unsorted copy; the copying is timed
        // as well.
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
            // Strictly less than zero, because std::sort requires that equal names compare false.
            return naturalCompareNoCase(a.c_str(), b.c_str()) < 0;
        });
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_NaturalSort);

}  // namespace
