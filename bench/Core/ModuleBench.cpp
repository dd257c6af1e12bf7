/*
 * Times single parameter writes, a module's trip to and from JSON, and the parsing of an enum
 * definition given as text. The module benches each build their own Fixture, which makes a module
 * over a spec table and moves half of its values. The parsing bench needs no module.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "source/Core/State/EnumDefinitions.h"
#include "source/Core/State/VellModule.h"

namespace {

// A module shaped like the processor's global one: 34 parameters, mostly continuous, some
// stepped and two lists.
std::vector<ModuleParamSpec> globalLikeSpecs()
{
    std::vector<ModuleParamSpec> specs(
        34, ModuleParamSpec{0.5, 0.25, 0, 1, 2, 0, kMappingPower, kParamFlagClaimable});
    // The first number is the second one scaled to 0..1: (2 + 24) / 48 = 26 / 48.
    for (int i = 5; i < 10; ++i)
        specs[i] = {26.0 / 48.0, 2, -24, 24, 1, 48, kMappingPower, kParamFlagClaimable};
    specs[25] = {0, 0, 0, 2, 1, 2, kMappingPower, kParamFlagNamedValues, 0, &MidiOutModeNames};
    specs[33] = {0, 0, 0, 4, 1, 4, kMappingPower, kParamFlagNamedValues, 0, &VoicePriorityNames};
    return specs;
}

struct Fixture
{
    // Must stay declared before the module, which takes a pointer into this vector while it is
    // constructed.
    std::vector<ModuleParamSpec> specs = globalLikeSpecs();
    VellModule module{specs.data(), &GlobalParamNames, 34, "Global", 0};
    Fixture()
    {
        for (int i = 0; i < 34; i += 2)
            module.setParamNormalized(i, 0.9, 0);
    }
};

void BM_SetParamNormalized(benchmark::State& state)
{
    Fixture f;
    int i = 0;
    double v = 0.0;
    for (auto _ : state) {
        f.module.setParamNormalized(i, v, 0);
        i = (i + 1) % 34;
        // Steps after the write, so each ramp ends with one value just above 1.0 before it
        // restarts at 0.
        v = v > 1.0 ? 0.0 : v + 0.001;
    }
    benchmark::DoNotOptimize(f.module.valuesData[0]);
}
BENCHMARK(BM_SetParamNormalized);

void BM_ModuleToJson(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) {
        nlohmann::json parent = nlohmann::json::object();
        f.module.toJson(parent, false);
        benchmark::DoNotOptimize(parent);
    }
}
BENCHMARK(BM_ModuleToJson);

void BM_ModuleFromJson(benchmark::State& state)
{
    Fixture f;
    nlohmann::json parent = nlohmann::json::object();
    // Filled once; every pass then reads back values the module already holds.
    f.module.toJson(parent, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.module.fromJson(parent));
}
BENCHMARK(BM_ModuleFromJson);

void BM_ParseDefinition(benchmark::State& state)
{
    std::string text = "kParamP0 = 0";
    for (int i = 1; i < 62; ++i)
        text += ", kParamP" + std::to_string(i);
    // Counted as a C enum, kNumParams is 62 and kNumPrivateParams 58.
    text += ", kNumParams, kNumPrivateParams = kNumParams - 4";
    for (auto _ : state) {
        ReflectiveEnum e(text.c_str());
        benchmark::DoNotOptimize(e.paramCount());
    }
}
BENCHMARK(BM_ParseDefinition);

}  // namespace
