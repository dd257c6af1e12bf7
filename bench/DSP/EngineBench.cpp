// The whole process call through IAudioProcessor with sounding voices, at 48 kHz:
// - BM_EngineInitPatch: the init patch, 1 and 8 held notes, 128-sample blocks;
// - BM_EngineHeavy: 32 voices of three wavetable oscillators with 16 unison voices each, "High";
// - BM_EngineReference: one wavetable oscillator with unison 16 or 1, filters and effects off,
//   sustain full, 1, 8 or 32 notes on consecutive semitones from C2 or C4, 32-sample blocks, 2x;
// - BM_EngineReferenceModulated: its unison 1 or 8 x 32 notes from C2 with LFO 1 on the
//   oscillator's fine pitch (a new step every sample) or on its table position (new positions
//   every sample);
// - BM_EngineUnison: the same patch at every unison count 1..16, 1, 8 or 32 notes from C2 (one
//   note shows the fixed cost of a block);
// - BM_EngineHeavyPatch: three oscillators with unison 8, both voice filters the 24 dB ladder, a
//   reverb and a delay, 16 notes from C3, 32-sample blocks; as it is, with the source meters on
//   (an open editor), and with the meters on and both filters sending to FX bus 1 besides;
// - BM_EngineNoteBurst: 32 notes of the reference patch at unison 16 starting in one 32-sample
//   block (the timed call; every voice ends untimed before the next, by a reset or by real
//   releases), per start; and the same starts in a one-sample block, which leaves little beyond
//   the starts themselves.
// Counters: ns per output sample, per voice, per unison voice and sub-sample (one kernel read
// each, to set against BM_KernelReadAvx2), and the share of one core (one sample is 20.8 µs).
#include "sdk/vst3/hosting/hostapplication.h"
#include "tests/DSP/ProcessorTestMessage.h"
#include "tests/support/TempHome.h"

#include "sdk/vst3/hostprocessdata.h"
#include "source/DSP/Effects/FXRack.h"
#include "source/DSP/Effects/FXType.h"
#include "source/DSP/Filters/VellFilter.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/Wavetable/WTOscState.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cstring>

using namespace vst3;

namespace {

const testsupport::TempHome home;

constexpr double kRate = 48000.0;

struct EngineSetup
{
    int32_t block = 128;
    int32_t oscillators = 1;
    int32_t unison = 1;
    int32_t notes = 1;
    int32_t firstNote = 60;
    VellModule* (*modulated)(NorvaDSP&) = nullptr;  // LFO 1's destination module, if any
    int32_t modulatedParam = 0;
    bool filtersAndEffects = false;  // both voice filters the 24 dB ladder, a reverb and a delay
    bool sourceMeters = false;       // the source meters on, as an open editor asks for them
    bool filterSends = false;        // both filters' routing slots send to FX bus 1
};

void setPlain(VellModule& module, int32_t index, double plain)
{
    module.setParamNormalized(index, plainToNormalized(plain, module.param(index).spec), 1);
}

void addFiltersAndEffects(NorvaDSP& dsp)
{
    for (int32_t f = 0; f < 2; ++f) {
        VellFilter& filter = dsp.voiceFilter(f);
        filter.setParamNormalized(VellFilter::kParamEnable, 1.0, 1);
        setPlain(filter, VellFilter::kParamType, 3);  // the ladder's fourth tap: 24 dB per octave
        filter.setParamNormalized(VellFilter::kParamFreq, 0.55 + 0.1 * f, 1);
        filter.setParamNormalized(VellFilter::kParamReso, 0.3, 1);
    }
    for (const int32_t type : {kFXReverb, kFXDelay}) {
        const FXRackMessageRecord record =
            fxRackRecord(FXRackMessageRecord::kInsert, 0, dsp.fxRack(0).entryCount(), type, -1);
        dsp.notify(TestMessage("FXRackMessage").record("FXRackMessage", record).get());
    }
}

struct EngineRig
{
    IPtr<vst3::hosting::HostApplication> host;
    IPtr<NorvaDSP> dsp;
};

EngineRig makeEngine(const EngineSetup& s, bool initPatch)
{
    EngineRig rig;
    rig.host = IPtr<vst3::hosting::HostApplication>::adopt(new vst3::hosting::HostApplication("Bench"));
    rig.dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    auto& host = rig.host;
    auto& dsp = rig.dsp;
    dsp->initialize(host->unknown());
    ProcessSetup setup{kRealtime, kSample32, s.block, kRate};
    dsp->setupProcessing(setup);
    setPlain(*dsp, NorvaDSP::kParamPolyCount, 32);
    setPlain(*dsp, NorvaDSP::kParamOversampling, 1);  // "High": two sub-samples
    if (!initPatch)
        for (int32_t k = 0; k < OscState::kNumMainSlots; ++k) {
            OscState& osc = dsp->oscillator(k);
            osc.setParamNormalized(OscState::kParamEnable, k < s.oscillators ? 1.0 : 0.0, 1);
            osc.setParamNormalized(OscState::kParamUnison, (s.unison - 1) / 15.0, 1);
        }
    if (s.modulated != nullptr) {
        ModSlot& slot = dsp->modMatrix().slot(0);
        slot.setSource(6);  // LFO 1
        slot.setParamNormalized(ModSlot::kParamAmount, 0.7, 1);
        slot.setDestination(s.modulated(*dsp), s.modulatedParam);
    }
    if (s.filtersAndEffects)
        addFiltersAndEffects(*dsp);
    if (s.sourceMeters)
        dsp->notify(TestMessage("MeteringFlags").integer("Value", 2).get());
    if (s.filterSends)
        for (const int32_t k : {5, 6})  // the two filters' routing slots: their bus 1 send level
            dsp->routingSlot(k).setParamNormalized(1, 0.5, 1);
    dsp->setActive(true);
    dsp->setProcessing(true);
    return rig;
}

void addNotes(HostProcessData& block, const EngineSetup& s, bool on = true)
{
    for (int32_t i = 0; i < s.notes; ++i) {
        Event e;
        std::memset(&e, 0, sizeof e);
        if (on) {
            e.type = Event::kNoteOnEvent;
            e.noteOn = {0, static_cast<int16_t>(s.firstNote + i), 0.0f, 0.8f, 0, -1};
        } else {
            e.type = Event::kNoteOffEvent;
            e.noteOff = {0, static_cast<int16_t>(s.firstNote + i), 0.5f, -1, 0.0f};
        }
        block.inputEvents().addEvent(e);
    }
}

void endEngine(EngineRig& rig)
{
    rig.dsp->setProcessing(false);
    rig.dsp->setActive(false);
    rig.dsp->terminate();
}

void runEngine(benchmark::State& state, const EngineSetup& s, bool initPatch)
{
    EngineRig rig = makeEngine(s, initPatch);
    NorvaDSP* dsp = rig.dsp.get();
    IAudioProcessor* processor = dsp;

    HostProcessData block({}, {2}, s.block);
    block.beginBlock(s.block);
    addNotes(block, s);
    processor->process(block.data());
    block.inputEvents().clear();
    for (int32_t i = 0; i < 64; ++i) {  // past the attack
        block.beginBlock(s.block);
        processor->process(block.data());
    }
    for (auto _ : state) {
        block.beginBlock(s.block);
        processor->process(block.data());
        benchmark::DoNotOptimize(block.output(0, 0)[s.block - 1]);
    }
    const double samples = static_cast<double>(state.iterations()) * s.block;
    const auto rate = [samples](double per) {
        return benchmark::Counter(samples * per, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    };
    const int32_t unisonVoices = s.notes * s.oscillators * s.unison;
    state.counters["ns/sample"] = rate(1.0);
    state.counters["ns/voice"] = rate(s.notes);
    state.counters["ns/unison-sample"] = rate(unisonVoices);
    state.counters["ns/unison-subsample"] = rate(2.0 * unisonVoices);
    state.counters["core-share"] =
        benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["voices"] = static_cast<double>(dsp->status().activeVoices);
    endEngine(rig);
}

void BM_EngineInitPatch(benchmark::State& state)
{
    EngineSetup s;
    s.notes = static_cast<int32_t>(state.range(0));
    runEngine(state, s, true);
}
BENCHMARK(BM_EngineInitPatch)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_EngineHeavy(benchmark::State& state)
{
    EngineSetup s;
    s.oscillators = 3;
    s.unison = 16;
    s.notes = 32;
    s.firstNote = 40;
    runEngine(state, s, false);
}
BENCHMARK(BM_EngineHeavy)->Unit(benchmark::kMicrosecond);

// Arguments: unison, notes, first note.
void BM_EngineReference(benchmark::State& state)
{
    EngineSetup s;
    s.block = 32;
    s.unison = static_cast<int32_t>(state.range(0));
    s.notes = static_cast<int32_t>(state.range(1));
    s.firstNote = static_cast<int32_t>(state.range(2));
    runEngine(state, s, false);
}
BENCHMARK(BM_EngineReference)->ArgsProduct({{16, 1}, {1, 8, 32}, {36, 60}})->Unit(benchmark::kMicrosecond);

// Arguments: 0 LFO 1 on "Fine", 1 on the table position; unison.
void BM_EngineReferenceModulated(benchmark::State& state)
{
    EngineSetup s;
    s.block = 32;
    s.unison = static_cast<int32_t>(state.range(1));
    s.notes = 32;
    s.firstNote = 36;
    if (state.range(0) == 0) {
        s.modulated = [](NorvaDSP& dsp) -> VellModule* { return &dsp.oscillator(0); };
        s.modulatedParam = OscState::kParamFine;
    } else {
        s.modulated = [](NorvaDSP& dsp) -> VellModule* { return dsp.oscillator(0).wavetable(); };
        s.modulatedParam = WTOscState::kParamTablePos;
    }
    runEngine(state, s, false);
}
BENCHMARK(BM_EngineReferenceModulated)->ArgsProduct({{0, 1}, {1, 8}})->Unit(benchmark::kMicrosecond);

// Every unison count at 1, 8 and 32 notes from C2.
BENCHMARK(BM_EngineReference)
    ->Name("BM_EngineUnison")
    ->ArgsProduct({benchmark::CreateDenseRange(1, 16, 1), {1, 8, 32}, {36}})
    ->Unit(benchmark::kMicrosecond);

void BM_EngineHeavyPatch(benchmark::State& state)
{
    EngineSetup s;
    s.block = 32;
    s.oscillators = 3;
    s.unison = 8;
    s.notes = 16;
    s.firstNote = 48;
    s.filtersAndEffects = true;
    s.sourceMeters = state.range(0) >= 1;
    s.filterSends = state.range(0) >= 2;
    runEngine(state, s, false);
}
// Arguments: 0 as it is, 1 with the source meters on, 2 with the meters and sends to FX bus 1.
BENCHMARK(BM_EngineHeavyPatch)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// Arguments: the block's length in samples (32: the burst with its block's render; 1: the starts
// with one sample's render, close to the starts alone); 1 to end the voices before each burst by
// real releases (note-offs, rendered until every voice is silent) instead of a reset.
void BM_EngineNoteBurst(benchmark::State& state)
{
    const bool released = state.range(1) != 0;
    EngineSetup s;
    s.block = static_cast<int32_t>(state.range(0));
    s.unison = 16;
    s.notes = 32;
    s.firstNote = 36;
    EngineRig rig = makeEngine(s, false);
    NorvaDSP* dsp = rig.dsp.get();
    IAudioProcessor* processor = dsp;
    HostProcessData block({}, {2}, s.block);
    const auto burst = [&] {
        block.beginBlock(s.block);
        addNotes(block, s);
        processor->process(block.data());
        block.inputEvents().clear();
    };
    for (int32_t i = 0; i < 4; ++i) {  // first touches of the voices' memory
        burst();
        dsp->resetPlayState();
    }
    int32_t started = 0;
    for (auto _ : state) {
        burst();
        benchmark::DoNotOptimize(block.output(0, 0)[s.block - 1]);
        state.PauseTiming();
        started = std::min(started == 0 ? INT32_MAX : started, dsp->status().activeVoices);
        if (released) {
            block.beginBlock(s.block);
            addNotes(block, s, false);
            processor->process(block.data());
            block.inputEvents().clear();
            for (int32_t k = 0; k < 48000 / s.block && dsp->status().activeVoices > 0; ++k) {
                block.beginBlock(s.block);
                processor->process(block.data());
            }
        } else {
            dsp->resetPlayState();
        }
        state.ResumeTiming();
    }
    state.counters["per-start"] = benchmark::Counter(s.notes, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
    state.counters["voices"] = started;  // the fewest voices any burst started
    endEngine(rig);
}
// A fixed count of bursts, so that runs of different lengths time the same work.
BENCHMARK(BM_EngineNoteBurst)
    ->Args({32, 0})
    ->Args({1, 0})
    ->Args({32, 1})
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
