// The sample and multisample oscillators per unison-voice sub-sample beside the wavetable rows of
// the same run: 1 and 16 unison voices at render factor 2, plain, looped with a cross-fade and
// warped (tone filter, FM from another slot); and a multisample note start over 2,000 regions.
#include "tests/DSP/Oscillators/MultiSampleOscFixture.h"
#include "tests/DSP/Oscillators/SampleOscFixture.h"

#include "bench/DSP/OscillatorRenderLoop.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kOutputSamples = 256;

struct Play
{
    const char* name;
    bool loop;
    int warp;  // sample-list mode
};
constexpr Play kPlays[] = {
    {"plain", false, 0}, {"looped", true, 0}, {"filter", true, 1}, {"fm_osc", true, 17}};

void BM_SampleOsc(benchmark::State& state)
{
    const int unison = int(state.range(0));
    const Play& play = kPlays[state.range(1)];
    constexpr int kFactor = 2;
    SampleOscFixture a(kFactor), b(kFactor);
    // Ten seconds of material: the plain rows never reach its end.
    const std::vector<float> left = SampleOscFixture::sine(441.0, 44100.0, 441000);
    const std::vector<float> right = SampleOscFixture::sine(443.0, 44100.0, 441000);
    if (!a.load(left, 44100.0, &right) || !b.load(left, 44100.0)) {
        state.SkipWithError("no sample");
        return;
    }
    a.setUnison(unison);
    if (play.loop)
        a.setLoop(1, 0.01, 0.02, 0.3);
    a.setWarp(0, play.warp, 0.5, 0.3);
    a.links.oscillators[1] = b.osc.get();
    a.links.modules[1] = &b.module;
    b.module.setParamNormalized(OscState::kParamEnable, 1.0, 1);
    b.start(3.0);
    b.render(8);
    a.start(0.0);
    a.render(8);
    renderPerVoiceSample(state, a, kOutputSamples, unison, kFactor);
    state.SetLabel(play.name);
}
BENCHMARK(BM_SampleOsc)->ArgsProduct({{1, 16}, {0, 1, 2, 3}});

}  // namespace

namespace {

// The multisample oscillator per unison-voice sub-sample: 1 and 16 unison voices, 1 and 4 zones
// sounding together, plain, looped with a cross-fade and warped (tone filter), at render factor 2.
void BM_MultiSampleOsc(benchmark::State& state)
{
    using MS = MultiSampleOscState;
    const int unison = int(state.range(0));
    const int zones = int(state.range(1));
    const Play& play = kPlays[state.range(2)];
    constexpr int kFactor = 2;
    MultiSampleOscFixture f(kFactor);
    f.writeSample("s.wav", MultiSampleOscFixture::sine(441.0, 441000));
    std::string text;
    for (int z = 0; z < zones; ++z)
        text += "<region> sample=s.wav tune=" + std::to_string(z * 3) +
                (play.loop ? " loop_mode=loop_continuous loop_start=441 loop_end=882 loop_crossfade=0.003\n"
                           : "\n");
    if (!f.load(text)) {
        state.SkipWithError("no instrument");
        return;
    }
    f.setUnison(unison);
    f.setModule(MS::kParamWarp, 0.5);
    f.setModule(MS::kParamWarpMenu, (play.warp + 0.5) / 54.0);
    f.start(60);
    (void)f.render(8);
    float l[2], r[2];
    for (auto _ : state) {
        for (int i = 0; i < kOutputSamples; ++i) {
            f.osc().render(f.context, {l, r}, f.sources);
            benchmark::DoNotOptimize(l[0]);
        }
    }
    const double voiceSamples = double(state.iterations()) * kOutputSamples * unison * kFactor;
    state.counters["ns_per_voice_sample"] =
        benchmark::Counter(voiceSamples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(std::string(play.name) + ", " + std::to_string(zones) + " zones");
}
BENCHMARK(BM_MultiSampleOsc)->ArgsProduct({{1, 16}, {1, 4}, {0, 1, 2}});

// A 16-unison note start over an instrument of 2,000 regions (every key split into 8 velocity
// layers of two round-robin turns, one set per key, so a start also walks the regions once more to
// advance its set); one 64-sample block at 48 kHz lasts 1.33 ms.
void BM_MultiSampleNoteStart(benchmark::State& state)
{
    MultiSampleOscFixture f(1, 48000.0f);
    f.writeSample("s.wav", MultiSampleOscFixture::sine(441.0, 4410));
    std::string text;
    for (int k = 0; k < 125; ++k) {
        text += "<group> seq_length=2 key=" + std::to_string(k) + "\n";
        for (int v = 0; v < 16; ++v)
            text += "<region> sample=s.wav lovel=" + std::to_string(v / 2 * 16) +
                    " hivel=" + std::to_string(v / 2 * 16 + 15) +
                    " seq_position=" + std::to_string(v % 2 + 1) + "\n";
    }
    if (!f.load(text) || f.state().playedInstrument()->regions().size() != 2000) {
        state.SkipWithError("no instrument");
        return;
    }
    f.setUnison(16);
    int note = 0;
    for (auto _ : state) {
        f.start(36 + note);
        note = (note + 7) % 60;
        benchmark::DoNotOptimize(f.osc().zoneVoice(0).zones);
    }
    state.counters["block_share_percent"] =
        benchmark::Counter(double(state.iterations()) * 1.3333e-3 / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MultiSampleNoteStart);

}  // namespace
