#include "sdk/gui/draw/CDrawContext.h"

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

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

// The labels of a page of 12 × 24 knobs, each centred under its knob; neighbours differ, so no
// label repeats the text drawn just before it, and no two pages share a label.
std::vector<std::string> pageLabels(int page)
{
    static const char* const kNames[] = {"Cutoff", "Resonance", "Drive", "Env Amt", "Key Trk", "Mix", "Pan"};
    std::vector<std::string> labels;
    for (int i = 0; i < 288; ++i)
        labels.push_back(std::string(kNames[i % 7]) + " " + std::to_string(page * 100 + i / 7 + 1));
    return labels;
}

// The label pages a benchmark draws in turn: one page is a repaint of the same labels; two pages
// are more texts than a font keeps shaped (it keeps most of them); sixteen pages return to a label
// only after a font has let it go, so every label is shaped again.
std::vector<std::vector<std::string>> labelPages(int count)
{
    std::vector<std::vector<std::string>> pages;
    for (int page = 0; page < count; ++page)
        pages.push_back(pageLabels(page));
    return pages;
}

CRect labelRect(int index)
{
    const int row = index / 24, col = index % 24;
    return CRect(col * 49. + 1, row * 60. + 43, col * 49. + 45, row * 60. + 55);
}

// The page's labels, out of line so that a profile shows one page's cost.
[[gnu::noinline]] void drawLabels(CDrawContext& context, const std::vector<std::string>& labels)
{
    for (int i = 0; i < 288; ++i)
        context.drawString(labels[static_cast<size_t>(i)], labelRect(i), kCenterText);
}

void BM_LabelPage(benchmark::State& state)
{
    const double scale = state.range(0) / 100.;
    const auto pages = labelPages(static_cast<int>(state.range(1)));
    auto context = COffscreenContext::create(kEditorSize, scale);
    size_t page = 0;
    for (auto _ : state) {
        context->beginDraw();
        context->setFillColor(CColor(30, 32, 36));
        context->drawRect(CRect(CPoint(), kEditorSize), kDrawFilled);
        context->setDrawMode(kAntiAliasing | kNonIntegralMode);
        context->setFont(kNormalFontSmaller);
        context->setFontColor(kWhiteCColor);
        drawLabels(*context, pages[page++ % pages.size()]);
        context->endDraw();
    }
    state.SetItemsProcessed(state.iterations() * 288);
}
BENCHMARK(BM_LabelPage)
    ->ArgNames({"scale", "pages"})
    ->ArgsProduct({{100, 200}, {1, 2, 16}})
    ->Unit(benchmark::kMicrosecond);

// The reference's labels: ascentLessDescent is the font's ascent less its descent.
[[gnu::noinline]] void drawLabelsDirect(cairo_t* cr, PangoLayout* layout,
                                        const std::vector<std::string>& labels, double ascentLessDescent)
{
    for (int i = 0; i < 288; ++i) {
        const std::string& text = labels[static_cast<size_t>(i)];
        const CRect r = labelRect(i);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        const double width = logical.width / double(PANGO_SCALE);
        const double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
        cairo_save(cr);
        cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
        cairo_clip(cr);
        cairo_move_to(cr, r.left + (r.getWidth() - width) / 2.,
                      r.top + r.getHeight() / 2. + ascentLessDescent / 2. - baseline);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
    }
}

// The reference: the same page drawn with cairo and Pango directly, one context and one layout
// reused for every label, each label measured and drawn from one shaping, clipped to its rectangle.
void BM_LabelPageDirectPango(benchmark::State& state)
{
    const double scale = state.range(0) / 100.;
    const auto pages = labelPages(static_cast<int>(state.range(1)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kEditorSize.x * scale),
                                                          int(kEditorSize.y * scale));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    PangoContext* pango = pango_cairo_create_context(cr);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(pango, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(pango, FALSE);
    PangoLayout* layout = pango_layout_new(pango);
    PangoFontDescription* description = pango_font_description_from_string("Liberation Sans");
    pango_font_description_set_absolute_size(description, 10 * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    auto font = kNormalFontSmaller->getPlatformFont();
    const double ascent = font->getAscent(), descent = font->getDescent();
    size_t page = 0;
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 30 / 255., 32 / 255., 36 / 255.);
        cairo_rectangle(cr, 0, 0, kEditorSize.x, kEditorSize.y);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        drawLabelsDirect(cr, layout, pages[page++ % pages.size()], ascent - descent);
        cairo_surface_flush(surface);
    }
    state.SetItemsProcessed(state.iterations() * 288);
    pango_font_description_free(description);
    g_object_unref(layout);
    g_object_unref(pango);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_LabelPageDirectPango)
    ->ArgNames({"scale", "pages"})
    ->ArgsProduct({{100, 200}, {1, 2, 16}})
    ->Unit(benchmark::kMicrosecond);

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
