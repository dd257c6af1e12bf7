#include "resources/skin/SkinArt.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "sdk/gui/draw/IPlatformFactory.h"

#include <cmath>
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

constexpr CColor kKnobFace{52, 56, 66, 255};
constexpr CColor kAccent{255, 176, 46, 255};
constexpr CColor kLedOff{44, 48, 40, 255};
constexpr CColor kLedOn{122, 214, 84, 255};

// The frames of a knob strip and the cells of the switches: square cells stacked downwards.
constexpr int kKnobFrames = 31;
constexpr CCoord kControlCell = 32.;
constexpr int kMeterLeds = 10;

CRect cellOf(int index, const CPoint& size, int count)
{
    const CCoord height = size.y / count;
    return CRect(0, height * index, size.x, height * (index + 1));
}

// A knob face with a pointer and a value arc, one frame per step from 135° clockwise over 270°.
void drawKnobStrip(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    for (int frame = 0; frame < kKnobFrames; ++frame) {
        const CRect cell = cellOf(frame, size, kKnobFrames);
        const CRect face = CRect(cell).inset(4, 4);
        context.setFillColor(kKnobFace);
        context.setFrameColor(kPanelEdge);
        context.setLineWidth(1);
        context.drawEllipse(face, kDrawFilledAndStroked);
        const double end = 135. + 270. * frame / (kKnobFrames - 1);
        if (frame > 0) {
            auto arc = context.createGraphicsPath();
            arc->addArc(CRect(cell).inset(1.5, 1.5), 135., end, true);
            context.setFrameColor(kAccent);
            context.setLineWidth(2);
            context.drawGraphicsPath(*arc, CDrawContext::kPathStroked);
        }
        const double angle = end * 3.14159265358979 / 180.;
        const CPoint centre = cell.getCenter();
        const double radius = face.getWidth() / 2. - 3.;
        context.setFrameColor(kLight);
        context.setLineWidth(2);
        context.drawLine(centre,
                         CPoint(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)));
    }
}

// Two cells: an empty ring above, a lit dot inside the ring below.
void drawRadio(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    for (int state = 0; state < 2; ++state) {
        const CRect cell = cellOf(state, size, 2);
        context.setFrameColor(kPanelEdge);
        context.setLineWidth(2);
        context.drawEllipse(CRect(cell).inset(6, 6), kDrawStroked);
        if (state) {
            context.setFillColor(kAccent);
            context.drawEllipse(CRect(cell).inset(11, 11), kDrawFilled);
        }
    }
}

// Two cells of a toggle: the lever down and dark, then up and lit.
void drawSwitch(CDrawContext& context, const CPoint& size)
{
    for (int state = 0; state < 2; ++state) {
        const CRect cell = cellOf(state, size, 2);
        const CRect slot = CRect(cell).inset(10, 4);
        context.setFillColor(kPanel);
        context.drawRect(slot, kDrawFilled);
        const CCoord half = slot.getHeight() / 2.;
        const CRect lever(slot.left, state ? slot.top : slot.top + half, slot.right,
                          state ? slot.top + half : slot.bottom);
        context.setFillColor(state ? kAccent : kPanelEdge);
        context.drawRect(CRect(lever).inset(1, 1), kDrawFilled);
    }
}

// Three cells of a rocker: pushed left, at rest, pushed right.
void drawRocker(CDrawContext& context, const CPoint& size)
{
    for (int state = 0; state < 3; ++state) {
        const CRect cell = cellOf(state, size, 3);
        context.setFillColor(kPanel);
        context.drawRect(CRect(cell).inset(1, 4), kDrawFilled);
        const CCoord half = cell.getWidth() / 2.;
        for (int side = 0; side < 2; ++side) {
            const bool pushed = (state == 0 && side == 0) || (state == 2 && side == 1);
            auto arrow = context.createGraphicsPath();
            const CPoint centre(cell.left + half * (side + 0.5), cell.getCenter().y);
            const double dir = side ? 1. : -1.;
            arrow->beginSubpath(CPoint(centre.x + 4 * dir, centre.y));
            arrow->addLine(CPoint(centre.x - 3 * dir, centre.y - 5));
            arrow->addLine(CPoint(centre.x - 3 * dir, centre.y + 5));
            arrow->closeSubpath();
            context.setFillColor(pushed ? kAccent : kGlyph);
            context.drawGraphicsPath(*arrow, CDrawContext::kPathFilled);
        }
    }
}

// A column of LEDs, unlit or lit.
void drawMeter(CDrawContext& context, const CPoint& size, const CColor& led)
{
    context.setFillColor(kPanel);
    context.drawRect(CRect(0, 0, size.x, size.y), kDrawFilled);
    for (int i = 0; i < kMeterLeds; ++i) {
        context.setFillColor(led);
        context.drawRect(CRect(cellOf(i, size, kMeterLeds)).inset(2, 1.5), kDrawFilled);
    }
}

void drawMeterOff(CDrawContext& context, const CPoint& size)
{
    drawMeter(context, size, kLedOff);
}

void drawMeterOn(CDrawContext& context, const CPoint& size)
{
    drawMeter(context, size, kLedOn);
}

// An envelope's play position marker: a disc with a dark rim, centred in its square.
void drawPlayMarker(CDrawContext& context, const CPoint& size, const CColor& fill)
{
    context.setDrawMode(kAntiAliasing);
    context.setFillColor(fill);
    context.setFrameColor(kPanel);
    context.setLineWidth(1.5);
    const CCoord r = size.x / 4.;
    const CPoint c(size.x / 2., size.y / 2.);
    context.drawEllipse(CRect(c.x - r, c.y - r, c.x + r, c.y + r), kDrawFilledAndStroked);
}

void drawSelectedPlayMarker(CDrawContext& context, const CPoint& size)
{
    drawPlayMarker(context, size, kLight);
}

void drawOtherPlayMarker(CDrawContext& context, const CPoint& size)
{
    drawPlayMarker(context, size, kGlyph);
}

void drawAccentPlayMarker(CDrawContext& context, const CPoint& size)
{
    drawPlayMarker(context, size, kAccent);
}

}  // namespace

const std::vector<SkinArtPiece>& skinArtPieces()
{
    static const std::vector<SkinArtPiece> pieces{
        {"overlay_tooltip", {76, 64}, drawTooltipPanel},
        {"hover_light", {40, 40}, drawHoverLight},
        {"panel_fx_module_divider", {4, 320}, drawModuleDivider},
        {"control_automation_lane_menu", {36, 16}, drawLaneMenuButton},
        {"control_knob_strip", {kControlCell, kControlCell * kKnobFrames}, drawKnobStrip},
        {"control_radio", {kControlCell, kControlCell * 2}, drawRadio},
        {"control_switch", {kControlCell, kControlCell * 2}, drawSwitch},
        {"control_rocker", {kControlCell * 2, kControlCell * 3 / 2.}, drawRocker},
        {"control_vu_off", {12, 100}, drawMeterOff},
        {"control_vu_on", {12, 100}, drawMeterOn},
        {"cursorBmp1", {17, 17}, drawSelectedPlayMarker},
        {"cursorBmp2", {17, 17}, drawOtherPlayMarker},
        {"cursorBmp3", {17, 17}, drawAccentPlayMarker},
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
