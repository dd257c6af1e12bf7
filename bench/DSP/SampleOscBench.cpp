// The sample oscillator per unison-voice sub-sample beside the wavetable rows of the same run:
// 1 and 16 unison voices at render factor 2, plain, looped with a cross-fade and warped (tone
// filter, FM from another slot).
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
