// The voices' per-sample and per-note work: the pitch hand-over with a glide step per voice (32
// voices gliding on all five slots), a note-on on a free voice, a steal and a legato glide, and one
// controller smoothing step with 32 voices × 5 expressions moving; and a 64-sample process block
// that starts a ten-note chord. Against one output sample at 48 kHz (20.8 µs) and a 64-sample
// block (1.33 ms).
#include "sdk/vst3/hosting/hostapplication.h"
#include "tests/support/TempHome.h"

#include "sdk/vst3/hostprocessdata.h"
#include "source/DSP/Modulation/ModMatrix.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Voices/Voice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

namespace {

const testsupport::TempHome home;

vst3::Event noteEvent(uint16_t type, int16_t pitch, int32_t noteId = -1)
{
    vst3::Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    if (type == vst3::Event::kNoteOnEvent)
        e.noteOn = {0, pitch, 0.0f, 0.8f, 0, noteId};
    else
        e.noteOff = {0, pitch, 0.5f, noteId, 0.0f};
    return e;
}

// Every voice glides on all five slots from two octaves below; the glides start again when done.
void startGlides(NorvaDSP& dsp)
{
    for (int32_t v = 0; v < NorvaDSP::kNumVoices; ++v) {
        Voice& voice = dsp.voice(v);
        voice.note.note = 48 + v;
        for (int32_t k = 0; k < Voice::kNumSlots; ++k) {
            voice.glideTarget[static_cast<size_t>(k)] = 48.0 + v - 130.0;
            voice.glide[static_cast<size_t>(k)] = {true, 1.0 / 48000.0, 0.0, 24.0 + v - 130.0};
        }
        voice.glideMask = 0x1f;
        voice.noteCurveGlides = true;
        voice.velocityCurveGlides = true;
        voice.glideStartNote = 24.0 + v;
        voice.glideTargetNote = 48.0 + v;
    }
}

void BM_VoicePitchUpdateWithGlideStep(benchmark::State& state)
{
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    const auto curve = static_cast<int32_t>(state.range(0));
    Voice::CurveTable keys{};
    Voice::CurveTable velocities{};
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = velocities[i] = static_cast<double>(i) / 127.0;
    startGlides(*dsp);
    Voice::PitchUpdate update;
    update.curve = curve;
    double bend = 0.0;
    for (auto _ : state) {
        bend += 1e-6;  // a bend that moves every sample, as a pitch wheel does
        update.bend = bend;
        for (int32_t v = 0; v < NorvaDSP::kNumVoices; ++v) {
            Voice& voice = dsp->voice(v);
            for (int32_t k = 0; k < Voice::kNumSlots; ++k)
                if ((voice.glideMask >> k) & 1u)
                    benchmark::DoNotOptimize(voice.stepGlide(k, keys, velocities, curve));
            voice.updatePitches(update);
        }
        if ((dsp->voice(0).glideMask & 1u) == 0)
            startGlides(*dsp);
    }
    state.SetItemsProcessed(state.iterations() * NorvaDSP::kNumVoices);
    state.SetLabel("items: voices (one output sample each)");
}
BENCHMARK(BM_VoicePitchUpdateWithGlideStep)->Arg(-1)->Arg(17);

// kind 0: a note-on on a free voice; 1: a steal (all 32 voices sound); 2: a mono legato glide
// (a note change: the new key's note-on and the old key's note-off).
void BM_NoteOn(benchmark::State& state)
{
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    const auto kind = state.range(0);
    dsp->setParamNormalized(NorvaDSP::kParamPortamentoTime, 0.3, 0);
    if (kind == 2) {
        dsp->setParamNormalized(NorvaDSP::kParamMonoToggle, 1.0, 0);
        dsp->setParamNormalized(NorvaDSP::kParamLegato, 1.0, 0);
        dsp->handleNoteEvent(noteEvent(vst3::Event::kNoteOnEvent, 60));
    }
    if (kind == 1)
        for (int16_t p = 0; p < NorvaDSP::kNumVoices; ++p)
            dsp->handleNoteEvent(noteEvent(vst3::Event::kNoteOnEvent, static_cast<int16_t>(30 + p)));
    int32_t n = 0;
    for (auto _ : state) {
        const auto pitch = static_cast<int16_t>(30 + n % 64);
        if (kind == 0 && n % NorvaDSP::kNumVoices == 0) {
            state.PauseTiming();
            dsp->resetPlayState();
            state.ResumeTiming();
        }
        dsp->handleNoteEvent(
            noteEvent(vst3::Event::kNoteOnEvent, kind == 2 ? static_cast<int16_t>(62 + n % 2) : pitch));
        if (kind == 2)
            dsp->handleNoteEvent(
                noteEvent(vst3::Event::kNoteOffEvent, static_cast<int16_t>(62 + (n + 1) % 2)));
        ++n;
    }
    state.SetLabel(kind == 0 ? "free voice" : kind == 1 ? "steal" : "legato glide (on + off)");
    // What a start copies into the voice's modulation values (its base and modulated copies).
    state.counters["matrix_bytes_per_voice"] =
        static_cast<double>(dsp->modMatrix().flatCount()) * 2.0 * sizeof(double);
}
BENCHMARK(BM_NoteOn)->Arg(0)->Arg(1)->Arg(2);

void BM_SmoothControllers32x5(benchmark::State& state)
{
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    for (int16_t p = 0; p < NorvaDSP::kNumVoices; ++p)
        dsp->handleNoteEvent(noteEvent(vst3::Event::kNoteOnEvent, static_cast<int16_t>(40 + p), p + 1));
    // Four host note expressions and the poly pressure of every voice glide at once; their
    // targets swap every 256 steps, so the lists stay full.
    const auto retarget = [&](double target) {
        for (int16_t p = 0; p < NorvaDSP::kNumVoices; ++p) {
            for (const uint32_t type : {0u, 1u, 2u, 5u}) {
                vst3::Event x{};
                x.type = vst3::Event::kNoteExpressionValueEvent;
                x.noteExpressionValue.typeId = type;
                x.noteExpressionValue.noteId = p + 1;
                x.noteExpressionValue.value = target;
                dsp->handleNoteExpression(x);
            }
            vst3::Event pressure{};
            pressure.type = vst3::Event::kPolyPressureEvent;
            pressure.flags = 0x4000;
            pressure.polyPressure = {0, static_cast<int16_t>(40 + p), static_cast<float>(target), p + 1};
            dsp->handlePolyPressure(pressure);
        }
    };
    int32_t step = 0;
    double target = 0.8;
    int64_t running = 0;
    for (auto _ : state) {
        if (step % 256 == 0) {
            target = 1.0 - target;
            retarget(target);
        }
        dsp->smoothControllers();
        running += dsp->expressionSmoothingCount();
        ++step;
    }
    state.counters["expression_glides_per_step"] = static_cast<double>(running) / std::max(step, 1);
    state.SetLabel("one step: 32 voices x 5 expressions");
}
BENCHMARK(BM_SmoothControllers32x5);

// One 64-sample block at 48 kHz whose first sample starts ten notes (a chord on free voices);
// "block_share" is its time over the block's 1.33 ms. The played voices are stopped between
// blocks, outside the timing.
void BM_ChordBlock(benchmark::State& state)
{
    constexpr int32_t kBlock = 64;
    constexpr int32_t kChord = 10;
    auto host =
        vst3::IPtr<vst3::hosting::HostApplication>::adopt(new vst3::hosting::HostApplication("Bench"));
    auto dsp = vst3::IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    dsp->initialize(host->unknown());
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, kBlock, 48000.0};
    dsp->setupProcessing(setup);
    dsp->setActive(true);
    dsp->setProcessing(true);
    vst3::HostProcessData block({}, {2}, kBlock);
    int32_t id = 0;
    for (auto _ : state) {
        block.beginBlock(kBlock);
        block.inputEvents().clear();
        block.inputChanges().clearQueue();
        for (int32_t i = 0; i < kChord; ++i) {
            vst3::Event on = noteEvent(vst3::Event::kNoteOnEvent, static_cast<int16_t>(48 + i), ++id);
            block.inputEvents().addEvent(on);
        }
        dsp->process(block.data());
        benchmark::DoNotOptimize(block.output(0, 0)[kBlock - 1]);
        state.PauseTiming();
        dsp->resetPlayState();
        state.ResumeTiming();
    }
    state.counters["block_share"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (kBlock / 48000.0),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["matrix_bytes_per_voice"] =
        static_cast<double>(dsp->modMatrix().flatCount()) * 2.0 * sizeof(double);
    state.SetLabel("ten note-ons + 64 samples");
    dsp->setProcessing(false);
    dsp->setActive(false);
    dsp->terminate();
}
BENCHMARK(BM_ChordBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
