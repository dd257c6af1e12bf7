// The noise oscillator per sub-sample in each type (white, pink and brown through the colour
// filter, Geiger, and the sample read through its pyramid on the baseline and the AVX2 path) and
// the sub oscillator's shape read on both paths, rendered call by call as the voice renders them,
// level and pan included; and the same in blocks of 256 output samples, which shows the loops
// without the per-call work.
#include "tests/DSP/Oscillators/DirectOscFixture.h"

#include "source/DSP/RenderContext.h"
#include "source/Modules/Wavetable/NoiseOscState.h"
#include "source/Modules/Wavetable/SubOscState.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

constexpr int kOutputSamples = 256;
const char* const kTypeNames[] = {"sample", "white", "pink", "brown", "geiger"};

void reportPerSubSample(benchmark::State& state, int factor, const std::string& label)
{
    const double samples = double(state.iterations()) * kOutputSamples * factor;
    state.counters["ns_per_sample"] =
        benchmark::Counter(samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(label);
}

// Call by call as the voice renders (blockLength 0), or in blocks of kOutputSamples.
template <typename Fixture>
void renderOutputSamples(benchmark::State& state, Fixture& f, bool inBlocks)
{
    RenderContext context;
    VoiceSourceSlots sources;
    float l[2], r[2];
    const int factor = f.osc->renderFactor();
    std::vector<float> left(size_t(kOutputSamples * factor)), right(left.size());
    for (auto _ : state) {
        if (inBlocks) {
            f.osc->renderBlock(left.data(), right.data(), int32_t(left.size()));
            f.osc->applyLevelPan(int32_t(left.size()), 0.8f, left.data(), right.data());
            benchmark::DoNotOptimize(left.data());
            continue;
        }
        for (int i = 0; i < kOutputSamples; ++i) {
            f.osc->render(context, {l, r}, sources);
            f.osc->applyLevelPan(factor, 0.8f, l, r);
            benchmark::DoNotOptimize(l[0]);
        }
    }
}

bool pathAvailable(benchmark::State& state, CpuPath path)
{
    if (path == CpuPath::Avx2 && detectedCpuPath() != CpuPath::Avx2) {
        state.SkipWithError("no AVX2");
        return false;
    }
    return true;
}

void BM_NoiseOsc(benchmark::State& state)
{
    const int type = int(state.range(0));
    const int factor = int(state.range(1));
    const auto path = state.range(2) != 0 ? CpuPath::Avx2 : CpuPath::Baseline;
    const bool inBlocks = state.range(3) != 0;
    if (!pathAvailable(state, path))
        return;
    NoiseFixture f(factor);
    f.type[NoiseOscState::kParamNoiseType] = (type + 0.5) / 5.0;
    f.type[NoiseOscState::kParamColor] = type == 0 ? 0.7 : 0.3;  // sample: two octaves up; noise: low-passed
    f.type[NoiseOscState::kParamInitialPhase] = type == 0 ? 0.0 : 0.6;
    std::vector<float> left(200000), right(200000);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = float(std::sin(0.003 * double(i)) * 0.5);
        right[i] = float(std::cos(0.002 * double(i)) * 0.5);
    }
    const float* channels[2] = {left.data(), right.data()};
    f.module.noise()->setSampleData(2, int64_t(left.size()), channels, 0, 0, 0, "bench", false);
    f.osc->setCpuPath(path);
    f.osc->randomizeStartPhase(0);
    renderOutputSamples(state, f, inBlocks);
    reportPerSubSample(state, factor,
                       std::string(kTypeNames[type]) + (path == CpuPath::Avx2 ? " avx2" : " baseline") +
                           (inBlocks ? " block" : " per call"));
}
BENCHMARK(BM_NoiseOsc)->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2}, {0, 1}, {0, 1}})->MinTime(0.05);

void BM_SubOsc(benchmark::State& state)
{
    const int factor = int(state.range(0));
    const auto path = state.range(1) != 0 ? CpuPath::Avx2 : CpuPath::Baseline;
    const bool inBlocks = state.range(2) != 0;
    if (!pathAvailable(state, path))
        return;
    SubFixture f(factor);
    f.type[SubOscState::kParamShape] = 0.4;
    f.slot[OscState::kParamPitchTrack] = 1.0;
    f.osc->setNotePitch(12.0 * std::log2(110.0));
    f.osc->setCpuPath(path);
    f.osc->markStart();
    renderOutputSamples(state, f, inBlocks);
    reportPerSubSample(state, factor,
                       std::string(path == CpuPath::Avx2 ? "avx2" : "baseline") +
                           (inBlocks ? " block" : " per call"));
}
BENCHMARK(BM_SubOsc)->ArgsProduct({{1, 2}, {0, 1}, {0, 1}})->MinTime(0.05);

}  // namespace
