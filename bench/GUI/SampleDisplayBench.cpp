// The sample display at its heaviest: the waveform of a 10-minute 48 kHz stereo sample drawn at
// full view and after one zoom step (each with the cached image made again), "Snap to Loop" with
// 16,384-point transforms, and the auto slices detected again; to set against the 16.7 ms of a
// 60 Hz frame.
#include "sdk/gui/draw/CDrawContext.h"
#include "source/GUI/Views/SampleDisplay.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace vgui;

namespace {

constexpr double kBenchWidth = 400.;
constexpr double kBenchHeight = 120.;
constexpr int32_t kTenMinutes = 48000 * 600;

// Two channels of a decaying tone struck every half second.
struct LongSample
{
    LongSample() : left(kTenMinutes), right(kTenMinutes)
    {
        for (int32_t i = 0; i < kTenMinutes; ++i) {
            const double t = (i % 24000) / 48000.0;
            const double v = std::exp(-t * 8.0) * std::sin(i * 0.05);
            left[static_cast<size_t>(i)] = static_cast<float>(v);
            right[static_cast<size_t>(i)] = static_cast<float>(0.8 * v);
        }
    }
    std::vector<float> left, right;
};

const LongSample& longSample()
{
    static const LongSample sample;
    return sample;
}

SharedPointer<SampleDisplay> makeDisplay()
{
    auto display = owned(new SampleDisplay(CRect(0, 0, kBenchWidth, kBenchHeight), nullptr, -1));
    const LongSample& sample = longSample();
    display->setSampleInfo({nullptr, sample.left.data(), sample.right.data(), kTenMinutes}, "ten minutes");
    display->setSampleRate(48000.f);
    display->setMarkersVisible(true);
    display->setMarkers(0.0, 1.0, 0.25, 0.75);
    return display;
}

void BM_SampleDisplayWaveformFullView(benchmark::State& state)
{
    auto display = makeDisplay();
    auto context = COffscreenContext::create(CPoint(kBenchWidth, kBenchHeight), 1.);
    for (auto _ : state) {
        context->beginDraw();
        display->drawWaveform(context.get());
        context->endDraw();
    }
}
BENCHMARK(BM_SampleDisplayWaveformFullView)->Unit(benchmark::kMillisecond);

// One wheel zoom step about the middle, then the frame with its new cached image.
void BM_SampleDisplayZoomStepFrame(benchmark::State& state)
{
    auto display = makeDisplay();
    auto context = COffscreenContext::create(CPoint(kBenchWidth, kBenchHeight), 1.);
    bool in = true;
    for (auto _ : state) {
        display->zoomBy(in ? 0.64 : 1.0 / 0.64, kBenchWidth / 2.0);
        in = !in;
        context->beginDraw();
        display->draw(context.get());
        context->endDraw();
    }
}
BENCHMARK(BM_SampleDisplayZoomStepFrame)->Unit(benchmark::kMillisecond);

void BM_SampleDisplaySnapToLoop16384(benchmark::State& state)
{
    auto display = makeDisplay();
    display->setSnapMode(SampleDisplay::kSnapLoop);
    double x = 0.4;
    for (auto _ : state) {
        benchmark::DoNotOptimize(display->snapPosition(x, 0.25));
        x = x > 0.6 ? 0.4 : x + 0.001;
    }
}
BENCHMARK(BM_SampleDisplaySnapToLoop16384)->Unit(benchmark::kMillisecond);

void BM_SampleDisplayRecomputeAutoSlices(benchmark::State& state)
{
    auto display = makeDisplay();
    display->setSliceMode(SampleDisplay::kSlicingAuto);
    display->setThreshold(0.3);
    for (auto _ : state) {
        display->recomputeAutoSlices();
        benchmark::DoNotOptimize(display->getSlices().size());
    }
}
BENCHMARK(BM_SampleDisplayRecomputeAutoSlices)->Unit(benchmark::kMillisecond);

}  // namespace
