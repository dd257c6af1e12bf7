// A frame of the modulation graphs, to set against the 16.7 ms of a 60 Hz frame: the envelope
// display's graph image rebuilt at 600 px (sampling four envelopes, their polygons and the
// render at scale 2); a chaos tick on a 300 × 150 trail (fade, 735 steps, join, blit); a
// sample-and-hold tick of 735 samples (simulation and lines).
#include "sdk/gui/draw/CDrawContext.h"
#include "source/GUI/Views/EnvelopeDisplay.h"
#include "source/GUI/Views/ModulationGraphs.h"

#include <benchmark/benchmark.h>

using namespace vgui;

namespace {

void BM_EnvelopeDrawGraph(benchmark::State& state)
{
    auto display = owned(new EnvelopeDisplay(CRect(0, 0, 600, 200), nullptr, 1));
    display->fitToWidth = true;
    for (int32_t e = 0; e < EnvelopeDisplay::kEnvelopes; ++e) {
        const double values[11] = {0.1 * e, 0.2 + e, 0.1, 0.5, 0.4, 1., 0.1, 0.2, 0.7, 0.9, 120.};
        display->updateNodePositions(e, values);
        display->shownEnvelopes[e] = true;
    }
    for (auto _ : state)
        display->drawGraph();
    benchmark::DoNotOptimize(display->graphImage());
}
BENCHMARK(BM_EnvelopeDrawGraph)->Unit(benchmark::kMicrosecond);

void BM_ChaosTick(benchmark::State& state)
{
    auto graph = owned(new ChaosGraph(CRect(0, 0, 300, 150), nullptr, 1));
    auto context = COffscreenContext::create(CPoint(300, 150), 1.);
    ChaosGraph::State s{1.f, 5.f, 20.f, 0.008f, 0};
    graph->update(s, ChaosGraph::kLorenz);
    graph->draw(context);
    for (auto _ : state) {
        for (int i = 0; i < 735; ++i)
            ChaosGraph::step(ChaosGraph::kLorenz, s.dt, 1, s.x, s.y, s.z);
        s.time += 735;
        graph->update(s, ChaosGraph::kLorenz);
        graph->draw(context);
    }
}
BENCHMARK(BM_ChaosTick)->Unit(benchmark::kMicrosecond);

void BM_SampleAndHoldTick(benchmark::State& state)
{
    auto graph = owned(new SNHGraph(CRect(0, 0, 300, 100), nullptr, 1));
    auto context = COffscreenContext::create(CPoint(300, 100), 1.);
    graph->smooth = 0.5;
    SNHGraph::State s{0., 4000., 0.3, 12345, 0};
    graph->update(s);
    graph->update(s);
    for (auto _ : state) {
        s.time += 735;
        s.phase = static_cast<double>(s.time % 4000);
        graph->update(s);
        graph->draw(context);
    }
}
BENCHMARK(BM_SampleAndHoldTick)->Unit(benchmark::kMicrosecond);

}  // namespace
