// The spectral oscillator: its cost per unison-voice sub-sample over whole hops beside the
// wavetable oscillator's rows of the same run (1 and 7 unison voices at render factor 2), its cost
// per hop and voice channel (transients off and on), its note start (1 and 7 unison voices, mono
// and stereo, transients off and on; analysed at the start, and reading the analyses the message
// thread made ahead), the processor's 64-sample block in which 8 voices of a spectral slot start
// together (1 or 7 stereo unison voices each, transients on; without and with the poll between
// blocks) and the blocks that follow it.
#include "tests/DSP/Oscillators/SpectralOscFixture.h"
#include "tests/DSP/Oscillators/WTOscFixture.h"

#include "bench/DSP/OscillatorRenderLoop.h"
#include "sdk/vst3/hosting/hostapplication.h"
#include "sdk/vst3/hostprocessdata.h"
#include "source/DSP/NorvaDSP.h"
#include "source/DSP/Oscillators/SpectralPriming.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFile.h"
#include "tests/support/TempHome.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <immintrin.h>

using namespace vst3;

namespace {

constexpr int kFactor = 2;
constexpr int kHop = 1024;

// The process call's floating-point mode (denormals flushed to zero) for the oscillator rows,
// which call the oscillators directly.
class FlushDenormals
{
public:
    FlushDenormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr(saved_); }
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

private:
    unsigned saved_;
};

std::vector<float> material(double hz, int frames)
{
    return SpectralOscFixture::tone({{hz, 0.3}, {2.0 * hz, 0.2}, {3.0 * hz, 0.1}}, 44100.0, frames);
}

// Loads `frames` of material (two channels when stereo) and starts a note of `unison` voices.
bool startPlaying(benchmark::State& state, SpectralOscFixture& a, int unison, bool transients, bool stereo,
                  int frames)
{
    const std::vector<float> left = material(220.0, frames), right = material(221.0, frames);
    if (!a.load(left, 44100.0, stereo ? &right : nullptr)) {
        state.SkipWithError("no sample");
        return false;
    }
    a.setUnison(unison);
    a.setSpectral(SpectralOscState::kParamTransients, transients ? 1.0 : 0.0);
    a.start(0.0);
    a.render(8);
    return true;
}

// Per unison-voice sub-sample over whole hops; the hop row divides one hop's output (1024 output
// samples) by the voice channels, so it holds the hop and 1024 reads of each.
void BM_SpectralOsc(benchmark::State& state)
{
    const int unison = int(state.range(0));
    const bool transients = state.range(1) != 0;
    const bool stereo = state.range(2) != 0;
    const FlushDenormals flush;
    SpectralOscFixture a(kFactor);
    // Ten seconds of material: the rows never reach its end.
    if (!startPlaying(state, a, unison, transients, stereo, 441000))
        return;
    renderPerVoiceSample(state, a, kHop, unison, kFactor);
    const double hops = double(state.iterations()) * unison * (stereo ? 2 : 1);
    state.counters["ns_per_hop_channel"] =
        benchmark::Counter(hops * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(std::string(transients ? "transients" : "plain") + (stereo ? " stereo" : " mono"));
}
BENCHMARK(BM_SpectralOsc)->ArgsProduct({{1, 7}, {0, 1}, {0, 1}});

// The wavetable oscillator of the same run, plain, at the same factor.
void BM_SpectralReferenceWTOsc(benchmark::State& state)
{
    const int unison = int(state.range(0));
    const FlushDenormals flush;
    WTOscFixture a(kFactor);
    a.setFrames({WTOscFixture::saw(), WTOscFixture::sine(5)});
    a.setUnison(unison);
    a.start(220.0);
    a.render(8);
    renderPerVoiceSample(state, a, 256, unison, kFactor);
}
BENCHMARK(BM_SpectralReferenceWTOsc)->Arg(1)->Arg(7);

// A note start and the render that primes it: one frame per unison voice and channel, five with
// transients; with `ahead`, the frame analyses the message thread made after the first note.
void spectralNoteStart(benchmark::State& state, bool ahead)
{
    const int unison = int(state.range(0));
    const bool stereo = state.range(1) != 0;
    const bool transients = state.range(2) != 0;
    const FlushDenormals flush;
    SpectralOscFixture a(kFactor);
    if (!startPlaying(state, a, unison, transients, stereo, 88200))
        return;
    if (ahead && !a.module.spectralPriming()->prepare(a.module.currentSample(), nullptr)) {
        state.SkipWithError("nothing made ahead");
        return;
    }
    float l[2], r[2];
    for (auto _ : state) {
        a.osc->startNote(0.25f);
        a.osc->render(a.context, {l, r}, a.sources);
        benchmark::DoNotOptimize(l[0]);
    }
    state.SetLabel(std::string(stereo ? "stereo" : "mono") + (transients ? " transients" : ""));
}
void BM_SpectralNoteStart(benchmark::State& state)
{
    spectralNoteStart(state, false);
}
BENCHMARK(BM_SpectralNoteStart)->ArgsProduct({{1, 7}, {0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);
void BM_SpectralNoteStartAhead(benchmark::State& state)
{
    spectralNoteStart(state, true);
}
BENCHMARK(BM_SpectralNoteStartAhead)->ArgsProduct({{1, 7}, {0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

// A processor with a spectral slot of stereo unison voices with transients playing a stereo
// material, and a 64-sample block that starts 8 notes.
struct SpectralStartProcessor
{
    testsupport::TempHome home;
    IPtr<hosting::HostApplication> host =
        IPtr<hosting::HostApplication>::adopt(new hosting::HostApplication("Bench"));
    IPtr<NorvaDSP> dsp = IPtr<NorvaDSP>::adopt(new NorvaDSP(false));
    HostProcessData block{{}, {2}, 64};

    bool open(int unison)
    {
        dsp->initialize(host->unknown());
        ProcessSetup setup{kRealtime, kSample32, 64, 48000.0};
        dsp->setupProcessing(setup);
        const std::string file = testsupport::scratchDir("norva_spectral_bench_").string() + "/s.wav";
        const std::vector<float> left = material(220.0, 88200), right = material(221.0, 88200);
        const float* channels[] = {left.data(), right.data()};
        mus_write(file, 44100, 2, kSampleFloat32LE, kHeaderRiff, channels, int64_t(left.size()), nullptr,
                  nullptr, 0);
        OscState& slot = dsp->oscillator(0);
        slot.setParamNormalized(OscState::kParamType,
                                plainToNormalized(4.0, slot.param(OscState::kParamType).spec), 1);
        if (!slot.loadSample(4, file, false, false, nullptr))
            return false;
        slot.setParamNormalized(OscState::kParamUnison, double(unison - 1) / 15.0, 1);
        slot.spectralState()->setParamNormalized(SpectralOscState::kParamTransients, 1.0, 1);
        dsp->prepareOscillatorBuffers(0, OscillatorHolder::kSpectralKind);
        dsp->setActive(true);
        dsp->setProcessing(true);
        return true;
    }
    void close()
    {
        dsp->setProcessing(false);
        dsp->setActive(false);
        dsp->terminate();
    }
    // The next block, with the 8 note starts or without events.
    void beginBlock(bool starts)
    {
        block.beginBlock(64);
        block.inputEvents().clear();
        for (int16_t i = 0; starts && i < 8; ++i) {
            Event e;
            std::memset(&e, 0, sizeof e);
            e.type = Event::kNoteOnEvent;
            e.noteOn = {0, static_cast<int16_t>(48 + 3 * i), 0.0f, 0.8f, 0, -1};
            block.inputEvents().addEvent(e);
        }
    }
    // Processes the block; answers its time in microseconds.
    double process()
    {
        const auto start = std::chrono::steady_clock::now();
        static_cast<IAudioProcessor*>(dsp.get())->process(block.data());
        benchmark::DoNotOptimize(block.output(0, 0)[63]);
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
};

// The processor's 64-sample block in which 8 notes start on a spectral slot of stereo unison
// voices with transients; the voices end between the timed blocks. Arguments: 1 when the message
// thread's upkeep runs between them too; the unison voices (1 or 7). Reported: the block's time
// (the mean) and the slowest block seen; a 64-sample block at 48 kHz lasts 1,333 µs.
void BM_SpectralEightVoiceStartBlock(benchmark::State& state)
{
    SpectralStartProcessor p;
    if (!p.open(int(state.range(1)))) {
        state.SkipWithError("no sample");
        return;
    }
    double slowest = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        p.dsp->resetPlayState();
        // The message thread's upkeep between blocks: the first block's analyses are made ahead.
        if (state.range(0) != 0)
            p.dsp->prepareSpectralPriming();
        p.beginBlock(true);
        state.ResumeTiming();
        slowest = std::max(slowest, p.process());
    }
    state.counters["slowest_us"] = slowest;
    state.counters["voices"] = double(p.dsp->status().activeVoices);
    p.close();
}
BENCHMARK(BM_SpectralEightVoiceStartBlock)
    ->ArgsProduct({{0, 1}, {1, 7}})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(40);

// The 48 blocks after that block (a little over three hops of the voices at the engine's rate):
// the time per block (the mean) and the slowest of them; the start block itself is not timed.
// Argument: the unison voices (1 or 7).
void BM_SpectralEightVoiceFollowingBlocks(benchmark::State& state)
{
    constexpr int kFollowing = 48;
    SpectralStartProcessor p;
    if (!p.open(int(state.range(0)))) {
        state.SkipWithError("no sample");
        return;
    }
    double slowest = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        p.dsp->resetPlayState();
        p.beginBlock(true);
        p.process();
        p.beginBlock(false);
        state.ResumeTiming();
        for (int b = 0; b < kFollowing; ++b)
            slowest = std::max(slowest, p.process());
    }
    state.counters["slowest_us"] = slowest;
    state.counters["per_block_us"] =
        benchmark::Counter(double(state.iterations()) * kFollowing * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    p.close();
}
BENCHMARK(BM_SpectralEightVoiceFollowingBlocks)
    ->Arg(1)
    ->Arg(7)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20);

}  // namespace
