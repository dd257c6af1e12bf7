// The processor's state: getState and setState of the default sound and of a heavy one (three
// 256-frame wavetables of the user's own, stored in the sound; all 64 modulation slots connected
// with custom curves), and the part of each that holds the process spin flag, against a 64-sample
// block at 48 kHz (1.33 ms). setState's flag time is its whole time less BM_SetStateUnlockedPart
// (or, exactly, the time between NorvaDSP::processMessagesLocked and the return of
// releaseMessageLock, read with perf uprobes).
#include "tests/support/TempHome.h"

#include "sdk/vst3/memorystream.h"
#include "source/Core/State/StateMigration.h"
#include "source/Core/State/VellJson.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/MidiProcessors/ClipPlayer.h"
#include "source/DSP/MidiProcessors/ClipSlotJson.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/SoundDocumentCheck.h"
#include "source/Modules/Wavetable/WTOscState.h"
#include "source/Modules/Wavetable/WarpParamMigration.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

const testsupport::TempHome home;

constexpr int kFrames = 256;
constexpr int kFrameSize = 2048;

void makeHeavy(NorvaDSP& dsp)
{
    std::vector<float> frames(static_cast<size_t>(kFrames * kFrameSize));
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<float>(std::sin(0.001 * static_cast<double>(i * (1 + i % 7))));
    for (int32_t s = 0; s < OscState::kNumMainSlots; ++s) {
        dsp.oscillator(s).setParamNormalized(OscState::kParamEnable, 1.0, 0);
        WTOscState& table = *dsp.oscillator(s).wavetable();
        table.table().replaceFrames(frames.data(), kFrames);
        table.setTableModified(true);
    }
    for (int32_t i = 0; i < ModMatrix::kNumSlots; ++i) {
        ModSlot& slot = dsp.modMatrix().slot(i);
        slot.setSource(1 + i % 20);
        slot.setDestination(&dsp.voiceFilter(i % 2), 1);
        slot.setParamNormalized(ModSlot::kParamAmount, 0.25 + 0.005 * i, 0);
        slot.setParamNormalized(ModSlot::kParamMainCurveData, 1.0, 0);
        LFOCurveData& curve = slot.editCurve(0);
        curve.numPoints = 40;
        for (int32_t p = 0; p <= curve.numPoints; ++p) {
            curve.xVals[p] = p / 40.0;
            curve.yVals[p] = 0.5 + 0.4 * std::sin(p * 0.3 + i);
            curve.curveVals[p] = 0.5;
        }
    }
}

vst3::IPtr<NorvaDSP> makeProcessor(bool heavy)
{
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    if (heavy)
        makeHeavy(*dsp);
    return dsp;
}

std::vector<uint8_t> stateOf(NorvaDSP& dsp)
{
    auto stream = vst3::IPtr<vst3::MemoryStream>::adopt(new vst3::MemoryStream);
    dsp.getState(stream.get());
    return stream->bytes();
}

void BM_GetState(benchmark::State& state)
{
    auto dsp = makeProcessor(state.range(0) != 0);
    size_t bytes = 0;
    for (auto _ : state) {
        auto stream = vst3::IPtr<vst3::MemoryStream>::adopt(new vst3::MemoryStream);
        benchmark::DoNotOptimize(dsp->getState(stream.get()));
        bytes = stream->bytes().size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GetState)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SetState(benchmark::State& state)
{
    auto source = makeProcessor(state.range(0) != 0);
    const std::vector<uint8_t> bytes = stateOf(*source);
    auto dsp = makeProcessor(false);
    for (auto _ : state) {
        auto stream =
            vst3::IPtr<vst3::MemoryStream>::adopt(new vst3::MemoryStream(bytes.data(), bytes.size()));
        benchmark::DoNotOptimize(dsp->setState(stream.get()));
    }
}
BENCHMARK(BM_SetState)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What setState does before it takes the flag: decoding, migration, the document check, the
// clips read, the wavetables built into staging states and the slot curves rendered.
void BM_SetStateUnlockedPart(benchmark::State& state)
{
    auto source = makeProcessor(state.range(0) != 0);
    const std::vector<uint8_t> bytes = stateOf(*source);
    auto dsp = makeProcessor(false);
    for (auto _ : state) {
        nlohmann::json payload;
        VellJson::decompress(payload, bytes.data(), bytes.size());
        migrateStateJson(payload);
        migrateOscillatorWarpParams(payload);
        benchmark::DoNotOptimize(findSoundDocumentError(payload));
        benchmark::DoNotOptimize(SoundClips::read(payload));
        benchmark::DoNotOptimize(dsp->stageTables(payload));
        benchmark::DoNotOptimize(dsp->modMatrix().prerenderCurves(payload));
    }
}
BENCHMARK(BM_SetStateUnlockedPart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What getState does under the flag: the whole sound written into a JSON object without the
// tables' key frames, which are only copied (they become JSON after the flag is released).
void BM_FlagHeldByGetState(benchmark::State& state)
{
    auto dsp = makeProcessor(state.range(0) != 0);
    for (auto _ : state) {
        nlohmann::json payload = nlohmann::json::object();
        std::vector<WTOscState::TableContent> tables;
        for (int32_t s = 0; s < OscState::kNumMainSlots; ++s)
            dsp->oscillator(s).wavetable()->tableContentInJson = false;
        dsp->toJson(payload, false);
        for (int32_t s = 0; s < OscState::kNumMainSlots; ++s) {
            tables.push_back(dsp->oscillator(s).wavetable()->captureTableContent());
            dsp->oscillator(s).wavetable()->tableContentInJson = true;
        }
        benchmark::DoNotOptimize(payload);
        benchmark::DoNotOptimize(tables);
    }
}
BENCHMARK(BM_FlagHeldByGetState)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
