// How long structural edits keep the audio thread out: swapping and copying oscillator slots,
// rebuilding the modulation matrix, recomputing the unison table positions of 32 voices × 3 slots
// × 16 unison voices, and a 524,288-sample resample into a table. Each runs under the message
// lock; the "blocks" counter is the time in 64-sample blocks at 48 kHz (1.33 ms) that the audio
// thread leaves silent meanwhile.
#include "tests/support/TempHome.h"

#include "sdk/vst3/hosting/hostapplication.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/Modulation/ModSlot.h"
#include "source/DSP/NorvaDSP.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

const testsupport::TempHome home;

constexpr double kBlockSeconds = 64.0 / 48000.0;

void setPlain(VellModule& module, int32_t index, double plain)
{
    module.setParamNormalized(index, plainToNormalized(plain, module.param(index).spec), 1);
}

// A processor at 48 kHz with 32 voices, 16 unison voices per main slot, 256-frame tables and
// every mod slot aimed at an oscillator slot; with `notes`, all 32 voices play.
struct Engine
{
    explicit Engine(bool notes)
    {
        dsp->initialize(host->unknown());
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 64, 48000.0};
        dsp->setupProcessing(setup);
        setPlain(*dsp, NorvaDSP::kParamPolyCount, 32);
        dsp->setActive(true);
        std::vector<float> frames(size_t(256) * WavetableFrames::kFrameSize, 0.25f);
        for (int32_t slot = 0; slot < OscState::kNumMainSlots; ++slot) {
            OscState& osc = dsp->oscillator(slot);
            setPlain(osc, OscState::kParamUnison, 16);
            osc.wavetable()->takeRenderedTable(frames.data(), 256, "Bench");
        }
        for (int32_t k = 0; k < ModMatrix::kNumSlots; ++k) {
            ModSlot& slot = dsp->modMatrix().slot(k);
            slot.setSource(6 + k % 10);
            slot.setDestination(&dsp->oscillator(k % 3), OscState::kParamVolume);
        }
        dsp->rebuildModMatrix(false, false);
        if (notes)
            for (int16_t v = 0; v < NorvaDSP::kNumVoices; ++v) {
                vst3::Event e;
                std::memset(&e, 0, sizeof e);
                e.type = vst3::Event::kNoteOnEvent;
                e.noteOn = {0, static_cast<int16_t>(40 + v), 0.0f, 0.8f, 0, -1};
                dsp->handleNoteEvent(e);
            }
        dsp->answerPollForMessages();
    }
    ~Engine() { dsp->setActive(false); }

    vst3::IPtr<vst3::hosting::HostApplication> host =
        vst3::IPtr<vst3::hosting::HostApplication>::adopt(new vst3::hosting::HostApplication("Norva Bench"));
    vst3::IPtr<NorvaDSP> dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
};

void countBlocks(benchmark::State& state)
{
    state.counters["blocks"] = benchmark::Counter(
        kBlockSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SwapModules(benchmark::State& state)
{
    Engine engine(true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.dsp->swapModules(0, 1));
        state.PauseTiming();
        engine.dsp->answerPollForMessages();  // empties the report queues the swap filled
        state.ResumeTiming();
    }
    countBlocks(state);
}
BENCHMARK(BM_SwapModules)->Unit(benchmark::kMicrosecond);

void BM_CopyOscillator(benchmark::State& state)
{
    Engine engine(true);
    const bool duplicate = state.range(0) != 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.dsp->copyOscillator(0, 2, duplicate));
        state.PauseTiming();
        engine.dsp->answerPollForMessages();
        state.ResumeTiming();
    }
    countBlocks(state);
}
BENCHMARK(BM_CopyOscillator)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RebuildModMatrix(benchmark::State& state)
{
    Engine engine(true);
    for (auto _ : state)
        engine.dsp->rebuildModMatrix(false, state.range(0) != 0);
    countBlocks(state);
}
BENCHMARK(BM_RebuildModMatrix)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_UpdateUnisonTablePositions(benchmark::State& state)
{
    Engine engine(true);
    for (auto _ : state)
        engine.dsp->updateUnisonTablePositions();
    state.counters["voices"] = static_cast<double>(engine.dsp->activeVoices().size());
    countBlocks(state);
}
BENCHMARK(BM_UpdateUnisonTablePositions)->Unit(benchmark::kMicrosecond);

void BM_Resample(benchmark::State& state)
{
    Engine engine(false);
    const bool stereo = state.range(0) != 0;
    for (auto _ : state) {
        engine.dsp->offlineRender(0, -1, stereo, nullptr);
        state.PauseTiming();
        engine.dsp->answerPollForMessages();
        state.ResumeTiming();
    }
    countBlocks(state);
}
BENCHMARK(BM_Resample)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
