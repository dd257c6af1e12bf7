#include "resources/skin/OscArt.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/draw/CGraphicsPath.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

using namespace vgui;

namespace {

constexpr CColor kOscArtCell{32, 35, 41, 255};
constexpr CColor kOscArtEdge{70, 74, 84, 255};
constexpr CColor kOscArtWave{140, 210, 240, 255};
constexpr CColor kOscArtChosenCell{48, 40, 28, 255};
constexpr CColor kOscArtChosen{255, 176, 46, 255};
constexpr CCoord kSubShapeCellWidth = 36;
constexpr CCoord kSubShapeCellHeight = 34;
constexpr int kSubShapeCount = 6;

// One cycle of sub shape `shape` (sine, rounded square, triangle, saw, square, pulse) at phase
// 0..1, from -1 to 1.
double subShapeValue(int shape, double phase)
{
    switch (shape) {
    case 0:
        return std::sin(2 * std::numbers::pi * phase);
    case 1:
        return std::tanh(3 * std::sin(2 * std::numbers::pi * phase)) / std::tanh(3.0);
    case 2:
        return phase < 0.25 ? 4 * phase : phase < 0.75 ? 2 - 4 * phase : 4 * phase - 4;
    case 3:
        return phase < 0.5 ? 2 * phase : 2 * phase - 2;
    case 4:
        return phase < 0.5 ? 1 : -1;
    default:
        return phase < 0.25 ? 1 : -1;
    }
}

void drawSubShapeCell(CDrawContext& context, const CRect& cell, int shape, bool chosen)
{
    skin_art::drawEdgedRoundRect(context, CRect(cell).inset(1.5, 1.5), 3,
                                 chosen ? kOscArtChosenCell : kOscArtCell,
                                 chosen ? kOscArtChosen : kOscArtEdge);

    const CRect wave = CRect(cell).inset(7, 9);
    auto line = context.createGraphicsPath();
    constexpr int kSteps = 48;
    for (int i = 0; i <= kSteps; ++i) {
        const double phase = double(i) / kSteps;
        // Steps of the square and pulse are drawn upright: the value just before the edge first.
        const double value = subShapeValue(shape, std::min(phase, 0.9999));
        const CPoint at(wave.left + phase * wave.getWidth(), wave.top + (1 - value) * 0.5 * wave.getHeight());
        if (i == 0)
            line->beginSubpath(at);
        else
            line->addLine(at);
        if (i < kSteps && (shape >= 3)) {
            const double next = subShapeValue(shape, double(i + 1) / kSteps);
            if (std::abs(next - value) > 1)
                line->addLine(CPoint(at.x, wave.top + (1 - next) * 0.5 * wave.getHeight()));
        }
    }
    context.setFrameColor(chosen ? kOscArtChosen : kOscArtWave);
    context.setLineWidth(1.5);
    context.setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));
    context.drawGraphicsPath(*line, CDrawContext::kPathStroked);
}

// Six cells of 36 × 34 in two columns: unselected in the upper 102 pixels, selected below.
void drawSubShapes(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    const CCoord half = size.y / 2;
    for (int chosen = 0; chosen < 2; ++chosen)
        for (int shape = 0; shape < kSubShapeCount; ++shape) {
            const CPoint at((shape % 2) * kSubShapeCellWidth,
                            (shape / 2) * kSubShapeCellHeight + chosen * half);
            drawSubShapeCell(context, CRect(at, CPoint(kSubShapeCellWidth, kSubShapeCellHeight)), shape,
                             chosen != 0);
        }
}

// The title strip of one oscillator slot: a plate with the slot's name after the power light's
// place, and a divider at its right end.
void drawSlotHeader(CDrawContext& context, const CRect& strip, std::string_view title)
{
    skin_art::drawEdgedRoundRect(context, CRect(strip).inset(2, 2), 3, kOscArtCell, kOscArtEdge);
    context.setFont(kNormalFontSmall);
    context.setFontColor(kOscArtWave);
    context.drawString(title, CRect(strip.left + 22, strip.top, strip.left + 80, strip.bottom), kLeftText);
}

// The three main slots' headers side by side, 270 pixels each.
void drawMainHeaders(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    const char* titles[] = {"OSC A", "OSC B", "OSC C"};
    for (int slot = 0; slot < 3; ++slot)
        drawSlotHeader(context, CRect(slot * size.x / 3, 0, (slot + 1) * size.x / 3, size.y), titles[slot]);
}

void drawNoiseHeader(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    drawSlotHeader(context, CRect(0, 0, size.x, size.y), "NOISE");
}

void drawSubHeader(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    drawSlotHeader(context, CRect(0, 0, size.x, size.y), "SUB");
}

// The power light at the left of a header: off above, lit below; the rest stays clear so the
// header's title shows through.
void drawPowerLight(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    for (int lit = 0; lit < 2; ++lit) {
        const CCoord top = lit * size.y / 2;
        const CRect light(7, top + 8, 17, top + 18);
        context.setFillColor(lit ? kOscArtChosen : kOscArtCell);
        context.setFrameColor(lit ? kOscArtChosen : kOscArtEdge);
        context.setLineWidth(1);
        context.drawEllipse(light, kDrawFilledAndStroked);
    }
}

// Laid over a switched-off slot's panel.
void drawDisabledCover(CDrawContext& context, const CPoint& size)
{
    context.setFillColor(CColor(12, 13, 16, 170));
    context.drawRect(CRect(0, 0, size.x, size.y), kDrawFilled);
}

// The panels' small buttons: two cells stacked (at rest or off above, pressed or on below), each a
// rounded back with a glyph drawn by `glyph` (centre, state) in the state's colour.
template <typename Glyph>
void drawOscButtonCells(CDrawContext& context, const CPoint& size, Glyph glyph)
{
    context.setDrawMode(kAntiAliasing);
    for (int state = 0; state < 2; ++state) {
        const CRect cell = skin_art::drawButtonCellBack(context, state, size);
        const CColor colour = skin_art::buttonGlyphColour(state);
        context.setFrameColor(colour);
        context.setFillColor(colour);
        context.setLineWidth(1.5);
        context.setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));
        glyph(cell.getCenter(), state);
    }
}

// The wavetable panel's save button: an arrow down into a tray.
void drawOscSaveButton(CDrawContext& context, const CPoint& size)
{
    drawOscButtonCells(context, size,
                       [&](const CPoint& centre, int) { skin_art::drawSaveGlyph(context, centre, 0.7); });
}

// The embed buttons: a sheet with a folded corner, outlined while the file stays outside the
// preset, filled once it is kept inside it.
void drawOscEmbedButton(CDrawContext& context, const CPoint& size)
{
    drawOscButtonCells(context, size, [&](const CPoint& centre, int embedded) {
        auto sheet = context.createGraphicsPath();
        sheet->beginSubpath(CPoint(centre.x - 4, centre.y - 5.5));
        sheet->addLine(CPoint(centre.x + 1.5, centre.y - 5.5));
        sheet->addLine(CPoint(centre.x + 4, centre.y - 3));
        sheet->addLine(CPoint(centre.x + 4, centre.y + 5.5));
        sheet->addLine(CPoint(centre.x - 4, centre.y + 5.5));
        sheet->closeSubpath();
        context.drawGraphicsPath(*sheet, embedded ? CDrawContext::kPathFilled : CDrawContext::kPathStroked);
    });
}

// The wavetable panel's editor button: a pencil.
void drawOscOpenEditorButton(CDrawContext& context, const CPoint& size)
{
    drawOscButtonCells(context, size, [&](const CPoint& centre, int) {
        context.setLineWidth(3);
        context.drawLine(CPoint(centre.x - 2.5, centre.y + 2.5), CPoint(centre.x + 4, centre.y - 4));
        auto tip = context.createGraphicsPath();
        tip->beginSubpath(CPoint(centre.x - 5.5, centre.y + 5.5));
        tip->addLine(CPoint(centre.x - 4.5, centre.y + 1.5));
        tip->addLine(CPoint(centre.x - 1.5, centre.y + 4.5));
        tip->closeSubpath();
        context.drawGraphicsPath(*tip, CDrawContext::kPathFilled);
    });
}

// The multisample panel's envelope button: an attack, decay, sustain and release line.
void drawOscEnvelopeButton(CDrawContext& context, const CPoint& size)
{
    drawOscButtonCells(context, size, [&](const CPoint& centre, int) {
        auto line = context.createGraphicsPath();
        line->beginSubpath(CPoint(centre.x - 6, centre.y + 4));
        line->addLine(CPoint(centre.x - 3, centre.y - 5));
        line->addLine(CPoint(centre.x, centre.y - 1));
        line->addLine(CPoint(centre.x + 3, centre.y - 1));
        line->addLine(CPoint(centre.x + 6, centre.y + 4));
        context.drawGraphicsPath(*line, CDrawContext::kPathStroked);
    });
}

// The spectral panel's curve-edit button under its filter: a bar with a filter curve across it.
void drawOscCurveEditButton(CDrawContext& context, const CPoint& size)
{
    drawOscButtonCells(context, size, [&](const CPoint& centre, int) {
        auto curve = context.createGraphicsPath();
        constexpr int kSteps = 32;
        for (int i = 0; i <= kSteps; ++i) {
            const double x = double(i) / kSteps;
            const CPoint at(centre.x - 16 + 32 * x,
                            centre.y + 3 - 3.25 * (1 - std::cos(2 * std::numbers::pi * x)));
            if (i == 0)
                curve->beginSubpath(at);
            else
                curve->addLine(at);
        }
        context.drawGraphicsPath(*curve, CDrawContext::kPathStroked);
    });
}

// The spectral panel's filter-table rocker: a slim bar as wide as the filter view.
void drawOscFilterRocker(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    skin_art::drawRockerFrames(context, size, 1, 7);
}

// The granular panel's window button, under the small window view that covers it: a cell edged
// in the accent while the window settings show.
void drawGranularWindowButton(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    for (int shown = 0; shown < 2; ++shown) {
        const CRect cell = skin_art::cellOf(shown, size, 2);
        skin_art::drawEdgedRoundRect(context, CRect(cell).inset(0.5, 0.5), 3, kOscArtCell,
                                     shown ? kOscArtChosen : kOscArtEdge);
    }
}

// The granular window settings over the display: a dark plate, the window editor's well at the
// left and a rule between it and the values.
void drawGranularWindowSettings(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    context.setFillColor(CColor(18, 19, 23, 255));
    context.drawRect(CRect(0, 0, size.x, size.y), kDrawFilled);
    skin_art::drawEdgedRoundRect(context, CRect(9.5, 9.5, 90.5, 90.5), 3, kOscArtCell, kOscArtEdge);
    context.drawLine(CPoint(94.5, 9), CPoint(94.5, 91));
    context.drawLine(CPoint(0, 0.5), CPoint(size.x, 0.5));
    context.drawLine(CPoint(0, size.y - 0.5), CPoint(size.x, size.y - 0.5));
}

}  // namespace

std::vector<SkinArtPiece> oscArtPieces()
{
    return {
        {"panel_osc_sub_shapes", {72, 204}, drawSubShapes},
        {"panel_osc_headers", {810, 26}, drawMainHeaders},
        {"panel_osc_noise", {190, 26}, drawNoiseHeader},
        {"panel_osc_sub", {190, 26}, drawSubHeader},
        {"control_osc_power", {60, 52}, drawPowerLight},
        {"panel_osc_disabled", {270, 292}, drawDisabledCover},
        {"control_osc_save", {18, 36}, drawOscSaveButton},
        {"control_osc_embed", {18, 36}, drawOscEmbedButton},
        {"control_osc_open_editor", {20, 36}, drawOscOpenEditorButton},
        {"control_osc_envelope", {21, 42}, drawOscEnvelopeButton},
        {"control_osc_curve_edit", {68, 26}, drawOscCurveEditButton},
        {"control_osc_filter_rocker", {68, 36}, drawOscFilterRocker},
        {"control_osc_granular_window", {21, 42}, drawGranularWindowButton},
        {"panel_osc_granular_window_settings", {268, 100}, drawGranularWindowSettings},
    };
}
