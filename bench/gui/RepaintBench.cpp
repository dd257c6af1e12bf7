// Repaint costs of an editor-like page drawn from artwork in two resolutions, at the zooms a
// musician picks.
#include "sdk/gui/controls/CKnob.h"
#include "sdk/gui/controls/CParamDisplay.h"
#include "sdk/gui/testing/FrameHarness.h"

#include <benchmark/benchmark.h>

using namespace vgui;
using vgui::testing::FrameHarness;

namespace {

// The same picture at 1x and 2x, as skins ship their artwork.
SharedPointer<CBitmap> makeArtwork(const CPoint& size, const std::function<void(CDrawContext&)>& paint)
{
    auto bitmap = renderBitmapOffscreen(size, 1., paint);
    auto twice = renderBitmapOffscreen(size, 2., paint);
    bitmap->addBitmap(shared(twice->getPlatformBitmap()));
    return bitmap;
}

struct Artwork
{
    SharedPointer<CBitmap> panel = makeArtwork({290, 240}, [](CDrawContext& c) {
        c.setDrawMode(kAntiAliasing | kNonIntegralMode);
        auto gradient = CGradient::create(0., 1., CColor(48, 52, 60), CColor(28, 30, 36));
        auto path = c.createRoundRectGraphicsPath({0, 0, 290, 240}, 6.);
        c.fillLinearGradient(*path, *gradient, {0, 0}, {0, 240});
        c.setFrameColor(CColor(80, 86, 96));
        c.drawGraphicsPath(*path, CDrawContext::kPathStroked);
    });
    SharedPointer<CBitmap> knob = makeArtwork({36, 36 * 121}, [](CDrawContext& c) {
        c.setDrawMode(kAntiAliasing | kNonIntegralMode);
        for (int i = 0; i < 121; ++i) {
            const CRect cell(2, i * 36. + 2, 34, i * 36. + 34);
            c.setFillColor(CColor(60, 64, 72));
            c.drawEllipse(cell, kDrawFilled);
            c.setFrameColor(CColor(90, 200, 255));
            c.setLineWidth(3);
            c.drawArc(CRect(cell).inset(2, 2), 135.f, 135.f + i * 2.25f, kDrawStroked);
        }
    });
};

struct KnobFace : CView
{
    CBitmap* strip;
    float value;
    KnobFace(const CRect& r, CBitmap* strip, float value) : CView(r), strip(strip), value(value) {}
    void draw(CDrawContext* context) override
    {
        strip->draw(context, getViewSize(), filmStripOffset(value, 121, 36));
    }
};

// 10 panels of 19 knobs: 200 views.
void buildPage(CFrame& frame, Artwork& art)
{
    for (int p = 0; p < 10; ++p) {
        auto* panel = new CViewContainer(CRect(0, 0, 290, 240).offset((p % 4) * 297., (p / 4) * 246.));
        panel->setBackground(art.panel);
        for (int k = 0; k < 19; ++k) {
            const CRect cell = CRect(0, 0, 36, 36).offset(10 + (k % 6) * 46., 12 + (k / 6) * 56.);
            panel->addView(new KnobFace(cell, art.knob, (p * 19 + k) / 190.f));
        }
        frame.addView(panel);
    }
}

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
