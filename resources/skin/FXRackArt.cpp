/*
 * Draws the splitters' band switches by handing each switch's labels to the shared labelled-switch
 * painter, which makes one column per label.
 */
#include "resources/skin/FXRackArt.h"

#include "resources/skin/MainPageArt.h"

using namespace vgui;

namespace {

void drawTwoBandSwitch(CDrawContext& context, const CPoint& size)
{
    main_page_art::drawLabelledSwitch(context, size, {"LOWS", "HIGHS"});
}

void drawThreeBandSwitch(CDrawContext& context, const CPoint& size)
{
    main_page_art::drawLabelledSwitch(context, size, {"LOWS", "MIDS", "HIGHS"});
}

void drawMidSideSwitch(CDrawContext& context, const CPoint& size)
{
    main_page_art::drawLabelledSwitch(context, size, {"MID", "SIDE"});
}

}  // namespace

std::vector<SkinArtPiece> fxRackArtPieces()
{
    // The width grows with the label count: 160 / 2 and 240 / 3 both give cells 80 wide, and 44 /
    // 2 makes them 22 high.
    return {
        {"fx_split_bands", {160, 44}, drawTwoBandSwitch},
        {"fx_split3_bands", {240, 44}, drawThreeBandSwitch},
        {"fx_splitms_bands", {160, 44}, drawMidSideSwitch},
    };
}
