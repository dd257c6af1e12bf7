/*
 * Paints the XY field, its handle and the dimming cover, and pairs each painter with a key and a
 * bitmap size in one table. The painters keep no state and lay out from the size they are handed.
 * The selector's painter is borrowed from the main page's art.
 */
#include "resources/skin/FilterPageArt.h"

#include "resources/skin/MainPageArt.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGraphicsPath.h"

#include <cmath>

using namespace vgui;

namespace {

// Alpha 0 makes this fill add no colour, so only the grid and axis lines show.
constexpr CColor kFilterArtField{20, 22, 27, 0};
constexpr CColor kFilterArtGrid{120, 128, 142, 46};
constexpr CColor kFilterArtAxis{160, 168, 182, 90};
constexpr CColor kFilterArtHandle{255, 176, 46, 255};
constexpr CColor kFilterArtHandleLit{255, 226, 150, 255};

// A see-through field with an eight-by-four grid and the two centre axes, so the response stays
// readable beneath it.
void drawFilterXYField(CDrawContext& context, const CPoint& size)
{
    context.setFillColor(kFilterArtField);
    context.drawRect(CRect(0, 0, size.x, size.y), kDrawFilled);
    context.setLineWidth(1);
    context.setFrameColor(kFilterArtGrid);
    // Running from 1 to 7 leaves the outer edges without a line. Flooring and adding 0.5 centres a
    // one-point line on a pixel column at normal scale: column 2 of a 772-wide field falls at 193
    // and is drawn at 193.5.
    for (int column = 1; column < 8; ++column) {
        const CCoord x = std::floor(size.x * column / 8.) + 0.5;
        context.drawLine(CPoint(x, 0), CPoint(x, size.y));
    }
    for (int row = 1; row < 4; ++row) {
        const CCoord y = std::floor(size.y * row / 4.) + 0.5;
        context.drawLine(CPoint(0, y), CPoint(size.x, y));
    }
    // The axes land exactly on grid column 4 and row 2 (386.5 and 111.5 at 772 by 222), so they
    // must come after the grid to blend over those fainter lines.
    context.setFrameColor(kFilterArtAxis);
    context.drawLine(CPoint(std::floor(size.x / 2.) + 0.5, 0), CPoint(std::floor(size.x / 2.) + 0.5, size.y));
    context.drawLine(CPoint(0, std::floor(size.y / 2.) + 0.5), CPoint(size.x, std::floor(size.y / 2.) + 0.5));
}

// A ring with a dot, twice: normal above, hovered (brighter, filled) below.
void drawFilterXYHandle(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    const CCoord half = size.y / 2.;
    for (int state = 0; state < 2; ++state) {
        const CRect cell(0, state * half, size.x, (state + 1) * half);
        const CColor colour = state ? kFilterArtHandleLit : kFilterArtHandle;
        auto ring = context.createGraphicsPath();
        ring->addEllipse(CRect(cell).inset(1.5, 1.5));
        // The faint fill goes down before the stroke, so the ring and the dot stay at full
        // strength on top of it.
        if (state) {
            context.setFillColor(CColor(colour.red, colour.green, colour.blue, 70));
            context.drawGraphicsPath(*ring, CDrawContext::kPathFilled);
        }
        context.setLineWidth(1.5);
        context.setFrameColor(colour);
        context.drawGraphicsPath(*ring, CDrawContext::kPathStroked);
        const CPoint centre = cell.getCenter();
        context.setFillColor(colour);
        context.drawEllipse(CRect(centre.x - 2, centre.y - 2, centre.x + 2, centre.y + 2), kDrawFilled);
    }
}

// Laid over the panel of a switched-off filter: the panel's colours dimmed as an oscillator's.
void drawFilterDisabledCover(CDrawContext& context, const CPoint& size)
{
    // Alpha 170 of 255 covers two thirds, so about a third of the panel beneath still shows
    // through.
    context.setFillColor(CColor(12, 13, 16, 170));
    context.drawRect(CRect(0, 0, size.x, size.y), kDrawFilled);
}

}  // namespace

std::vector<SkinArtPiece> filterPageArtPieces()
{
    return {
        {"filter_selector", {160, 48}, main_page_art::drawFilterSelector},
        {"filter_xy_background", {kFilterDisplayWidth, kFilterDisplayHeight}, drawFilterXYField},
        {"filter_xy_handle", {16, 32}, drawFilterXYHandle},
        {"panel_filter_disabled", {kFilterCoverWidth, kFilterCoverHeight}, drawFilterDisabledCover},
    };
}
