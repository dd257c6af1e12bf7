// Costs of the view tree on an editor-sized frame: 12 panels of 6 × 5 controls (360 views).
#include "sdk/gui/runloop/CVSTGUITimer.h"
#include "sdk/gui/testing/FrameHarness.h"

#include <benchmark/benchmark.h>

using namespace vgui;
using vgui::testing::FrameHarness;

namespace {

// A minimal view that reports each mouse event as handled and paints one filled ellipse, so the
// figures reflect dispatch and redraw in the tree rather than the work of a real control.
struct Control : CView
{
    int presses = 0;
    using CView::CView;
    CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override
    {
        ++presses;
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseMoved(CPoint&, const CButtonState&) override { return kMouseEventHandled; }
    CMouseEventResult onMouseUp(CPoint&, const CButtonState&) override { return kMouseEventHandled; }
    void draw(CDrawContext* context) override
    {
        context->setFillColor(kGreyCColor);
        context->drawEllipse(getViewSize(), kDrawFilled);
    }
};

void buildEditor(CFrame& frame)
{
    // Panels fill four columns and three rows: panel 5 lands in column 1, row 1, at (297, 246).
    // The last one ends at (1181, 732), just inside the 1190x740 frame.
    for (int panel = 0; panel < 12; ++panel) {
        auto* box = new CViewContainer(CRect(0, 0, 290, 240).offset((panel % 4) * 297., (panel / 4) * 246.));
        box->setBackgroundColor({40, 40, 48, 255});
        // Positions are relative to the panel, six to a row: control 14 sits in column 2, row 2,
        // at (102, 102).
        for (int i = 0; i < 30; ++i)
            box->addView(new Control(CRect(0, 0, 40, 40).offset(8 + (i % 6) * 47., 8 + (i / 6) * 47.)));
        frame.addView(box);
    }
}

void BM_MouseMoveAcrossEditor(benchmark::State& state)
{
    FrameHarness h({1190, 740}, static_cast<double>(state.range(0)) / 100.);
    buildEditor(h.frame());
    double x = 0.;
    for (auto _ : state) {
        // Steps of 7 run up to 1106, the first value above 1100, and then start again at 0.
        x = x > 1100. ? 0. : x + 7.;
        // The harness gets x scaled by the zoom, so 700 becomes 1400 at 200 %.
        benchmark::DoNotOptimize(h.mouseMove({x * h.frame().getZoom(), 300.}));
    }
}
BENCHMARK(BM_MouseMoveAcrossEditor)->Arg(100)->Arg(200);

void BM_ClickControl(benchmark::State& state)
{
    FrameHarness h({1190, 740});
    buildEditor(h.frame());
    // The point lies at (33, 34) within panel 5, inside its first control, which spans 8 to 48
    // both ways.
    for (auto _ : state)
        h.click({330., 280.});
}
BENCHMARK(BM_ClickControl);

void BM_GetViewsAtDeep(benchmark::State& state)
{
    FrameHarness h({1190, 740});
    buildEditor(h.frame());
    ViewList views;
    for (auto _ : state) {
        // Each query starts from an empty list, so results can't pile up over the iterations.
        views.clear();
        h.frame().getViewsAt({330., 280.}, views, GetViewOptions().deep().includeViewContainer());
        benchmark::DoNotOptimize(views.data());
    }
}
BENCHMARK(BM_GetViewsAtDeep);

// One control invalidated and repainted per iteration, at 100 % and 200 % zoom.
void BM_RepaintOneControl(benchmark::State& state)
{
    FrameHarness h({1190, 740}, static_cast<double>(state.range(0)) / 100.);
    buildEditor(h.frame());
    // The first full paint happens outside the loop; otherwise it would be counted in the first
    // iteration.
    h.render();
    // Both indices follow the order in which buildEditor adds its views, so changing that order
    // changes which control is repainted.
    auto* box = h.frame().getView(5)->asViewContainer();
    auto* control = box->getView(14);
    for (auto _ : state) {
        control->invalid();
        benchmark::DoNotOptimize(h.render());
    }
}
BENCHMARK(BM_RepaintOneControl)->Arg(100)->Arg(200);

void BM_FullRepaint(benchmark::State& state)
{
    FrameHarness h({1190, 740}, static_cast<double>(state.range(0)) / 100.);
    buildEditor(h.frame());
    h.render();
    for (auto _ : state) {
        h.frame().invalid();
        benchmark::DoNotOptimize(h.render());
    }
}
BENCHMARK(BM_FullRepaint)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_TimersOnManualLoop(benchmark::State& state)
{
    // The loop and the counter are declared before the timers, which refer to both and are
    // therefore destroyed first.
    vgui::testing::ManualRunLoop loop;
    int ticks = 0;
    std::vector<SharedPointer<CVSTGUITimer>> timers;
    // Intervals run from 16 to 47, so a step of 16 makes the shortest due every time, while the
    // longest needs three steps (48).
    for (int i = 0; i < 32; ++i)
        timers.push_back(makeOwned<CVSTGUITimer>(
            &loop, [&](CVSTGUITimer*) { ++ticks; }, 16 + i));
    for (auto _ : state)
        loop.advance(16);
    benchmark::DoNotOptimize(ticks);
}
BENCHMARK(BM_TimersOnManualLoop);

}  // namespace
