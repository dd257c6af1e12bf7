// The wavetable oscillator per unison-voice sub-sample: 1, 8 and 16 unison voices at render
// factors 1 and 2, the fast path and each warp family, on the baseline and the AVX2 path.
#include "tests/DSP/Oscillators/WTOscFixture.h"

#include "source/DSP/Oscillators/WarpModes.h"

#include "bench/DSP/OscillatorRenderLoop.h"

#include <benchmark/benchmark.h>

namespace {

// Output samples per benchmark iteration. Both benchmarks multiply their counters by it, so
// changing it alters the time of an iteration but not the unit of the reported figures.
constexpr int kOutputSamples = 256;

struct Family
{
    const char* name;
    int mode;
    // Handed to setSideBySideReads. Only the second row turns it off, with the same mode as the
    // first, so those two rows differ in the reading method alone.
    bool sideBySide = true;
};
constexpr Family kFamilies[] = {
    {"fast", warp::kNoWarp},
    {"fast_each_voice_alone", warp::kNoWarp, false},
    {"sync", warp::kSync},
    {"phase_warp", warp::kBendPosNeg},
    {"even_odd", warp::kEvenOdd},
    {"filter", warp::kFilterLPF},
    {"distortion", warp::kDistSoftClip},
    {"self_pd", warp::kSelfPD},
    {"fm_osc", warp::kFM_OSC},
    {"pd_osc", warp::kPD_OSC},
    {"am_osc", warp::kAM_OSC},
    {"rm_osc", warp::kRM_OSC},
    {"fm_noise", warp::kFM_NOISE},
    {"am_sub", warp::kAM_SUB},
    {"fm_filter", warp::kFM_FILT1},
};

// Fixture a is the one timed; b serves as the second oscillator that a is linked to. The four
// arguments are unison, render factor, row of kFamilies and path.
void BM_WTOsc(benchmark::State& state)
{
    const int unison = int(state.range(0));
    const int factor = int(state.range(1));
    const Family& family = kFamilies[state.range(2)];
    const auto path = state.range(3) != 0 ? CpuPath::Avx2 : CpuPath::Baseline;
    if (path == CpuPath::Avx2 && detectedCpuPath() != CpuPath::Avx2) {
        state.SkipWithError("no AVX2");
        return;
    }
    WTOscFixture a(factor), b(factor);
    for (WTOscFixture* f : {&a, &b}) {
        f->setFrames({WTOscFixture::saw(), WTOscFixture::sine(5)});
        f->setUnison(unison);
        f->table[WTOscState::kParamTablePos] = 0.3;
    }
    // Both the oscillator and its module are linked under index 1, and the module is enabled under
    // the same setup, for the modes that take another oscillator as their source.
    a.links.oscillators[1] = b.osc.get();
    a.links.modules[1] = &b.module;
    b.module.setParamNormalized(OscState::kParamEnable, 1.0, 1);
    // The timed loop passes these sources to every render call, so the sub, noise and filter slots
    // hold nonzero values for the modes that read them.
    a.sources[VoiceSourceSlots::kSub].L[0] = 0.3f;
    a.sources[VoiceSourceSlots::kNoise].L[0] = -0.2f;
    a.sources[VoiceSourceSlots::kFilter1].L[0] = 0.1f;
    a.setWarp(0, family.mode, 0.5, 0.3);
    a.osc->setCpuPath(path);
    a.osc->setSideBySideReads(family.sideBySide);
    // b starts and renders before a, so the linked oscillator has already run when a first
    // renders. The timed loop then calls render on a alone.
    b.start(330.0);
    b.render(8);
    a.start(220.0);
    a.render(8);
    renderPerVoiceSample(state, a, kOutputSamples, unison, factor);
    state.SetLabel(std::string(family.name) + (path == CpuPath::Avx2 ? " avx2" : " baseline"));
}

void families(benchmark::internal::Benchmark* b)
{
    // The nesting gives 3 x 2 x 15 x 2 = 180 runs. The order inside Args must match the
    // state.range indices read in BM_WTOsc.
    for (int unison : {1, 8, 16})
        for (int factor : {1, 2})
            for (int f = 0; f < int(std::size(kFamilies)); ++f)
                for (int path : {0, 1})
                    b->Args({unison, factor, f, path});
}

BENCHMARK(BM_WTOsc)->Apply(families)->MinTime(0.05);

}  // namespace

namespace {

// The side-by-side reads and their stereo mix alone: 16 lanes over a 2,048-sample frame at
// unison-like steps, two sub-samples of every lane per call; argument 0 the baseline path, 1 the
// AVX2 path.
void BM_UnisonLanes(benchmark::State& state)
{
    const bool wide = state.range(0) != 0;
    if (wide && detectedCpuPath() != CpuPath::Avx2) {
        state.SkipWithError("no AVX2");
        return;
    }
    const std::vector<float> frame = WTOscFixture::saw();
    OctavePyramidBuilder builder;
    OctavePyramid pyramid;
    buildOctavePyramid(builder, pyramid, WTOscFixture::kFrame, frame.data(), true, 1.0f);
    OctavePyramidReader reader;
    reader.attach(&pyramid);
    const float step = 220.0f / 88200.0f;
    // The level must be selected before the lanes are filled, because they copy the reader's scale
    // and base. All lanes share the level chosen for the lowest step.
    reader.selectLevel(step);
    UnisonLanes lanes;
    lanes.count = UnisonLanes::kMaxLanes;
    for (int i = 0; i < lanes.count; ++i) {
        lanes.phase[size_t(i)] = i / 16.0;
        // Lane 0 runs at the plain step and lane 15 at 1.03 times it, so the lanes drift apart as
        // detuned voices do.
        lanes.step[size_t(i)] = step * (1.0 + 0.002 * i);
        lanes.scale[size_t(i)] = reader.scale;
        lanes.base[size_t(i)] = reader.base;
        // The gains cross over the lanes: lane 0 has 0.3 left and 0.6 right, lane 15 has 0.6 left
        // and 0.3 right.
        lanes.gainLeft[size_t(i)] = 0.3f + 0.02f * float(i);
        lanes.gainRight[size_t(i)] = 0.6f - 0.02f * float(i);
    }
    const InterpolationKernel& kernel = InterpolationKernel::instance();
    alignas(32) float out[UnisonLanes::kMaxLanes * UnisonLanes::kMaxSubSamples];
    UnisonStereoSums sums;
    for (auto _ : state) {
        for (int i = 0; i < kOutputSamples; ++i) {
#if defined(__x86_64__) && defined(__GNUC__)
            // On other platforms the preprocessor removes this if together with its else, and the
            // baseline call remains as a plain statement.
            if (wide)
                lanes.renderAvx2<2>(kernel, out, sums);
            else
#endif
                lanes.renderBaseline<2>(kernel, out, sums);
            benchmark::DoNotOptimize(sums.partial[0][0][0]);
        }
    }
    // One iteration counts 256 x 16 x 2 = 8192 reads. Scaling by 1e-9 and inverting the rate turns
    // the counter into nanoseconds per read.
    const double reads = double(state.iterations()) * kOutputSamples * lanes.count * 2;
    state.counters["ns_per_read"] =
        benchmark::Counter(reads * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UnisonLanes)->Arg(0)->Arg(1);

}  // namespace
