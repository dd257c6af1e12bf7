#include "sdk/gui/draw/CDrawContext.h"

#include <benchmark/benchmark.h>

using namespace vgui;

namespace {

const CPoint kEditorSize(1190, 740);

SharedPointer<CBitmap> makeStrip()
{
    return renderBitmapOffscreen({36, 36 * 121}, 1., [](CDrawContext& c) {
        for (int i = 0; i < 121; ++i) {
            c.setFillColor(CColor(static_cast<uint8_t>(i * 2), 80, 160));
            c.drawEllipse(CRect(2, i * 36. + 2, 34, i * 36. + 34), kDrawFilled);
        }
    });
}

// A page of the editor's typical content: panels, knob frames, arcs, labels.
void drawPage(CDrawContext& c, CBitmap& strip)
{
    c.setFillColor(CColor(30, 32, 36));
    c.drawRect(CRect(CPoint(), kEditorSize), kDrawFilled);
    c.setDrawMode(kAntiAliasing | kNonIntegralMode);
    c.setFont(kNormalFontSmaller);
    c.setFontColor(kWhiteCColor);
    for (int row = 0; row < 12; ++row) {
        for (int col = 0; col < 24; ++col) {
            const CRect cell(col * 49. + 5, row * 60. + 5, col * 49. + 41, row * 60. + 41);
            strip.draw(&c, cell, filmStripOffset((row * 24 + col) / 288.f, 121, 36));
            c.setFrameColor(CColor(90, 200, 255));
            c.setLineWidth(2);
            c.drawArc(CRect(cell).inset(-2, -2), 135.f, 135.f + (col + 1) * 11.f, kDrawStroked);
            c.drawString("Cutoff", CRect(cell.left - 4, cell.bottom + 2, cell.right + 4, cell.bottom + 14),
                         kCenterText);
        }
    }
}

void BM_FullRepaint(benchmark::State& state)
{
    const double scale = state.range(0) / 100.;
    auto strip = makeStrip();
    auto context = COffscreenContext::create(kEditorSize, scale);
    for (auto _ : state) {
        context->beginDraw();
        drawPage(*context, *strip);
        context->endDraw();
    }
    state.SetLabel("12 x 24 knobs with arcs and labels");
}
BENCHMARK(BM_FullRepaint)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_StringWidth(benchmark::State& state)
{
    auto font = kNormalFontSmaller->getPlatformFont();
    for (auto _ : state)
        benchmark::DoNotOptimize(font->getStringWidth("Filter 1 Cutoff 1.25 kHz"));
}
BENCHMARK(BM_StringWidth);

void BM_NinePartTooltip(benchmark::State& state)
{
    auto background = renderBitmapOffscreen({80, 70}, 2., [](CDrawContext& c) {
        c.setFillColor(CColor(20, 20, 20, 230));
        c.drawGraphicsPath(*c.createRoundRectGraphicsPath({0, 0, 80, 70}, 5));
    });
    auto context = COffscreenContext::create({300, 120}, 2.);
    for (auto _ : state)
        context->drawBitmapNinePartTiled(*background, {0, 0, 300, 120}, {22, 17, 38, 32});
}
BENCHMARK(BM_NinePartTooltip);

}  // namespace
