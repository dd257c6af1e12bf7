// A host's save and restore of both states of a heavy sound, a heavy preset file loaded into both
// sides and four of them made one hybrid, against the controller's 16 ms timer frame.
#include "tests/support/ScratchDir.h"
#include "tests/support/TempHome.h"

#include "sdk/vst3/hosting/connectionproxy.h"
#include "sdk/vst3/hosting/hostapplication.h"
#include "sdk/vst3/memorystream.h"
#include "source/Controller/NorvaController.h"
#include "source/Core/State/FileHeader.h"
#include "source/Core/State/VellJson.h"
#include "source/DSP/Modulation/EnvState.h"
#include "source/DSP/Modulation/LFOState.h"
#include "source/DSP/NorvaDSP.h"
#include "source/Parameters/Definitions/UITemplateParams.h"
#include "source/Parameters/ParamIds.h"

#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <string>
#include <memory>
#include <vector>

using namespace vst3;

namespace {

constexpr double kFrameMs = 16.0;
using Bytes = std::vector<uint8_t>;

// A processor and its controller joined as a host joins them, with a sound that fills every
// part of both states: three full-ish racks, renamed macros, a MIDI map and edited modules.
struct HeavyPair
{
    HeavyPair()
        : host(IPtr<hosting::HostApplication>::adopt(new hosting::HostApplication("Norva Bench Host"))),
          dsp(IPtr<NorvaDSP>::adopt(new NorvaDSP(false))),
          controller(IPtr<NorvaController>::adopt(new NorvaController(false)))
    {
        dsp->initialize(host->unknown());
        controller->initialize(host->unknown());
        link = std::make_unique<hosting::ProxyConnection>(static_cast<IConnectionPoint*>(controller.get()),
                                                          static_cast<IConnectionPoint*>(dsp.get()));
        for (int32_t rack = 0; rack < 3; ++rack)
            for (int32_t fx = 0; fx < 8; ++fx)
                controller->insertFXModule(rack, fx, fx % kFXSplit, false, nullptr);
        for (int32_t i = 0; i < 4; ++i)
            dsp->envelope(i).setParamNormalized(0, 0.1 * (i + 1), 0);
        for (int32_t i = 0; i < 10; ++i)
            dsp->lfo(i).setParamNormalized(0, 0.05 * (i + 1), 0);
        for (int32_t i = 0; i < 8; ++i)
            controller->setMacroName(i, ("Macro Knob " + std::to_string(i)).c_str(), false);
        for (int16_t cc = 0; cc < 32; ++cc)
            controller->learnMidiCC(makeParamID("ModSlot", cc, 0), cc, 0);
        Bytes processor = save(true);
        controller->setComponentState(streamOf(processor).get());
    }
    ~HeavyPair()
    {
        link.reset();
        controller->terminate();
        dsp->terminate();
    }

    static IPtr<MemoryStream> streamOf(const Bytes& bytes)
    {
        return IPtr<MemoryStream>::adopt(new MemoryStream(bytes.data(), bytes.size()));
    }
    Bytes save(bool processor)
    {
        auto stream = IPtr<MemoryStream>::adopt(new MemoryStream);
        if (processor)
            dsp->getState(stream.get());
        else
            controller->getState(stream.get());
        return Bytes(stream->bytes().begin(), stream->bytes().end());
    }

    IPtr<hosting::HostApplication> host;
    IPtr<NorvaDSP> dsp;
    IPtr<NorvaController> controller;
    std::unique_ptr<hosting::ProxyConnection> link;
};

void setFrameCounters(benchmark::State& state, size_t bytes)
{
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetLabel("against a " + std::to_string(static_cast<int>(kFrameMs)) + " ms frame");
}

void BM_HostSaveBothStates(benchmark::State& state)
{
    static const testsupport::TempHome home;
    HeavyPair pair;
    size_t bytes = 0;
    for (auto _ : state) {
        const Bytes processor = pair.save(true);
        const Bytes controller = pair.save(false);
        bytes = processor.size() + controller.size();
        benchmark::DoNotOptimize(bytes);
    }
    setFrameCounters(state, bytes);
}
BENCHMARK(BM_HostSaveBothStates)->Unit(benchmark::kMillisecond);

// The standard order: the processor's state (with `withProcessor`), the controller's copy of
// it, then the controller's own.
void restoreBothStates(benchmark::State& state, bool withProcessor)
{
    static const testsupport::TempHome home;
    HeavyPair source;
    const Bytes processor = source.save(true);
    const Bytes controller = source.save(false);
    HeavyPair target;
    for (auto _ : state) {
        if (withProcessor)
            target.dsp->setState(HeavyPair::streamOf(processor).get());
        target.controller->setComponentState(HeavyPair::streamOf(processor).get());
        target.controller->setState(HeavyPair::streamOf(controller).get());
    }
    setFrameCounters(state, processor.size() + controller.size());
}

void BM_HostRestoreBothStates(benchmark::State& state)
{
    restoreBothStates(state, true);
}
BENCHMARK(BM_HostRestoreBothStates)->Unit(benchmark::kMillisecond);

// The controller's part of that restore alone.
void BM_ControllerRestore(benchmark::State& state)
{
    restoreBothStates(state, false);
}
BENCHMARK(BM_ControllerRestore)->Unit(benchmark::kMillisecond);

// Writes a preset file of the heavy sound; answers its size.
size_t writeHeavyPreset(const std::string& path)
{
    HeavyPair source;
    nlohmann::json body = nullptr;
    {
        auto stream = IPtr<MemoryStream>::adopt(new MemoryStream);
        source.dsp->getState(stream.get());
        VellJson::decompress(body, stream->bytes().data(), stream->bytes().size());
    }
    source.controller->writeControllerJson(body, false);
    body["fileType"] = "NorvaPreset";
    nlohmann::json header;
    writeFileHeader(header, false);
    header["fileType"] = "NorvaPreset";
    const Bytes file = VellJson::compress(body, header);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return file.size();
}

// A preset file of the heavy sound loaded into both sides.
void BM_LoadHeavyPreset(benchmark::State& state)
{
    static const testsupport::TempHome home;
    const std::string path = (testsupport::scratchDir("norva_bench_") / "Heavy.NorvaPreset").string();
    const size_t size = writeHeavyPreset(path);
    HeavyPair target;
    bool loaded = false;
    for (auto _ : state)
        loaded = target.controller->loadPreset(path.c_str(), false, false, false, false);
    setFrameCounters(state, size);
    if (!loaded)
        state.SkipWithError("the preset was refused");
}
BENCHMARK(BM_LoadHeavyPreset)->Unit(benchmark::kMillisecond);

// One sound built from four heavy preset files: four validations and loads into both sides, the
// locks between them and the undo step's snapshot of the sound replaced.
void BM_HybridizeHeavyPresets(benchmark::State& state)
{
    static const testsupport::TempHome home;
    std::array<std::string, 4> paths;
    size_t size = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        paths[i] = (testsupport::scratchDir("norva_bench_") / ("Heavy " + std::to_string(i) + ".NorvaPreset"))
                       .string();
        size += writeHeavyPreset(paths[i]);
    }
    HeavyPair target;
    for (auto _ : state)
        target.controller->hybridizePreset(paths, false);
    setFrameCounters(state, size);
    if (target.controller->getControllerContext().presetDescription->getText() !=
        "OSCS,ENVS+LFOS+MACROS,FX,MISC")
        state.SkipWithError("no hybrid was built");
}
BENCHMARK(BM_HybridizeHeavyPresets)->Unit(benchmark::kMillisecond);

// The heavy sound saved as a preset file: the processor's state, the controller part, the
// container and the replacing write.
void BM_SaveHeavyPreset(benchmark::State& state)
{
    static const testsupport::TempHome home;
    HeavyPair source;
    const std::string path = (testsupport::scratchDir("norva_bench_") / "Saved.NorvaPreset").string();
    for (auto _ : state)
        source.controller->savePresetFile(path.c_str());
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        state.SkipWithError("the preset was not written");
    setFrameCounters(state, file ? static_cast<size_t>(file.tellg()) : 0);
}
BENCHMARK(BM_SaveHeavyPreset)->Unit(benchmark::kMillisecond);

}  // namespace
