// Repaint costs of an editor-like page drawn from artwork in two resolutions, at the zooms a
// musician picks.
#include "sdk/gui/controls/CKnob.h"
#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/testing/FrameHarness.h"
#include "bench/gui/ArtworkPage.h"

#include <benchmark/benchmark.h>

using namespace vgui;
using vgui::testing::FrameHarness;
using namespace vgui::bench;

namespace {

void BM_FullRepaintOfArtworkPage(benchmark::State& state)
{
    Artwork art;
    FrameHarness h({1190, 740}, static_cast<double>(state.range(0)) / 100.);
    buildPage(h.frame(), art);
    h.render();
    for (auto _ : state) {
        h.frame().invalid();
        benchmark::DoNotOptimize(h.render());
    }
}
BENCHMARK(BM_FullRepaintOfArtworkPage)->Arg(100)->Arg(125)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond);

// One step of a knob drag: the move, the value change and the repaint of the knob.
void BM_KnobDragStep(benchmark::State& state)
{
    struct LinearEditor : VSTGUIEditorInterface
    {
        int32_t getKnobMode() const override { return kLinearMode; }
    } editor;
    Artwork art;
    FrameHarness h({1190, 740}, 1., &editor);
    buildPage(h.frame(), art);
    auto* knob = new CKnob({600, 600, 640, 640});
    h.frame().addView(knob);
    knob->setValue(0.5f);
    h.render();
    h.mouseDown({620, 620});
    double y = 620.;
    double step = -1.;
    for (auto _ : state) {
        if (y < 540. || y > 700.)
            step = -step;
        y += step;
        h.mouseMove({620, y});
        benchmark::DoNotOptimize(h.render());
    }
    h.mouseUp({620, y});
}
BENCHMARK(BM_KnobDragStep);

// A label too narrow for its text, truncated at the tail on each repaint.
void BM_LabelTailTruncation(benchmark::State& state)
{
    auto font = kNormalFont->getPlatformFont();
    const std::string text = "Oscillator B wavetable position modulation amount";
    for (auto _ : state)
        benchmark::DoNotOptimize(truncateText(text, 90., *font, kTruncateTail));
}
BENCHMARK(BM_LabelTailTruncation);

}  // namespace
