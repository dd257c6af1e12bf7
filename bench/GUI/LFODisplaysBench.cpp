// The LFO shape displays at their heaviest: rendering the curve table of 480 points, a frame of
// the curve display whose shape follows 16 point-modulation assignments (table and graph image
// made again at every frame), and frames of the path display with 480 bent points, standing and
// with 16 of them moving; to set against the 16.7 ms of a 60 Hz frame.
#include "sdk/gui/draw/CDrawContext.h"
#include "source/GUI/Views/LFODisplay.h"
#include "source/GUI/Views/LFOPathDisplay.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace vgui;

namespace {

constexpr double kBenchWidth = 480.;
constexpr double kBenchHeight = 160.;

LFOCurveData curveOf480Points()
{
    LFOCurveData data;
    data.numPoints = 479;
    for (int32_t i = 0; i < 479; ++i) {
        data.xVals[i] = i / 479.;
        data.yVals[i] = 0.5 + 0.45 * std::sin(i * 0.37);
        data.curveVals[i] = 0.3 + 0.4 * ((i * 7) % 10) / 10.;
    }
    return data;
}

void BM_LFODisplayCurveTable480(benchmark::State& state)
{
    auto display = owned(new LFODisplay(CRect(0, 0, kBenchWidth, kBenchHeight), nullptr, -1));
    display->mode = LFODisplay::kLFO;
    const LFOCurveData data = curveOf480Points();
    display->setLFOCurve(0, &data, 0);
    for (auto _ : state) {
        display->updateCurveTable(true);
        benchmark::DoNotOptimize(display->getCurveTable()[32768]);
    }
}
BENCHMARK(BM_LFODisplayCurveTable480)->Unit(benchmark::kMicrosecond);

// Every frame moves the buses, so the table and the graph image are made again.
void BM_LFODisplayFrame16Assignments(benchmark::State& state)
{
    auto display = owned(new LFODisplay(CRect(0, 0, kBenchWidth, kBenchHeight), nullptr, -1));
    display->mode = LFODisplay::kLFO;
    const LFOCurveData data = curveOf480Points();
    display->setLFOCurve(0, &data, 0);
    std::vector<LFOPointModAssignment> assignments(16);
    for (int32_t k = 0; k < 16; ++k) {
        assignments[static_cast<size_t>(k)].values = {k, 0, 0, 10 + k * 29, k % 3};
        assignments[static_cast<size_t>(k)].playback[0] = 0.5f;
        assignments[static_cast<size_t>(k)].playback[1] = 0.5f;
    }
    display->pointMods = &assignments;
    auto context = COffscreenContext::create(CPoint(kBenchWidth, kBenchHeight), 1.);
    int64_t frame = 0;
    for (auto _ : state) {
        for (int32_t k = 0; k < 16; ++k)
            display->busValues[static_cast<size_t>(k)] = static_cast<float>(0.1 * std::sin(frame * 0.1 + k));
        context->beginDraw();
        display->draw(context);
        context->endDraw();
        ++frame;
    }
}
BENCHMARK(BM_LFODisplayFrame16Assignments)->Unit(benchmark::kMicrosecond);

LFOPathData pathOf480BentPoints()
{
    LFOPathData path;
    path.numPoints = 480;
    path.isOpen = false;
    for (int32_t i = 0; i < 480; ++i) {
        const double angle = i * 2. * 3.141592653589793 / 480.;
        const double radius = 0.3 + 0.15 * std::sin(i * 0.5);
        path.xVals[i] = 0.5 + radius * std::cos(angle);
        path.yVals[i] = 0.5 + radius * std::sin(angle);
        path.curveVals[i] = i % 2 ? 0.3 : 0.7;
    }
    return path;
}

// A frame of the path display as the page draws it at rest: the shown path the same as before.
void BM_LFOPathDisplayFrame480BentPoints(benchmark::State& state)
{
    auto display = owned(new LFOPathDisplay(CRect(0, 0, kBenchHeight * 2, kBenchHeight * 2), nullptr, -1));
    LFOPathData path = pathOf480BentPoints();
    display->path = &path;
    display->shownPath = &path;
    auto context = COffscreenContext::create(CPoint(kBenchHeight * 2, kBenchHeight * 2), 1.);
    for (auto _ : state) {
        context->beginDraw();
        display->draw(context);
        context->endDraw();
    }
}
BENCHMARK(BM_LFOPathDisplayFrame480BentPoints)->Unit(benchmark::kMicrosecond);

// The same with 16 points of the shown path moved at every frame, as point modulation moves them
// while a note plays: the line and the handles are drawn anew each time.
void BM_LFOPathDisplayFrame480Moving16(benchmark::State& state)
{
    auto display = owned(new LFOPathDisplay(CRect(0, 0, kBenchHeight * 2, kBenchHeight * 2), nullptr, -1));
    LFOPathData path = pathOf480BentPoints();
    LFOPathData shown = path;
    display->path = &path;
    display->shownPath = &shown;
    auto context = COffscreenContext::create(CPoint(kBenchHeight * 2, kBenchHeight * 2), 1.);
    int64_t frame = 0;
    for (auto _ : state) {
        for (int32_t k = 0; k < 16; ++k)
            shown.yVals[k * 30] = path.yVals[k * 30] + 0.05 * std::sin(frame * 0.1 + k);
        context->beginDraw();
        display->draw(context);
        context->endDraw();
        ++frame;
    }
}
BENCHMARK(BM_LFOPathDisplayFrame480Moving16)->Unit(benchmark::kMicrosecond);

}  // namespace
