#pragma once

#include "sdk/gui/base/CPoint.h"
#include "sdk/gui/base/CRect.h"
#include "sdk/gui/draw/CBitmap.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vgui {
class CDrawContext;
}

// One bitmap of the default skin, drawn in code from its size in points, so that every scale
// factor gets a sharp rendition of the same drawing.
struct SkinArtPiece
{
    const char* name;
    vgui::CPoint size;
    void (*draw)(vgui::CDrawContext& context, const vgui::CPoint& size);
};

// Every bitmap of the default skin, in a fixed order.
const std::vector<SkinArtPiece>& skinArtPieces();

// The scale factors a skin carries, each in its own folder ("1x", "2x").
inline constexpr int kSkinScaleFactors[] = {1, 2};

// The piece drawn at a scale factor: size × scaleFactor pixels.
vgui::SharedPointer<vgui::CBitmap> renderSkinArt(const SkinArtPiece& piece, double scaleFactor);

// Drawing the pieces share.
namespace skin_art {
// Cell `index` of `count` equal cells stacked downwards in a piece of the given size.
vgui::CRect cellOf(int index, const vgui::CPoint& size, int count);
// Three cells of a rocker stacked downwards (pushed left, at rest, pushed right): a dark bar
// barInset points inside the cell's top and bottom with an arrow arrowHeight points high in each
// half, the pushed side's arrow lit.
void drawRockerFrames(vgui::CDrawContext& context, const vgui::CPoint& size, vgui::CCoord barInset,
                      vgui::CCoord arrowHeight);
// The rounded back of cell `state` of a two-cell button (0 at rest or off, 1 pressed or on), dark
// at rest and raised pressed; answers the cell.
vgui::CRect drawButtonCellBack(vgui::CDrawContext& context, int state, const vgui::CPoint& size);
// A save glyph, an arrow down into a tray, about 14 × 15 points at scale 1 around `centre`; stroked
// and filled in the context's frame and fill colours at its line width.
void drawSaveGlyph(vgui::CDrawContext& context, const vgui::CPoint& centre, double scale);
// A round rectangle filled and edged one point wide; the context keeps those colours and width.
void drawEdgedRoundRect(vgui::CDrawContext& context, const vgui::CRect& body, vgui::CCoord radius,
                        const vgui::CColor& fill, const vgui::CColor& edge);
// The colour of a two-cell button's glyph: light at rest, the accent pressed or on.
vgui::CColor buttonGlyphColour(int state);
// A knob strip: a face with a pointer and a value arc, one frame per step from 135° clockwise
// over 270°, frames stacked downwards; the arc and pointer drawn strokeWidth wide.
void drawKnobFrames(vgui::CDrawContext& context, const vgui::CPoint& size, int frames,
                    vgui::CCoord strokeWidth);
}  // namespace skin_art

// Writes every piece as <skinFolder>/<n>x/<name>.png for each scale factor n, creating the
// folders. Answers an error text naming the file that could not be written, or an empty text.
std::string writeSkinArt(const std::filesystem::path& skinFolder);
