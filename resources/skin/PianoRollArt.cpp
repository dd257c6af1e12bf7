/*
 * Draws the piano roll's switches, lane tab, lane menu button and focus mark as vector shapes, and
 * lists them by name for the skin. The four glyph switches share one path: a helper paints the
 * cell of a state and leaves that state's colour in the context, then the caller draws its glyph
 * inside the returned rectangle. Colours and line width persist in the context between calls, so
 * the order of the setters matters. The tab, menu button and focus mark set up their own cells and
 * colours.
 */
#include "resources/skin/PianoRollArt.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGraphicsPath.h"

#include <algorithm>
#include <cmath>

using namespace vgui;
using skin_art::drawEdgedRoundRect;

namespace {

constexpr CColor kPianoRollArtBack{40, 43, 51, 255};
constexpr CColor kPianoRollArtEdge{90, 94, 104, 255};
constexpr CColor kPianoRollArtGlyph{200, 206, 216, 255};
constexpr CColor kPianoRollArtOn{255, 176, 46, 255};

// The cell of state `state` (0 off, 1 on) of a two-state switch, its back and edge drawn; the
// glyph colour of that state is set as fill and frame colour.
CRect pianoRollSwitchCell(CDrawContext& context, const CPoint& size, int state)
{
    // The states split the bitmap's height evenly, so a 16 x 32 switch has cells at y 0 to 16 and
    // 16 to 32.
    const CCoord height = size.y / 2;
    const CRect cell(0, height * state, size.x, height * (state + 1));
    context.setDrawMode(kAntiAliasing);
    // The half-point inset keeps the one-point edge line wholly inside the cell, so the two states
    // do not touch.
    drawEdgedRoundRect(context, CRect(cell).inset(0.5, 0.5), 3, kPianoRollArtBack,
                       state ? kPianoRollArtOn : kPianoRollArtEdge);
    const CColor glyph = state ? kPianoRollArtOn : kPianoRollArtGlyph;
    // Set after the back is drawn, because drawEdgedRoundRect leaves its own fill and edge colours
    // in the context. Callers rely on these two for their glyphs.
    context.setFillColor(glyph);
    context.setFrameColor(glyph);
    return cell;
}

// Note fold: three bars of notes pushed together.
void drawNoteFoldButton(CDrawContext& context, const CPoint& size)
{
    for (int state = 0; state < 2; ++state) {
        const CRect cell = pianoRollSwitchCell(context, size, state);
        const CCoord left = cell.left + 3;
        const CCoord width = cell.getWidth() - 6;
        // In a 16-point cell the width is 10, so the bars start 0, 3.5 and 1.5 points in. Each is
        // 5.5 long, and the furthest ends at 9, still within the width.
        const CCoord offsets[] = {0, width * 0.35, width * 0.15};
        for (int bar = 0; bar < 3; ++bar) {
            const CCoord top = cell.top + 3.5 + bar * 3.5;
            context.drawRect(CRect(left + offsets[bar], top, left + offsets[bar] + width * 0.55, top + 2),
                             kDrawFilled);
        }
    }
}

// Note preview: a small loudspeaker.
void drawNotePreviewButton(CDrawContext& context, const CPoint& size)
{
    for (int state = 0; state < 2; ++state) {
        const CRect cell = pianoRollSwitchCell(context, size, state);
        const CPoint c = cell.getCenter();
        auto speaker = context.createGraphicsPath();
        speaker->beginSubpath(CPoint(c.x - 5, c.y - 2));
        speaker->addLine(CPoint(c.x - 2, c.y - 2));
        speaker->addLine(CPoint(c.x + 2, c.y - 5));
        speaker->addLine(CPoint(c.x + 2, c.y + 5));
        speaker->addLine(CPoint(c.x - 2, c.y + 2));
        speaker->addLine(CPoint(c.x - 5, c.y + 2));
        speaker->closeSubpath();
        context.drawGraphicsPath(*speaker, CDrawContext::kPathFilled);
        // Only the on state gets the sound wave, so the two states differ in shape as well as
        // colour. The arc's box is centred on the speaker's mouth at c.x + 2, and the sweep from
        // -50 to 50 degrees bulges to the right. Its line is one point wide, as left by the cell's
        // edge.
        if (state) {
            auto wave = context.createGraphicsPath();
            wave->addArc(CRect(c.x - 1, c.y - 4, c.x + 5, c.y + 4), -50, 50, true);
            context.drawGraphicsPath(*wave, CDrawContext::kPathStroked);
        }
    }
}

// Pitch expression editing: a bending curve between two dots.
void drawPitchEditButton(CDrawContext& context, const CPoint& size)
{
    for (int state = 0; state < 2; ++state) {
        const CRect cell = pianoRollSwitchCell(context, size, state);
        const CCoord y = cell.getCenter().y;
        // The curve rises from left to right, since y grows downwards: in the upper 36 x 16 cell
        // it runs from (7, 11) to (29, 5).
        const CPoint from(cell.left + 7, y + 3);
        const CPoint to(cell.right - 7, y - 3);
        auto curve = context.createGraphicsPath();
        curve->beginSubpath(from);
        for (int step = 1; step <= 16; ++step) {
            const double u = step / 16.0;
            // Smoothstep easing leaves the curve level at both dots and steepest in the middle: u
            // 0.25 gives about 0.16, 0.5 gives 0.5 and 1 gives exactly 1, so the last step lands
            // on the end dot.
            const double eased = u * u * (3 - 2 * u);
            curve->addLine(CPoint(from.x + (to.x - from.x) * u, from.y + (to.y - from.y) * eased));
        }
        // Needed in each pass, because drawing the next cell's edge sets the width back to 1.
        context.setLineWidth(1.5);
        context.drawGraphicsPath(*curve, CDrawContext::kPathStroked);
        for (const CPoint& p : {from, to})
            context.drawEllipse(CRect(p.x - 2, p.y - 2, p.x + 2, p.y + 2), kDrawFilled);
    }
}

// Macro automation: eight thin lanes stacked.
void drawMacroLanesButton(CDrawContext& context, const CPoint& size)
{
    for (int state = 0; state < 2; ++state) {
        const CRect cell = pianoRollSwitchCell(context, size, state);
        for (int lane = 0; lane < 4; ++lane) {
            const CCoord top = cell.top + 3 + lane * 2.5;
            // The remainder runs 0, 1, 2, 3, so the bars grow from 0.35 to 0.71 of the cell's
            // width. At 36 points the longest is 25.56 and ends at x 31.56, inside the cell.
            const CCoord length = cell.getWidth() * (0.35 + 0.12 * ((lane * 5) % 4));
            context.drawRect(CRect(cell.left + 6, top, cell.left + 6 + length, top + 1.5), kDrawFilled);
        }
    }
}

// The keyboard-focus mark: a key cap outline with three keys.
void drawKeyboardFocusMark(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    const CRect outline = CRect(0, 0, size.x, size.y).inset(0.5, 0.5);
    // A translucent black dims whatever lies beneath the mark, while the outline and keys on top
    // stay fully opaque.
    context.setFillColor(CColor(0, 0, 0, 120));
    context.drawRect(outline, kDrawFilled);
    context.setFrameColor(kPianoRollArtOn);
    context.setLineWidth(1);
    context.drawRect(outline, kDrawStroked);
    context.setFillColor(kPianoRollArtOn);
    // Two points are kept free on each side. At 14 points wide a key's share is 3.33, and the half
    // point taken off both its ends leaves a one-point gap between neighbours.
    const CCoord key = (size.x - 4) / 3;
    for (int i = 0; i < 3; ++i)
        context.drawRect(CRect(2 + i * key + 0.5, size.y - 4.5, 2 + (i + 1) * key - 0.5, size.y - 2.5),
                         kDrawFilled);
}

// A lane tab at rest (top half) and selected (bottom half): a tab lifted from the strip, its top
// corners rounded and its bottom open onto the lanes.
void drawLaneTab(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    const CCoord height = size.y / 2;
    for (int state = 0; state < 2; ++state) {
        const CRect cell(0, height * state, size.x, height * (state + 1));
        drawEdgedRoundRect(context, CRect(cell.left + 1.5, cell.top + 1.5, cell.right - 1.5, cell.bottom + 1),
                           4, state ? CColor{58, 62, 72, 255} : kPianoRollArtBack,
                           state ? kPianoRollArtOn : kPianoRollArtEdge);
        // Painted after the body, so the accent bar covers it along the cell's last two points: y
        // 34 to 36 in a 68 x 36 bitmap.
        if (state) {
            context.setFillColor(kPianoRollArtOn);
            context.drawRect(CRect(cell.left + 6, cell.bottom - 2, cell.right - 6, cell.bottom), kDrawFilled);
        }
    }
}

// The add-lane button behind its "+": at rest (top half) and with its menu open (bottom half).
void drawLaneMenuButton(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    const CCoord height = size.y / 2;
    for (int state = 0; state < 2; ++state) {
        const CRect cell(0, height * state, size.x, height * (state + 1));
        // A 34 x 18 cell gets a 27 x 13 face, and the margin around it is left undrawn.
        drawEdgedRoundRect(context, CRect(cell).inset(3.5, 2.5), 3,
                           state ? kPianoRollArtEdge : kPianoRollArtBack,
                           state ? kPianoRollArtOn : kPianoRollArtEdge);
    }
}

}  // namespace

std::vector<SkinArtPiece> pianoRollArtPieces()
{
    // Each name becomes the PNG's file name when the skin is written, so it must be unique across
    // all lists. Heights of two-state pieces count both cells; the focus mark has a single state.
    return {
        {"button_note_fold", {16, 32}, drawNoteFoldButton},
        {"button_note_preview", {16, 32}, drawNotePreviewButton},
        {"button_pitch_edit", {36, 32}, drawPitchEditButton},
        {"button_macro_lanes", {36, 32}, drawMacroLanesButton},
        {"overlay_keyboard_focus", {14, 10}, drawKeyboardFocusMark},
        {"button_lane_tab", {68, 36}, drawLaneTab},
        {"control_automation_lane_menu", {34, 36}, drawLaneMenuButton},
    };
}
