// How long the matrix and module-reset messages keep the audio thread out: each runs its whole
// work under the message lock, so the time of notify bounds the time the lock is held. Compare
// with one 64-sample block at 48 kHz (1.33 ms), which a held lock delays. The oscillator content
// messages do their reading and analysis before they take the lock: for them the whole handler
// and the part under the lock are measured apart.
#include "tests/support/TempHome.h"

#include "sdk/vst3/hostmessage.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/NorvaDSP.h"
#include "source/Modules/Samples/OscSample.h"
#include "source/Modules/Wavetable/WavetableFileKind.h"
#include "source/Modules/Wavetable/WavetableImport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const testsupport::TempHome home;

constexpr double kBlockSeconds = 64.0 / 48000.0;

vst3::IPtr<vst3::HostMessage> makeMessage(const char* id,
                                          const std::function<void(vst3::IAttributeList&)>& fill)
{
    auto message = vst3::IPtr<vst3::HostMessage>::adopt(new vst3::HostMessage);
    message->setMessageID(id);
    fill(*message->getAttributes());
    return message;
}

// A matrix whose slots all hold a connection, so that sorting and moving have work to do.
void fillMatrix(NorvaDSP& dsp)
{
    const auto& destinations = dsp.modMatrix().destinationPairs();
    for (int32_t s = 0; s < ModMatrix::kNumSlots; ++s) {
        auto edit = makeMessage("ModMatrix", [&](vst3::IAttributeList& a) {
            a.setInt("ModSlotID", s);
            a.setInt("SrcID", 1 + (s * 7) % 57);
            a.setInt("DestID", static_cast<int64_t>((s * 13) % destinations.size()));
        });
        dsp.notify(edit.get());
    }
    dsp.answerPollForMessages();
}

// The time of one run as a number of 64-sample blocks at 48 kHz.
void countBlocks(benchmark::State& state)
{
    state.counters["blocks"] = benchmark::Counter(
        kBlockSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void run(benchmark::State& state, vst3::IMessage* message, NorvaDSP& dsp)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(dsp.notify(message));
        state.PauseTiming();
        dsp.answerPollForMessages();  // empties the report queues the handler filled
        state.ResumeTiming();
    }
    countBlocks(state);
}

void BM_ModMatrixSort(benchmark::State& state)
{
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    fillMatrix(*dsp);
    auto sort =
        makeMessage("ModMatrix", [&](vst3::IAttributeList& a) { a.setInt("DoSort", state.range(0)); });
    run(state, sort.get(), *dsp);
}
BENCHMARK(BM_ModMatrixSort)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ModMatrixMove(benchmark::State& state)
{
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    fillMatrix(*dsp);
    auto move = makeMessage("ModMatrix", [](vst3::IAttributeList& a) {
        a.setInt("ModSlotID", 0);
        a.setInt("DoMove", 63);
    });
    run(state, move.get(), *dsp);
}
BENCHMARK(BM_ModMatrixMove)->Unit(benchmark::kMicrosecond);

void BM_InitEveryLFO(benchmark::State& state)
{
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    fillMatrix(*dsp);
    auto init = makeMessage("InitModule", [](vst3::IAttributeList& a) {
        a.setString("ModuleTypeString", u"LFO");
        a.setInt("ModuleID", -1);
    });
    run(state, init.get(), *dsp);
}
BENCHMARK(BM_InitEveryLFO)->Unit(benchmark::kMicrosecond);

// 10 s of a saw gliding 110 -> 880 Hz at 44.1 kHz, written once by sox.
const std::string& gliding()
{
    static const std::string path = [] {
        const std::string file = (home.path() / "glide.wav").string();
        const std::string command =
            "sox -n -r 44100 -b 16 -c 1 '" + file + "' synth 10 saw 110-880 vol 0.5 2>/dev/null";
        return std::system(command.c_str()) == 0 ? file : std::string();
    }();
    return path;
}

vst3::IPtr<vst3::HostMessage> loadTableMessage(int32_t kind, int32_t slot, int64_t loadType)
{
    const std::u16string path(gliding().begin(), gliding().end());
    return makeMessage("LoadTable", [&](vst3::IAttributeList& a) {
        a.setInt("OscType", kind);
        a.setInt("OscID", slot);
        a.setInt("EmbedContent", 0);
        a.setInt("LoadType", loadType);
        a.setString("FilePath", path.c_str());
    });
}

// "LoadTable" of a wavetable, argument the load type: the whole handler (reading and cutting
// the file, then the frames put in place under the lock).
void BM_LoadTableWavetable(benchmark::State& state)
{
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    auto load = loadTableMessage(0, 0, state.range(0));
    run(state, load.get(), *dsp);
}
BENCHMARK(BM_LoadTableWavetable)->Arg(0)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond);

// Times `apply` on a fresh copy of the import: with `prepared` its pyramids are built before (as
// the handlers do; the former ones it receives are freed after, outside the timing), without it
// they are built under the lock.
template <class Apply>
void timeLockedPart(benchmark::State& state, const WavetableImport& imported, bool prepared, Apply apply)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto ready = std::make_unique<WavetableImport>(imported);
        if (prepared)
            WTOscState::prepareFrames(*ready);
        state.ResumeTiming();
        benchmark::DoNotOptimize(apply(*ready));
        state.PauseTiming();
        ready.reset();
        state.ResumeTiming();
    }
    countBlocks(state);
}

// The part of it under the lock: the frames put in place; arguments the load type and whether
// the pyramids were prepared before the lock (1, as the handler does) or are built under it (0).
void BM_LoadTableWavetableLocked(benchmark::State& state)
{
    WavetableImportOptions options;
    options.loadType = int32_t(state.range(0));
    const WavetableImport imported =
        importWavetableFile(gliding(), classifyWavetableFile(gliding()), options);
    WTOscState table(0);
    timeLockedPart(state, imported, state.range(1) != 0, [&](const WavetableImport& ready) {
        return table.applyImport(ready, gliding(), options.loadType);
    });
}
BENCHMARK(BM_LoadTableWavetableLocked)->ArgsProduct({{0, 2, 6}, {0, 1}})->Unit(benchmark::kMillisecond);

// "ConvertOscType" of a sample slot holding the 10 s file to a wavetable (load type 2): the
// whole handler, the slot turned back to the sample type between runs.
void BM_ConvertSampleToWavetable(benchmark::State& state)
{
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    dsp->oscillator(1).setParamPlain(OscState::kParamType, 2.0);
    auto load = loadTableMessage(2, 1, 0);
    dsp->notify(load.get());
    auto convert = makeMessage("ConvertOscType", [](vst3::IAttributeList& a) {
        a.setInt("OscID", 1);
        a.setInt("OscType", 0);
        a.setInt("LoadType", 2);
    });
    for (auto _ : state) {
        benchmark::DoNotOptimize(dsp->notify(convert.get()));
        state.PauseTiming();
        dsp->oscillator(1).setParamPlain(OscState::kParamType, 2.0);
        dsp->answerPollForMessages();
        state.ResumeTiming();
    }
    countBlocks(state);
}
BENCHMARK(BM_ConvertSampleToWavetable)->Unit(benchmark::kMillisecond);

// The part of it under the lock: the sample's frames put in place, the pyramids prepared before
// the lock (argument 1, as the handler does) or built under it (0).
void BM_ConvertSampleToWavetableLocked(benchmark::State& state)
{
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    dsp->oscillator(1).setParamPlain(OscState::kParamType, 2.0);
    auto load = loadTableMessage(2, 1, 0);
    dsp->notify(load.get());
    const OscSample& sample = *dsp->oscillator(1).currentSample();
    WavetableImportOptions options;
    options.loadType = 2;
    const WavetableImport imported = WTOscState::analyseSample(sample, options);
    WTOscState table(1);
    timeLockedPart(state, imported, state.range(0) != 0,
                   [&](const WavetableImport& ready) { return table.applySampleImport(ready, sample, 2); });
}
BENCHMARK(BM_ConvertSampleToWavetableLocked)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// "LFOToNoiseOsc": the whole handler, and under the lock the 10,788 samples handed to the noise.
void BM_LFOToNoiseOsc(benchmark::State& state)
{
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    auto message = makeMessage("LFOToNoiseOsc", [](vst3::IAttributeList& a) {
        a.setInt("OscID", 0);
        a.setInt("LFOID", 0);
        a.setInt("InitParams", 0);
    });
    run(state, message.get(), *dsp);
}
BENCHMARK(BM_LFOToNoiseOsc)->Unit(benchmark::kMicrosecond);

void BM_LFOToNoiseOscLocked(benchmark::State& state)
{
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    std::vector<float> samples(10788, 0.25f);
    const float* channels[] = {samples.data()};
    NoiseOscState& noise = *dsp->oscillator(OscState::kNoiseSlot).noise();
    for (auto _ : state)
        benchmark::DoNotOptimize(noise.setSampleData(1, 10788, channels, 0, 0, 0, "- LFO -", false));
    countBlocks(state);
}
BENCHMARK(BM_LFOToNoiseOscLocked)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
