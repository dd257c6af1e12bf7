// A frame of the scalar curve editor after an edit, to set against the 16.7 ms of a 60 Hz frame:
// a 300 × 150 display with 16 bent segments reloaded (table and handles) and its cached image
// redrawn at twice the resolution, then drawn with the input marker.
#include "sdk/gui/draw/CDrawContext.h"
#include "source/DSP/Modulation/ScalarCurve.h"
#include "source/GUI/Views/ScalarCurveDisplay.h"

#include <benchmark/benchmark.h>

using namespace vgui;

namespace {

void BM_ScalarCurveImageRebuild(benchmark::State& state)
{
    auto display = owned(new ScalarCurveDisplay(CRect(0, 0, 300, 150), nullptr, 1));
    ScalarCurve curve;
    curve.numPoints = 16;
    for (int32_t i = 0; i <= 16; ++i) {
        curve.xVals[static_cast<size_t>(i)] = i / 16.;
        curve.yVals[static_cast<size_t>(i)] = i % 2 ? 0.2 : 0.8;
        curve.curveVals[static_cast<size_t>(i)] = i % 3 ? 0.2 : 0.85;
    }
    display->setInputPosition(0.4);
    auto context = COffscreenContext::create(CPoint(300, 150), 2.);
    context->beginDraw();
    for (auto _ : state) {
        display->loadCurve(curve);
        display->draw(context);
    }
    context->endDraw();
    benchmark::DoNotOptimize(display->curveTable());
}
BENCHMARK(BM_ScalarCurveImageRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace
