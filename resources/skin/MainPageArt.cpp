/*
 * Paints the main page's tabs and buttons, along with the labelled switch that other pages' art
 * reuses. Apart from the expand button, each painter only works out cell rectangles and leaves the
 * look to one shared face routine. Sheets are laid out from the origin with the state at rest in
 * the upper half and the lit state in the lower half, so both halves must keep the same column
 * order.
 */
#include "resources/skin/MainPageArt.h"

#include "resources/skin/SkinArt.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGraphicsPath.h"

#include <iterator>
#include <string_view>

using namespace vgui;

namespace {

constexpr CColor kMainArtPlate{34, 37, 44, 255};
constexpr CColor kMainArtPlateLit{58, 62, 74, 255};
constexpr CColor kMainArtEdge{96, 102, 114, 255};
constexpr CColor kMainArtAccent{255, 176, 46, 255};
constexpr CColor kMainArtText{200, 206, 216, 255};
constexpr CColor kMainArtTextLit{255, 244, 214, 255};

// One labelled button face in a cell: a rounded plate, lit with an accent edge and underline when
// on.
void drawLabelledFace(CDrawContext& context, const CRect& cell, std::string_view label, bool on)
{
    context.setDrawMode(kAntiAliasing);
    skin_art::drawEdgedRoundRect(context, CRect(cell).inset(1.5, 1.5), 3,
                                 on ? kMainArtPlateLit : kMainArtPlate, on ? kMainArtAccent : kMainArtEdge);
    // The underline ends 2 points above the cell's bottom, just inside the plate's edge, which is
    // inset by 1.5.
    if (on) {
        context.setFillColor(kMainArtAccent);
        context.drawRect(CRect(cell.left + 5, cell.bottom - 4, cell.right - 5, cell.bottom - 2), kDrawFilled);
    }
    // The label's font shrinks from 10 points until the label fits between the plate's edges.
    const CCoord room = cell.getWidth() - 6.;
    // Sets the starting size again for each label; otherwise a label would begin at the size the
    // previous one had shrunk to. It must also precede the loop, because the width is measured
    // with the current font.
    context.setFont(kNormalFontSmaller);
    // Each pass measures with the font set by the pass before and stops at the first size that
    // fits. Size 6 is the smallest tried, and a label still too wide there is drawn at 6 anyway.
    for (CCoord size = 9.5; size >= 6. && context.getStringWidth(label) > room; size -= 0.5)
        context.setFont(kNormalFontSmaller, size);
    context.setFontColor(on ? kMainArtTextLit : kMainArtText);
    // Ending the text box 2 points early lifts the centred label by 1 point, away from the
    // underline, and does so in both states so that the text doesn't jump.
    context.drawString(label, CRect(cell.left, cell.top, cell.right, cell.bottom - 2), kCenterText);
}

// An on/off button of two cells stacked, off above.
void drawOnOffLabel(CDrawContext& context, const CPoint& size, std::string_view off, std::string_view on)
{
    const CCoord half = size.y / 2.;
    drawLabelledFace(context, CRect(0, 0, size.x, half), off, false);
    drawLabelledFace(context, CRect(0, half, size.x, size.y), on, true);
}

}  // namespace

namespace main_page_art {

void drawPageSelectorTabs(CDrawContext& context, const CPoint& size)
{
    constexpr std::string_view kPageNames[] = {"OSC", "ROUTING", "FX", "MATRIX", "GLOBAL", "FILTER"};
    constexpr int kCells = 7;
    // The width is split into seven while six names are drawn, so the rightmost seventh stays
    // empty: at 700 wide the tabs fill 0 to 600. A name's place in the array is its column.
    const CCoord width = size.x / kCells;
    const CCoord height = size.y / 2.;
    for (int row = 0; row < 2; ++row)
        for (int page = 0; page < static_cast<int>(std::size(kPageNames)); ++page)
            drawLabelledFace(context,
                             CRect(page * width, row * height, (page + 1) * width, (row + 1) * height),
                             kPageNames[page], row == 1);
}

void drawClipTabButton(CDrawContext& context, const CPoint& size)
{
    drawOnOffLabel(context, size, "CLIP", "CLIP");
}

void drawArpTabButton(CDrawContext& context, const CPoint& size)
{
    drawOnOffLabel(context, size, "ARP", "ARP");
}

void drawShowMidiOutButton(CDrawContext& context, const CPoint& size)
{
    // The caption itself changes with the state here, while the other on/off buttons repeat the
    // same word.
    drawOnOffLabel(context, size, "MIDI OUT", "VOICES");
}

void drawBrowserButton(CDrawContext& context, const CPoint& size)
{
    drawOnOffLabel(context, size, "BROWSE", "BROWSE");
}

void drawExpandButton(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    const CCoord half = size.y / 2.;
    for (int state = 0; state < 2; ++state) {
        const CRect cell(0, state * half, size.x, (state + 1) * half);
        auto plate = context.createGraphicsPath();
        plate->addRoundRect(CRect(cell).inset(1.5, 1.5), 3);
        context.setFillColor(kMainArtPlate);
        context.drawGraphicsPath(*plate, CDrawContext::kPathFilled);
        // Two chevrons, pointing down to expand and up to collapse.
        const CPoint centre = cell.getCenter();
        // The sign mirrors both the chevrons' places and their shape. With y growing downwards, 1
        // puts the tip 2 below y and the arms 2 above it, pointing down; -1 swaps them.
        const double direction = state ? -1. : 1.;
        context.setFrameColor(state ? kMainArtAccent : kMainArtText);
        context.setLineWidth(1.5);
        for (const double offset : {-3., 2.}) {
            auto chevron = context.createGraphicsPath();
            const double y = centre.y + offset * direction;
            chevron->beginSubpath(CPoint(centre.x - 5, y - 2 * direction));
            chevron->addLine(CPoint(centre.x, y + 2 * direction));
            chevron->addLine(CPoint(centre.x + 5, y - 2 * direction));
            context.drawGraphicsPath(*chevron, CDrawContext::kPathStroked);
        }
    }
}

void drawFilterSelector(CDrawContext& context, const CPoint& size)
{
    drawLabelledSwitch(context, size, {"FILTER 1", "FILTER 2"});
}

void drawLabelledSwitch(CDrawContext& context, const CPoint& size,
                        std::initializer_list<std::string_view> labels)
{
    // Returning early keeps the cell width from being divided by zero.
    if (labels.size() == 0)
        return;
    // For example, 240 by 44 with three labels gives cells of 80 by 22, and the third label's lit
    // face covers x 160 to 240, y 22 to 44.
    const CCoord width = size.x / static_cast<double>(labels.size());
    const CCoord height = size.y / 2.;
    for (int row = 0; row < 2; ++row) {
        int cell = 0;
        for (const std::string_view label : labels) {
            drawLabelledFace(context,
                             CRect(cell * width, row * height, (cell + 1) * width, (row + 1) * height), label,
                             row == 1);
            ++cell;
        }
    }
}

}  // namespace main_page_art
