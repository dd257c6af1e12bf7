/*
 * Paints the modulation matrix page's controls as states stacked downwards in one bitmap, and
 * lists each with its name, its size in points and its draw function. The skin's full list takes
 * these entries in, and rendering later calls each function with the listed size. The draw
 * functions keep no state of their own and share only the cell sizes from the header.
 */
#include "resources/skin/ModMatrixArt.h"

#include "resources/skin/MainPageArt.h"

#include "sdk/gui/draw/CDrawContext.h"

using namespace vgui;
using namespace mod_matrix_art;

namespace {

constexpr CColor kModMatrixArtGlyph{200, 206, 216, 255};
constexpr CColor kModMatrixArtGlyphLit{255, 176, 46, 255};

void drawSlotKnobStrip(CDrawContext& context, const CPoint& size)
{
    // 31 frames over a 270 degree sweep turn the pointer 9 degrees per frame.
    skin_art::drawKnobFrames(context, size, kSlotKnobFrames, 1.5);
}

// The options button: a labelled face with three bars at its left, lit while the menu is open.
void drawMatrixOptionsButton(CDrawContext& context, const CPoint& size)
{
    main_page_art::drawLabelledSwitch(context, size, {"   MATRIX OPTIONS"});
    const CCoord cellHeight = size.y / 2.;
    for (int row = 0; row < 2; ++row) {
        context.setFillColor(row ? kModMatrixArtGlyphLit : kModMatrixArtGlyph);
        // With 20-point cells the bars centre on y 5, 9 and 13 above, and on 25, 29 and 33 below.
        const CCoord centre = row * cellHeight + cellHeight / 2. - 1.;
        for (int bar = -1; bar <= 1; ++bar) {
            const CCoord y = centre + bar * 4.;
            context.drawRect(CRect(7., y - 0.75, 16., y + 0.75), kDrawFilled);
        }
    }
}

}  // namespace

std::vector<SkinArtPiece> modMatrixArtPieces()
{
    // The doubled height holds both states: 26 x 36 points for two 18-point cells.
    const CPoint switchSize{kSlotSwitchWidth, kSlotSwitchHeight * 2};
    return {
        {"button_matrix_options", {kOptionsButtonWidth, kOptionsButtonHeight * 2}, drawMatrixOptionsButton},
        {"control_knob_mod_slot", {kSlotKnobSize, kSlotKnobSize * kSlotKnobFrames}, drawSlotKnobStrip},
        // The row's on/off switches, each labelled with what it switches.
        {"button_mod_slot_bipolar", switchSize,
         [](CDrawContext& c, const CPoint& s) { main_page_art::drawLabelledSwitch(c, s, {"BIP"}); }},
        {"button_mod_slot_aux_invert", switchSize,
         [](CDrawContext& c, const CPoint& s) { main_page_art::drawLabelledSwitch(c, s, {"INV"}); }},
        {"button_mod_slot_bypass", switchSize,
         [](CDrawContext& c, const CPoint& s) { main_page_art::drawLabelledSwitch(c, s, {"BYP"}); }},
        {"button_mod_slot_beat_sync", switchSize,
         [](CDrawContext& c, const CPoint& s) { main_page_art::drawLabelledSwitch(c, s, {"BPM"}); }},
        {"button_mod_slot_smooth_link", switchSize,
         [](CDrawContext& c, const CPoint& s) { main_page_art::drawLabelledSwitch(c, s, {"LNK"}); }},
    };
}
