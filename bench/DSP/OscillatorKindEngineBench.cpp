// Each oscillator kind through the process call, as the reference patch plays it: one slot with
// unison 1 or 8, filters and effects off, 8 held notes from C3 on consecutive semitones, "High"
// (two sub-samples), 32-sample blocks at 48 kHz. The sample kinds play a 44.1 kHz tone of three
// harmonics with a seamless loop in its sampler chunk (the multisample kind one region of it on
// middle C); the wavetable row plays the slot's default table. Counters as the engine rows: ns per
// output sample, per note and per unison voice; set each kind's ns/unison-sample against the
// wavetable row's at the same unison.
#include "sdk/vst3/hosting/hostapplication.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/OscState.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/Wavetable/MultiSampleOscState.h"
#include "source/Modules/Wavetable/OscTypes.h"
#include "tests/support/SamplerLoopChunk.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TempHome.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace vst3;

namespace {

constexpr int32_t kKindBlock = 32;
constexpr int32_t kKindNotes = 8;
constexpr int32_t kToneFrames = 13230;
constexpr uint32_t kToneLoopFirst = 4410, kToneLoopLast = 13229;  // 90 whole cycles of 441 Hz

// The test tone with its loop, written once into the bench's home.
std::string loopedTone(const std::string& dir)
{
    std::vector<float> s(kToneFrames);
    for (size_t t = 0; t < s.size(); ++t) {
        const double w = 2.0 * M_PI * 441.0 * double(t) / 44100.0;
        s[t] = float(0.5 * std::sin(w) + 0.25 * std::sin(2.0 * w) + 0.125 * std::sin(3.0 * w));
    }
    const std::string file = dir + "/tone.wav";
    const float* channels[] = {s.data()};
    mus_write(file, 44100, 1, kSampleFloat32LE, kHeaderRiff, channels, int64_t(s.size()), nullptr, nullptr,
              0);
    testsupport::appendSamplerLoop(file, kToneLoopFirst, kToneLoopLast);
    std::ofstream(dir + "/tone.sfz")
        << "<region> sample=tone.wav pitch_keycenter=60 loop_mode=loop_continuous "
           "loop_start="
        << kToneLoopFirst << " loop_end=" << kToneLoopLast << "\n";
    return file;
}

bool loadKind(OscState& slot, int32_t type, const std::string& dir)
{
    slot.setParamNormalized(OscState::kParamEnable, 1.0, 1);
    slot.setParamNormalized(OscState::kParamType,
                            plainToNormalized(double(type), slot.param(OscState::kParamType).spec), 1);
    if (type == kOsc_WT)
        return true;
    const std::string file = loopedTone(dir);
    if (type == kOsc_MultiSample) {
        if (!slot.loadSample(type, dir + "/tone.sfz", false, false, nullptr))
            return false;
        slot.multiSample()->waitForLoading();
        return true;
    }
    return slot.loadSample(type, file, false, false, nullptr, true);
}

// Arguments: the slot's type (OscTypeId), unison.
void BM_EngineOscillatorKind(benchmark::State& state)
{
    const testsupport::TempHome home;
    const auto type = int32_t(state.range(0));
    const auto unison = int32_t(state.range(1));
    auto host = IPtr<hosting::HostApplication>::adopt(new hosting::HostApplication("Bench"));
    auto dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    dsp->initialize(host->unknown());
    ProcessSetup setup{kRealtime, kSample32, kKindBlock, 48000.0};
    dsp->setupProcessing(setup);
    dsp->setParamNormalized(NorvaDSP::kParamPolyCount,
                            plainToNormalized(32.0, dsp->param(NorvaDSP::kParamPolyCount).spec), 1);
    dsp->setParamNormalized(NorvaDSP::kParamOversampling,
                            plainToNormalized(1.0, dsp->param(NorvaDSP::kParamOversampling).spec), 1);
    OscState& slot = dsp->oscillator(0);
    if (!loadKind(slot, type, testsupport::scratchDir("norva_kind_bench_").string())) {
        state.SkipWithError("no sound");
        return;
    }
    slot.setParamNormalized(OscState::kParamUnison, (unison - 1) / 15.0, 1);
    dsp->setActive(true);
    dsp->setProcessing(true);
    IAudioProcessor* processor = dsp.get();
    HostProcessData block({}, {2}, kKindBlock);
    block.beginBlock(kKindBlock);
    for (int32_t i = 0; i < kKindNotes; ++i) {
        Event e;
        std::memset(&e, 0, sizeof e);
        e.type = Event::kNoteOnEvent;
        e.noteOn = {0, static_cast<int16_t>(48 + i), 0.0f, 0.8f, 0, -1};
        block.inputEvents().addEvent(e);
    }
    processor->process(block.data());
    block.inputEvents().clear();
    for (int32_t i = 0; i < 600; ++i) {  // past the attack and the analyses of the first hops
        block.beginBlock(kKindBlock);
        processor->process(block.data());
    }
    for (auto _ : state) {
        block.beginBlock(kKindBlock);
        processor->process(block.data());
        benchmark::DoNotOptimize(block.output(0, 0)[kKindBlock - 1]);
    }
    const double samples = double(state.iterations()) * kKindBlock;
    const auto rate = [samples](double per) {
        return benchmark::Counter(samples * per, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    };
    state.counters["ns/sample"] = rate(1.0);
    state.counters["ns/voice"] = rate(kKindNotes);
    state.counters["ns/unison-sample"] = rate(double(kKindNotes * unison));
    state.counters["voices"] = double(dsp->status().activeVoices);
    static const char* const kNames[] = {"wavetable", "multisample", "sample", "granular", "spectral"};
    state.SetLabel(kNames[type]);
    dsp->setProcessing(false);
    dsp->setActive(false);
    dsp->terminate();
}
BENCHMARK(BM_EngineOscillatorKind)
    ->ArgsProduct({{kOsc_WT, kOsc_Sample, kOsc_MultiSample, kOsc_Spectral, kOsc_Granular}, {1, 8}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
