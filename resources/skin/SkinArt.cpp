#include "resources/skin/SkinArt.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "sdk/gui/draw/IPlatformFactory.h"

#include <fstream>

using namespace vgui;

namespace {

constexpr CColor kPanel{24, 26, 31, 235};
constexpr CColor kPanelEdge{96, 102, 114, 255};
constexpr CColor kLight{255, 244, 214, 255};
constexpr CColor kDivider{70, 74, 84, 255};
constexpr CColor kGlyph{200, 206, 216, 255};

// A rounded panel with a one-point edge; its corners fit the nine-part insets 22/17/38/32.
void drawTooltipPanel(CDrawContext& context, const CPoint& size)
{
    auto path = context.createGraphicsPath();
    path->addRoundRect(CRect(1, 1, size.x - 1, size.y - 1), 8);
    context.setFillColor(kPanel);
    context.setFrameColor(kPanelEdge);
    context.setLineWidth(1);
    context.drawGraphicsPath(*path, CDrawContext::kPathFilled);
    context.drawGraphicsPath(*path, CDrawContext::kPathStroked);
}

// A soft round light: rings fading out from the centre.
void drawHoverLight(CDrawContext& context, const CPoint& size)
{
    constexpr int kRings = 12;
    for (int i = 0; i < kRings; ++i) {
        const double inset = (size.x / 2.) * i / kRings;
        CColor ring = kLight;
        ring.alpha = static_cast<uint8_t>(14 + 10 * i);
        context.setFillColor(ring);
        context.drawEllipse(CRect(0, 0, size.x, size.y).inset(inset, inset * size.y / size.x), kDrawFilled);
    }
}

// A vertical rule between effect modules, lit on its left edge.
void drawModuleDivider(CDrawContext& context, const CPoint& size)
{
    context.setFillColor(kDivider);
    context.drawRect(CRect(0, 0, size.x, size.y), kDrawFilled);
    CColor lit = kDivider;
    lit.red = lit.green = lit.blue = 110;
    context.setFillColor(lit);
    context.drawRect(CRect(0, 0, size.x / 2, size.y), kDrawFilled);
}

// Two halves side by side, at rest and pressed, each with a downward arrow.
void drawLaneMenuButton(CDrawContext& context, const CPoint& size)
{
    const CCoord half = size.x / 2;
    for (int state = 0; state < 2; ++state) {
        const CRect cell(half * state, 0, half * (state + 1), size.y);
        context.setFillColor(state ? kPanelEdge : kPanel);
        context.drawRect(CRect(cell).inset(0.5, 0.5), kDrawFilled);
        auto arrow = context.createGraphicsPath();
        const CPoint centre = cell.getCenter();
        arrow->beginSubpath(CPoint(centre.x - 4, centre.y - 2));
        arrow->addLine(CPoint(centre.x + 4, centre.y - 2));
        arrow->addLine(CPoint(centre.x, centre.y + 3));
        arrow->closeSubpath();
        context.setFillColor(kGlyph);
        context.drawGraphicsPath(*arrow, CDrawContext::kPathFilled);
    }
}

}  // namespace

const std::vector<SkinArtPiece>& skinArtPieces()
{
    static const std::vector<SkinArtPiece> pieces{
        {"overlay_tooltip", {76, 64}, drawTooltipPanel},
        {"hover_light", {40, 40}, drawHoverLight},
        {"panel_fx_module_divider", {4, 320}, drawModuleDivider},
        {"control_automation_lane_menu", {36, 16}, drawLaneMenuButton},
    };
    return pieces;
}

SharedPointer<CBitmap> renderSkinArt(const SkinArtPiece& piece, double scaleFactor)
{
    return renderBitmapOffscreen(piece.size, scaleFactor,
                                 [&](CDrawContext& context) { piece.draw(context, piece.size); });
}

std::string writeSkinArt(const std::filesystem::path& skinFolder)
{
    for (const int scale : kSkinScaleFactors) {
        const auto folder = skinFolder / (std::to_string(scale) + "x");
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error)
            return "cannot create " + folder.string() + ": " + error.message();
        for (const auto& piece : skinArtPieces()) {
            const auto file = folder / (std::string(piece.name) + ".png");
            auto bitmap = renderSkinArt(piece, scale);
            auto* platformBitmap = bitmap ? bitmap->getPlatformBitmap() : nullptr;
            const auto png = platformBitmap
                                 ? getPlatformFactory().createMemoryPNGRepresentation(*platformBitmap)
                                 : std::vector<uint8_t>();
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            if (png.empty() ||
                !out.write(reinterpret_cast<const char*>(png.data()),
                           static_cast<std::streamsize>(png.size())) ||
                !out.flush())
                return "cannot write " + file.string();
        }
    }
    return {};
}
