// The 3-D wavetable view at its heaviest: the stack of 256 frames rendered offscreen at scale 2
// (done once per table change), and one frame of the view from its cached stack with the current
// frame drawn through a warp (done at every tick while a warp is drawn); to set against the
// 16.7 ms of a 60 Hz frame.
#include "sdk/gui/draw/CDrawContext.h"
#include "source/DSP/Oscillators/WarpModes.h"
#include "source/GUI/Osc/WTDisplay3D.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace vgui;

namespace {

constexpr double kStackWidth = 268.;
constexpr double kStackHeight = 99.;

SharedPointer<WTDisplay3D> stackOf256Frames()
{
    auto view = makeOwned<WTDisplay3D>(CRect(0, 0, kStackWidth, kStackHeight), nullptr, -1);
    std::vector<float> table(size_t(WTDisplay::kMaxFrames) * WTDisplay::kFrameSize);
    for (size_t f = 0; f < size_t(WTDisplay::kMaxFrames); ++f)
        for (size_t i = 0; i < size_t(WTDisplay::kFrameSize); ++i)
            table[f * WTDisplay::kFrameSize + i] = float(
                std::sin(6.283185307179586 * double(i) / WTDisplay::kFrameSize * (1. + double(f) / 32.)));
    view->setTablePosition(0.5, WTDisplay::kMaxFrames);
    view->setTableData(table, WTDisplay::FrameFlags{0, 0, ~uint64_t(0), 0});
    return view;
}

void frameShareOfStack(benchmark::State& state)
{
    state.counters["frames_per_16.7ms"] = benchmark::Counter(
        16.7e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_WTDisplay3DStackRender256(benchmark::State& state)
{
    auto view = stackOf256Frames();
    auto context = COffscreenContext::create(CPoint(kStackWidth, kStackHeight), 1.);
    for (auto _ : state) {
        view->needsRender = true;
        view->needsRebuild = true;
        context->beginDraw();
        view->draw(context);
        context->endDraw();
        benchmark::DoNotOptimize(view->stackBitmap.get());
    }
    frameShareOfStack(state);
}
BENCHMARK(BM_WTDisplay3DStackRender256)->Unit(benchmark::kMillisecond);

void BM_WTDisplay3DTickWithWarp(benchmark::State& state)
{
    auto view = stackOf256Frames();
    view->warpMode1 = warp::kBendPos;
    view->warpAmount1 = 0.7f;
    view->interpolate = true;
    view->interpolationAmount = 1.;
    auto context = COffscreenContext::create(CPoint(kStackWidth, kStackHeight), 1.);
    context->beginDraw();
    view->draw(context);
    context->endDraw();
    double position = 0.;
    for (auto _ : state) {
        position = position > 0.99 ? 0. : position + 0.003;
        view->setTablePosition(position, WTDisplay::kMaxFrames);
        context->beginDraw();
        view->draw(context);
        context->endDraw();
    }
    frameShareOfStack(state);
}
BENCHMARK(BM_WTDisplay3DTickWithWarp)->Unit(benchmark::kMicrosecond);

}  // namespace
