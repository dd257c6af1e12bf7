#include "resources/skin/ControlArt.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGraphicsPath.h"

#include <cmath>
#include <iterator>
#include <string_view>

using namespace vgui;

namespace {

constexpr CColor kCtlArtPlate{34, 37, 44, 255};
constexpr CColor kCtlArtPlateLit{58, 62, 74, 255};
constexpr CColor kCtlArtEdge{96, 102, 114, 255};
constexpr CColor kCtlArtGroove{14, 15, 18, 255};
constexpr CColor kCtlArtFace{52, 56, 66, 255};
constexpr CColor kCtlArtAccent{255, 176, 46, 255};
constexpr CColor kCtlArtBlue{63, 167, 214, 255};
constexpr CColor kCtlArtGlyph{200, 206, 216, 255};
constexpr CColor kCtlArtGlyphDim{120, 126, 138, 255};
constexpr CColor kCtlArtLight{255, 244, 214, 255};
constexpr double kCtlArtPi = 3.14159265358979;

using skin_art::cellOf;

void ctlArtPlate(CDrawContext& context, const CRect& cell, const CColor& fill, const CColor& edge,
                 CCoord radius = 3.)
{
    skin_art::drawEdgedRoundRect(context, CRect(cell).inset(1.5, 1.5), radius, fill, edge);
}

void ctlArtLabel(CDrawContext& context, const CRect& r, std::string_view text, const CColor& colour)
{
    context.setFont(kNormalFontSmaller);
    context.setFontColor(colour);
    context.drawString(text, r, kCenterText);
}

// The editor's resize corner: three diagonal grip lines in the bottom right, at rest above and
// pressed (lit) below.
void drawResizeCorner(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    for (int state = 0; state < 2; ++state) {
        const CRect cell = cellOf(state, size, 2);
        context.setFrameColor(state ? kCtlArtAccent : kCtlArtGlyphDim);
        context.setLineWidth(1.5);
        context.setLineStyle(CLineStyle(CLineStyle::kLineCapRound));
        for (const double reach : {5., 10., 15.})
            context.drawLine(CPoint(cell.right - 3., cell.bottom - 3. - reach),
                             CPoint(cell.right - 3. - reach, cell.bottom - 3.));
    }
}

// A close button of three frames: at rest, hovered and pressed, each a plate with a cross.
void drawHoverCloseButton(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    const CColor plates[3] = {kCtlArtPlate, kCtlArtPlateLit, kCtlArtAccent};
    const CColor crosses[3] = {kCtlArtGlyphDim, kCtlArtLight, kCtlArtPlate};
    for (int state = 0; state < 3; ++state) {
        const CRect cell = cellOf(state, size, 3);
        ctlArtPlate(context, cell, plates[state], state == 1 ? kCtlArtAccent : kCtlArtEdge, 4.);
        const CPoint c = cell.getCenter();
        const double arm = cell.getWidth() / 5.;
        context.setFrameColor(crosses[state]);
        context.setLineWidth(2);
        context.setLineStyle(CLineStyle(CLineStyle::kLineCapRound));
        context.drawLine(CPoint(c.x - arm, c.y - arm), CPoint(c.x + arm, c.y + arm));
        context.drawLine(CPoint(c.x - arm, c.y + arm), CPoint(c.x + arm, c.y - arm));
    }
}

// A grid selector's sheet: four columns by two rows of numbered cells, unselected in the upper
// half and selected in the lower half.
void drawGridSwitchSheet(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    constexpr int kColumns = 4;
    constexpr int kRows = 2;
    const CCoord width = size.x / kColumns;
    const CCoord height = size.y / (2 * kRows);
    for (int half = 0; half < 2; ++half)
        for (int cell = 0; cell < kColumns * kRows; ++cell) {
            const CCoord left = (cell % kColumns) * width;
            const CCoord top = (half * kRows + cell / kColumns) * height;
            const CRect r(left, top, left + width, top + height);
            ctlArtPlate(context, r, half ? kCtlArtPlateLit : kCtlArtPlate,
                        half ? kCtlArtAccent : kCtlArtEdge);
            const char digit[2] = {static_cast<char>('1' + cell), 0};
            ctlArtLabel(context, r, digit, half ? kCtlArtLight : kCtlArtGlyph);
        }
}

// A small knob of 43 frames.
void drawFracKnobStrip(CDrawContext& context, const CPoint& size)
{
    skin_art::drawKnobFrames(context, size, kFracKnobFrames, 1.5);
}

// The pitch bender's wheel seen from the front, 43 frames: ridges rolling with the wheel and a lit
// mark at the value's height (bottom at 0, middle at rest, top at 1).
void drawPitchBenderStrip(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    for (int frame = 0; frame < kFracKnobFrames; ++frame) {
        const CRect cell = cellOf(frame, size, kFracKnobFrames);
        const double value = static_cast<double>(frame) / (kFracKnobFrames - 1);
        const CRect wheel = CRect(cell).inset(3, 1);
        context.setFillColor(kCtlArtGroove);
        context.drawRect(CRect(cell).inset(1, 0), kDrawFilled);
        auto body = context.createGraphicsPath();
        body->addRoundRect(wheel, 3);
        context.setFillColor(kCtlArtFace);
        context.drawGraphicsPath(*body, CDrawContext::kPathFilled);
        // Ridges on a turning drum: spaced by the cosine of their angle, rolling with the value.
        context.setLineWidth(1);
        context.setFrameColor(kCtlArtEdge);
        const double half = wheel.getHeight() / 2.;
        for (int ridge = 0; ridge < 12; ++ridge) {
            const double angle = (ridge / 12. + value / 6.) * 2. * kCtlArtPi;
            if (std::cos(angle) < 0.)
                continue;
            const double y = wheel.top + half - half * std::sin(angle);
            context.drawLine(CPoint(wheel.left + 2, y), CPoint(wheel.right - 2, y));
        }
        const double mark = wheel.bottom - 2. - value * (wheel.getHeight() - 4.);
        context.setFrameColor(kCtlArtAccent);
        context.setLineWidth(2);
        context.drawLine(CPoint(wheel.left + 1, mark), CPoint(wheel.right - 1, mark));
    }
}

// The fader's track: a dark groove with scale ticks each side.
void drawFaderTrack(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    const double mid = size.x / 2.;
    context.setLineWidth(1);
    context.setFrameColor(kCtlArtEdge);
    for (double y = 6.; y <= size.y - 6.; y += 10.) {
        context.drawLine(CPoint(1, y + 0.5), CPoint(mid - 4, y + 0.5));
        context.drawLine(CPoint(mid + 4, y + 0.5), CPoint(size.x - 1, y + 0.5));
    }
    auto groove = context.createGraphicsPath();
    groove->addRoundRect(CRect(mid - 2, 2, mid + 2, size.y - 2), 2);
    context.setFillColor(kCtlArtGroove);
    context.drawGraphicsPath(*groove, CDrawContext::kPathFilled);
}

// The fader's cap: a ridged plate with a lit centre line.
void drawFaderHandle(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    ctlArtPlate(context, CRect(0, 0, size.x, size.y), kCtlArtPlateLit, kCtlArtEdge, 2.);
    context.setFrameColor(kCtlArtLight);
    context.setLineWidth(1);
    context.drawLine(CPoint(3, size.y / 2.), CPoint(size.x - 3, size.y / 2.));
}

// The modulation arc of two frames: a ring in blue for the selected source above, in amber for
// other sources below.
void drawModArc(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    const CColor colours[2] = {kCtlArtBlue, kCtlArtAccent};
    for (int state = 0; state < 2; ++state) {
        const CRect cell = cellOf(state, size, 2);
        auto arc = context.createGraphicsPath();
        arc->addArc(CRect(cell).inset(3, 3), 135., 405., true);
        context.setFrameColor(colours[state]);
        context.setLineWidth(2.5);
        context.setLineStyle(CLineStyle(CLineStyle::kLineCapRound));
        context.drawGraphicsPath(*arc, CDrawContext::kPathStroked);
    }
}

// The value box's modulation handle: a small tab with a triangle, lit blue above and grey (other
// sources or bypassed) below.
void drawParamGlow(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    const CColor colours[2] = {kCtlArtBlue, kCtlArtGlyphDim};
    for (int state = 0; state < 2; ++state) {
        const CRect cell = cellOf(state, size, 2);
        CColor glow = colours[state];
        glow.alpha = 70;
        context.setFillColor(glow);
        context.drawEllipse(cell, kDrawFilled);
        auto tip = context.createGraphicsPath();
        tip->beginSubpath(CPoint(cell.left + 2, cell.bottom - 1));
        tip->addLine(CPoint(cell.right - 2, cell.bottom - 1));
        tip->addLine(CPoint(cell.getCenter().x, cell.top + 1));
        tip->closeSubpath();
        context.setFillColor(colours[state]);
        context.drawGraphicsPath(*tip, CDrawContext::kPathFilled);
    }
}

// The vector knob's modulation handle: a dim dot (other sources) above and a lit, haloed dot (the
// selected source) below.
void drawVectorKnobHandle(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    for (int state = 0; state < 2; ++state) {
        const CRect cell = cellOf(state, size, 2);
        if (state) {
            CColor halo = kCtlArtBlue;
            halo.alpha = 80;
            context.setFillColor(halo);
            context.drawEllipse(CRect(cell).inset(1, 1), kDrawFilled);
        }
        context.setFillColor(state ? kCtlArtBlue : kCtlArtGlyphDim);
        context.setFrameColor(state ? kCtlArtLight : kCtlArtEdge);
        context.setLineWidth(1);
        context.drawEllipse(CRect(cell).inset(4, 4), kDrawFilledAndStroked);
    }
}

// The text switch's rows: four labelled rows divided by rules; the switch draws its selection
// over them.
void drawTextSwitchRows(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    constexpr std::string_view kCtlArtRowLabels[] = {"A", "B", "C", "D"};
    constexpr int kRowCount = static_cast<int>(std::size(kCtlArtRowLabels));
    context.setFillColor(kCtlArtPlate);
    context.drawRect(CRect(0, 0, size.x, size.y), kDrawFilled);
    for (int row = 0; row < kRowCount; ++row) {
        const CRect r = cellOf(row, size, kRowCount);
        if (row > 0) {
            context.setFrameColor(kCtlArtEdge);
            context.setLineWidth(1);
            context.drawLine(CPoint(2, r.top + 0.5), CPoint(size.x - 2, r.top + 0.5));
        }
        ctlArtLabel(context, r, kCtlArtRowLabels[row], kCtlArtGlyph);
    }
}

// The wavetable import panel: a heading, the group names on the left and one box per drop zone at
// the zones' fixed places (x 118–258, y 40–280), each with what a drop there does.
void drawWTImportPanel(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    ctlArtPlate(context, CRect(0, 0, size.x, size.y), CColor(24, 26, 31, 245), kCtlArtEdge, 6.);
    ctlArtLabel(context, CRect(0, 10, size.x, 30), "Drop to import", kCtlArtLight);
    struct ImportZoneArt
    {
        CRect rect;
        std::string_view caption;
    };
    const ImportZoneArt zones[] = {
        {{118, 40, 258, 61}, "zero-snap"},  {{118, 70, 258, 91}, "pitch follow"},
        {{118, 100, 258, 121}, "estimate"}, {{118, 133, 258, 154}, "pitch average"},
        {{118, 166, 183, 187}, "256"},      {{193, 166, 258, 187}, "512"},
        {{118, 196, 183, 217}, "1024"},     {{193, 196, 258, 217}, "2048"},
        {{118, 229, 183, 250}, "Sample"},   {{193, 229, 258, 250}, "Granular"},
        {{118, 259, 183, 280}, "Spectral"},
    };
    for (const auto& zone : zones) {
        ctlArtPlate(context, zone.rect, kCtlArtPlate, kCtlArtEdge);
        ctlArtLabel(context, zone.rect, zone.caption, kCtlArtGlyph);
    }
    const ImportZoneArt groups[] = {
        {{8, 40, 112, 91}, "Dynamic pitch"},   {{8, 100, 112, 121}, "Frequency"},
        {{8, 133, 112, 154}, "Frame size"},    {{8, 166, 112, 217}, "FFT size"},
        {{8, 229, 112, 280}, "Audio file as"},
    };
    for (const auto& group : groups)
        ctlArtLabel(context, group.rect, group.caption, kCtlArtGlyphDim);
}

}  // namespace

std::vector<SkinArtPiece> controlArtPieces()
{
    return {
        {"control_resize_corner", {20, 40}, drawResizeCorner},
        {"control_hover_close", {24, 72}, drawHoverCloseButton},
        {"control_grid_switch", {80, 64}, drawGridSwitchSheet},
        {"control_frac_knob", {24, kFracKnobFrameHeight * kFracKnobFrames}, drawFracKnobStrip},
        {"control_pitch_bender", {20, kFracKnobFrameHeight * kFracKnobFrames}, drawPitchBenderStrip},
        {"control_fader_track", {20, 120}, drawFaderTrack},
        {"control_fader_handle", {20, 12}, drawFaderHandle},
        {"control_mod_arc", {32, 64}, drawModArc},
        {"control_param_glow", {12, 16}, drawParamGlow},
        {"control_vector_knob_handle", {16, 32}, drawVectorKnobHandle},
        {"control_text_switch_rows", {40, 80}, drawTextSwitchRows},
        {"panel_wt_import", {270, 292}, drawWTImportPanel},
    };
}
