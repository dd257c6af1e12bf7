// A frame of the editor's meters and value menus, to set against the 16.7 ms of a 60 Hz frame: the
// load graph over a full ring of 256 blocks; a value meter's new value and draw (bar graph and
// trace); a value menu's shortened text drawn from its kept image (hit) and with a new text to
// shorten and render each frame (miss).
#include "sdk/gui/controls/COptionMenu.h"
#include "sdk/gui/draw/CDrawContext.h"
#include "source/DSP/NorvaDSPStatus.h"
#include "source/GUI/Views/Meters.h"
#include "source/GUI/Views/TextControls.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

using namespace vgui;

namespace {

void BM_CPUGraphDrawFullRing(benchmark::State& state)
{
    NorvaDSPStatus status;
    status.sampleRate.store(48000.0);
    for (int32_t b = 0; b < ProcessLoad::kRingSize; ++b)
        status.processLoad.record(128, 48000.0, 200 + (b * 37) % 900);
    auto graph = owned(new CPUGraph(CRect(0, 0, ProcessLoad::kRingSize, 60)));
    graph->setStats(&status);
    auto context = COffscreenContext::create(CPoint(ProcessLoad::kRingSize, 60), 1.);
    for (auto _ : state)
        graph->draw(context);
}
BENCHMARK(BM_CPUGraphDrawFullRing)->Unit(benchmark::kMicrosecond);

// Argument: 1 for the bar graph (one entry a pixel across 100 px), 0 for the trace (one a pixel
// down 100 px).
void BM_ValueMeterSetAndDraw(benchmark::State& state)
{
    auto meter = owned(new ValueMeter(CRect(0, 0, 100, 100), nullptr, 1));
    meter->setIsFinal(state.range(0) != 0);
    auto context = COffscreenContext::create(CPoint(100, 100), 1.);
    int32_t step = 0;
    for (auto _ : state) {
        meter->setValue(static_cast<float>(std::sin(0.1 * step++)));
        meter->draw(context);
    }
}
BENCHMARK(BM_ValueMeterSetAndDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Argument: 1 for a new text every frame (shortened and rendered again), 0 for the same text.
void BM_ValueMenuEllipsisDraw(benchmark::State& state)
{
    const bool miss = state.range(0) != 0;
    auto menu = owned(new VellAdvancedOptionMenu(CRect(0, 0, 90, 20), nullptr, 1));
    const std::string texts[2] = {"Analog Brass Ensemble Wide Stereo", "Analog Brass Ensemble Wide Mono"};
    menu->setDisplayText(texts[0]);
    auto context = COffscreenContext::create(CPoint(90, 20), 1.);
    menu->draw(context);
    int32_t frame = 0;
    for (auto _ : state) {
        if (miss)
            menu->setDisplayText(texts[++frame % 2]);
        menu->draw(context);
    }
    state.counters["cut"] = menu->getCachedText().size() < texts[0].size() ? 1 : 0;
}
BENCHMARK(BM_ValueMenuEllipsisDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
