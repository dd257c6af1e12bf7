#include "resources/skin/SkinArt.h"

#include "resources/skin/ButtonArt.h"
#include "resources/skin/ControlArt.h"
#include "resources/skin/FXRackArt.h"
#include "resources/skin/FilterPageArt.h"
#include "resources/skin/MainPageArt.h"
#include "resources/skin/ModMatrixArt.h"
#include "resources/skin/OscArt.h"
#include "resources/skin/PianoRollArt.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CGraphicsPath.h"
#include "sdk/gui/draw/IPlatformFactory.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

using namespace vgui;

namespace {

constexpr CColor kPanel{24, 26, 31, 235};
constexpr CColor kPanelEdge{96, 102, 114, 255};
constexpr CColor kLight{255, 244, 214, 255};
constexpr CColor kDivider{70, 74, 84, 255};
constexpr CColor kGlyph{200, 206, 216, 255};

// A rounded panel filled and edged, one point inside the piece's bounds.
void drawEdgedPanel(CDrawContext& context, const CPoint& size, CCoord radius, const CColor& edge,
                    CCoord edgeWidth)
{
    auto path = context.createGraphicsPath();
    path->addRoundRect(CRect(1, 1, size.x - 1, size.y - 1), radius);
    context.setFillColor(kPanel);
    context.setFrameColor(edge);
    context.setLineWidth(edgeWidth);
    context.drawGraphicsPath(*path, CDrawContext::kPathFilled);
    context.drawGraphicsPath(*path, CDrawContext::kPathStroked);
}

// A rounded panel with a one-point edge; its corners fit the nine-part insets 22/17/38/32.
void drawTooltipPanel(CDrawContext& context, const CPoint& size)
{
    drawEdgedPanel(context, size, 8, kPanelEdge, 1);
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

// A horizontal rule between rows of the effect lists (a row as wide as the list, as high as the
// rule), lit on its top edge.
void drawModuleDivider(CDrawContext& context, const CPoint& size)
{
    context.setFillColor(kDivider);
    context.drawRect(CRect(0, 0, size.x, size.y), kDrawFilled);
    CColor lit = kDivider;
    lit.red = lit.green = lit.blue = 110;
    context.setFillColor(lit);
    context.drawRect(CRect(0, 0, size.x, size.y / 2), kDrawFilled);
}

constexpr CColor kKnobFace{52, 56, 66, 255};
constexpr CColor kAccent{255, 176, 46, 255};
constexpr CColor kLedOff{44, 48, 40, 255};
constexpr CColor kLedOn{122, 214, 84, 255};

// The frames of a knob strip and the cells of the switches: square cells stacked downwards.
constexpr int kKnobFrames = 31;
constexpr CCoord kControlCell = 32.;
constexpr int kMeterLeds = 10;

using skin_art::cellOf;

void drawKnobStrip(CDrawContext& context, const CPoint& size)
{
    skin_art::drawKnobFrames(context, size, kKnobFrames, 2.);
}

// The vector knob's face: 121 frames of 36 × 36 from 135° clockwise over 270°, a shaded disc with
// a pointer; the knob draws its value dot and modulation ring around it. The knob strokes its dot
// on a circle 5 pixels inside the cell's edge before it draws the face, so the disc stays clear of
// that circle (the cell is transparent there) and the dot shows around it.
constexpr int kVectorKnobFrames = 121;
constexpr CCoord kVectorKnobCell = 36;
constexpr CCoord kVectorKnobFaceInset = 8.;

void drawVectorKnobFaces(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    for (int frame = 0; frame < kVectorKnobFrames; ++frame) {
        const CRect cell = cellOf(frame, size, kVectorKnobFrames);
        const CRect face = CRect(cell).inset(kVectorKnobFaceInset, kVectorKnobFaceInset);
        context.setFillColor(kKnobFace);
        context.setFrameColor(kPanelEdge);
        context.setLineWidth(1.5);
        context.drawEllipse(face, kDrawFilledAndStroked);
        const double angle = (135. + 270. * frame / (kVectorKnobFrames - 1)) * 3.14159265358979 / 180.;
        const CPoint centre = cell.getCenter();
        const double inner = face.getWidth() / 2. * 0.25;
        const double outer = face.getWidth() / 2. - 2.;
        context.setFrameColor(kLight);
        context.setLineWidth(2);
        context.drawLine(CPoint(centre.x + inner * std::cos(angle), centre.y + inner * std::sin(angle)),
                         CPoint(centre.x + outer * std::cos(angle), centre.y + outer * std::sin(angle)));
    }
}

// The cover of controls that the page takes away: the editor's background, mostly opaque, in
// both cells of a button (a cover never fires), so the controls beneath show faintly.
void drawControlCover(CDrawContext& context, const CPoint& size)
{
    context.setFillColor(CColor(18, 19, 23, 210));
    context.drawRect(CRect(0, 0, size.x, size.y), kDrawFilled);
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
    skin_art::drawRockerFrames(context, size, 4, 10);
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

// The modulation-source tab badges: one row of 16 points per use count (0 to 9), the plain badge
// on the left and the selected tab's on the right (18 points in); count 0 shows no badge.
constexpr int kBadgeRows = 10;
constexpr CColor kBadgeFill{66, 72, 84, 255};

void drawModTabBadges(CDrawContext& context, const CPoint&)
{
    context.setFont(kNormalFontSmaller);
    for (int count = 1; count < kBadgeRows; ++count)
        for (int selected = 0; selected < 2; ++selected) {
            const CRect badge(selected * 18, count * 16, selected * 18 + 17, count * 16 + 15);
            auto path = context.createGraphicsPath();
            path->addRoundRect(CRect(badge).inset(0.5, 0.5), 4);
            context.setFillColor(selected ? kAccent : kBadgeFill);
            context.drawGraphicsPath(*path, CDrawContext::kPathFilled);
            context.setFontColor(selected ? kPanel : kGlyph);
            context.drawString(std::to_string(count), badge, kCenterText);
        }
}

// The drag image's back: a rounded accent-edged panel the source's name and badge sit on.
void drawModDragOverlay(CDrawContext& context, const CPoint& size)
{
    drawEdgedPanel(context, size, 6, kAccent, 1);
    context.setFillColor(kAccent);
    context.drawRect(CRect(6, size.y / 2 - 6, 9, size.y / 2 + 6), kDrawFilled);
}

// The four frames of a modulation-source tab, stacked: at rest, highlighted (its page shown),
// selected and highlighted, selected alone.
constexpr int kModTabFrames = 4;
constexpr CCoord kModTabFrameHeight = 24;

void drawModTabFrames(CDrawContext& context, const CPoint& size)
{
    const CColor fills[kModTabFrames] = {
        {34, 37, 44, 255}, {46, 50, 60, 255}, {58, 62, 74, 255}, {40, 43, 52, 255}};
    for (int frame = 0; frame < kModTabFrames; ++frame) {
        const CCoord top = frame * kModTabFrameHeight;
        skin_art::drawEdgedRoundRect(context,
                                     CRect(0.5, top + 0.5, size.x - 0.5, top + kModTabFrameHeight - 0.5), 3,
                                     fills[frame], frame >= 2 ? kAccent : kPanelEdge);
        if (frame >= 2) {
            context.setFillColor(kAccent);
            context.drawRect(CRect(3, top + kModTabFrameHeight - 3, size.x - 3, top + kModTabFrameHeight - 1),
                             kDrawFilled);
        }
    }
}

// The four frames of a wavetable thumbnail slot, stacked: empty, a used frame, the current frame
// and a marked frame.
constexpr int kThumbSlotFrames = 4;
constexpr CCoord kThumbSlotHeight = 76;

void drawThumbSlots(CDrawContext& context, const CPoint& size)
{
    for (int frame = 0; frame < kThumbSlotFrames; ++frame) {
        const CRect cell =
            CRect(1, frame * kThumbSlotHeight + 1, size.x - 1, (frame + 1) * kThumbSlotHeight - 9);
        auto path = context.createGraphicsPath();
        path->addRoundRect(cell, 3);
        context.setLineWidth(1);
        if (frame == 0) {
            context.setFrameColor(kDivider);
            context.drawGraphicsPath(*path, CDrawContext::kPathStroked);
            continue;
        }
        const CColor fills[] = {{0, 0, 0, 0}, {34, 37, 44, 255}, {52, 48, 36, 255}, {44, 40, 52, 255}};
        context.setFillColor(fills[frame]);
        context.drawGraphicsPath(*path, CDrawContext::kPathFilled);
        context.setFrameColor(frame == 2 ? kAccent : frame == 3 ? kGlyph : kPanelEdge);
        context.drawGraphicsPath(*path, CDrawContext::kPathStroked);
    }
}

// The grip drawn on the selected tab: two columns of three square dots on whole points, so that
// every scale covers the same share of the piece.
void drawTabDragIcon(CDrawContext& context, const CPoint& size)
{
    context.setFillColor(kGlyph);
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 3; ++row) {
            const CCoord x = std::floor(size.x / 2) - 3 + column * 4;
            const CCoord y = std::floor(size.y / 2) - 5 + row * 4;
            context.drawRect(CRect(x, y, x + 2, y + 2), kDrawFilled);
        }
}

using skin_art::drawButtonCellBack;

// Two cells of a kick button, at rest and pressed, each with an arrow pointing left (undo) or
// right (redo) that turns back at its tail.
void drawHookArrow(CDrawContext& context, const CPoint& size, double direction)
{
    context.setDrawMode(kAntiAliasing);
    for (int state = 0; state < 2; ++state) {
        const CRect cell = drawButtonCellBack(context, state, size);
        const CColor colour = state ? kAccent : kGlyph;
        const CPoint centre = cell.getCenter();
        const double reach = cell.getWidth() * 0.3;
        const CPoint tip(centre.x + direction * reach, centre.y - 2);
        const CPoint tail(centre.x - direction * reach, centre.y - 2);
        auto shaft = context.createGraphicsPath();
        shaft->beginSubpath(CPoint(tip.x - direction * 4, tip.y));
        shaft->addLine(tail);
        shaft->addLine(CPoint(tail.x, centre.y + 5));
        shaft->addLine(CPoint(centre.x, centre.y + 5));
        context.setFrameColor(colour);
        context.setLineWidth(2);
        context.drawGraphicsPath(*shaft, CDrawContext::kPathStroked);
        auto head = context.createGraphicsPath();
        head->beginSubpath(CPoint(tip.x - direction * 6, tip.y - 5));
        head->addLine(tip);
        head->addLine(CPoint(tip.x - direction * 6, tip.y + 5));
        head->closeSubpath();
        context.setFillColor(colour);
        context.drawGraphicsPath(*head, CDrawContext::kPathFilled);
    }
}

void drawUndoButton(CDrawContext& context, const CPoint& size)
{
    drawHookArrow(context, size, -1.);
}

void drawRedoButton(CDrawContext& context, const CPoint& size)
{
    drawHookArrow(context, size, 1.);
}

// The preset bar's save button: an arrow down into a tray, at rest above pressed.
void drawSavePresetButton(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    for (int state = 0; state < 2; ++state) {
        const CRect cell = drawButtonCellBack(context, state, size);
        const CColor colour = state ? kAccent : kGlyph;
        context.setFrameColor(colour);
        context.setFillColor(colour);
        context.setLineWidth(2);
        skin_art::drawSaveGlyph(context, cell.getCenter(), 1.);
    }
}

// A dark plate with rounded corners under a header button's glyph.
void drawPlate(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    auto plate = context.createGraphicsPath();
    plate->addRoundRect(CRect(0.5, 0.5, size.x - 0.5, size.y - 0.5), 5);
    context.setFillColor(kPanel);
    context.drawGraphicsPath(*plate, CDrawContext::kPathFilled);
}

// The main menu button: three bars over a dark plate.
void drawMainMenuButton(CDrawContext& context, const CPoint& size)
{
    drawPlate(context, size);
    context.setFillColor(kGlyph);
    const double barWidth = size.x * 0.4;
    const double left = (size.x - barWidth) / 2.;
    for (int bar = -1; bar <= 1; ++bar) {
        const double y = size.y / 2. + bar * 6.;
        context.drawRect(CRect(left, y - 1., left + barWidth, y + 1.), kDrawFilled);
    }
}

// The logo: three cycles of a wave over a dark plate.
void drawLogo(CDrawContext& context, const CPoint& size)
{
    drawPlate(context, size);
    auto wave = context.createGraphicsPath();
    constexpr int kSteps = 96;
    for (int i = 0; i <= kSteps; ++i) {
        const double x = 8. + (size.x - 16.) * i / kSteps;
        const double y = size.y / 2. - (size.y * 0.3) * std::sin(6. * 3.14159265358979 * i / kSteps) *
                                           (1. - 0.6 * i / kSteps);
        if (i == 0)
            wave->beginSubpath(CPoint(x, y));
        else
            wave->addLine(CPoint(x, y));
    }
    context.setFrameColor(kAccent);
    context.setLineWidth(2);
    context.drawGraphicsPath(*wave, CDrawContext::kPathStroked);
}

// An arrow dropping into a tray, in the glyph colour or lit.
void drawDragExport(CDrawContext& context, const CPoint& size, const CColor& colour)
{
    context.setDrawMode(kAntiAliasing);
    context.setFrameColor(colour);
    context.setFillColor(colour);
    context.setLineWidth(2);
    const double mid = size.x / 2.;
    context.drawLine(CPoint(mid, 3), CPoint(mid, size.y - 9));
    auto head = context.createGraphicsPath();
    head->beginSubpath(CPoint(mid - 6, size.y - 13));
    head->addLine(CPoint(mid + 6, size.y - 13));
    head->addLine(CPoint(mid, size.y - 6));
    head->closeSubpath();
    context.drawGraphicsPath(*head, CDrawContext::kPathFilled);
    auto tray = context.createGraphicsPath();
    tray->beginSubpath(CPoint(4, size.y - 10));
    tray->addLine(CPoint(4, size.y - 3));
    tray->addLine(CPoint(size.x - 4, size.y - 3));
    tray->addLine(CPoint(size.x - 4, size.y - 10));
    context.drawGraphicsPath(*tray, CDrawContext::kPathStroked);
}

void drawDragExportIdle(CDrawContext& context, const CPoint& size)
{
    drawDragExport(context, size, kGlyph);
}

void drawDragExportActive(CDrawContext& context, const CPoint& size)
{
    drawDragExport(context, size, kAccent);
}

constexpr int kNumVoiceButtons = 8;
constexpr int kNumVoiceRows = 6;

// The voice buttons side by side in three rows: normal, highlighted (the voice sounding) and
// disabled (above the voice count).
void drawVoiceButtons(CDrawContext& context, const CPoint& size)
{
    const CColor fills[3] = {kPanelEdge, kAccent, kPanel};
    const double width = size.x / kNumVoiceButtons;
    for (int state = 0; state < 3; ++state) {
        const CRect row = cellOf(state, size, 3);
        for (int i = 0; i < kNumVoiceButtons; ++i) {
            CColor fill = fills[state];
            if (state == 1)
                fill.alpha = 110;
            context.setFillColor(fill);
            context.drawRect(CRect(width * i, row.top, width * (i + 1), row.bottom).inset(1, 1), kDrawFilled);
        }
    }
}

// The six frames of the row selector: six segments, one of them lit per frame.
void drawRowSelector(CDrawContext& context, const CPoint& size)
{
    const double width = size.x / kNumVoiceRows;
    for (int frame = 0; frame < kNumVoiceRows; ++frame) {
        const CRect cell = cellOf(frame, size, kNumVoiceRows);
        for (int i = 0; i < kNumVoiceRows; ++i) {
            context.setFillColor(i == frame ? kAccent : kPanelEdge);
            context.drawRect(CRect(width * i, cell.top, width * (i + 1), cell.bottom).inset(1, 3),
                             kDrawFilled);
        }
    }
}

// The marker of a running path LFO: a lit dot in a soft ring.
void drawPlaybackPosition(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(CDrawMode(kAntiAliasing | kNonIntegralMode));
    CColor ring = kAccent;
    ring.alpha = 90;
    context.setFillColor(ring);
    context.drawEllipse(CRect(0, 0, size.x, size.y), kDrawFilled);
    context.setFillColor(kAccent);
    context.drawEllipse(CRect(0, 0, size.x, size.y).inset(size.x / 4., size.y / 4.), kDrawFilled);
}

// The field under an LFO shape: a dark panel with a thin edge.
void drawShapeBackground(CDrawContext& context, const CPoint& size)
{
    context.setFillColor(kPanel);
    context.drawRect(CRect(0, 0, size.x, size.y), kDrawFilled);
    context.setFrameColor(kDivider);
    context.setLineWidth(1.);
    context.drawRect(CRect(0.5, 0.5, size.x - 0.5, size.y - 0.5), kDrawStroked);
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

// The wavetable editor's page: a plain panel with a darker band behind the thumbnail strip.
void drawWTEditorPanel(CDrawContext& context, const CPoint& size)
{
    context.setFillColor(kPanel);
    context.drawRect(CRect(0, 0, size.x, size.y), kDrawFilled);
    context.setFillColor(CColor(14, 15, 18, 255));
    context.drawRect(CRect(0, 508, size.x, 596), kDrawFilled);
    context.setFrameColor(kDivider);
    context.setLineWidth(1.);
    context.drawRect(CRect(0.5, 0.5, size.x - 0.5, size.y - 0.5), kDrawStroked);
}

// The slot behind one thumbnail, four frames stacked: empty, used, current, marked.
void drawWTThumbnailSlots(CDrawContext& context, const CPoint& size)
{
    const CColor fills[] = {{18, 19, 23, 255}, {32, 35, 41, 255}, {150, 210, 120, 255}, {90, 120, 160, 255}};
    context.setDrawMode(kAntiAliasing);
    for (int state = 0; state < 4; ++state) {
        const CRect cell = cellOf(state, size, 4);
        auto slot = context.createGraphicsPath();
        slot->addRoundRect(CRect(cell).inset(1.5, 1.5), 3);
        context.setFillColor(fills[state]);
        context.setFrameColor(kDivider);
        context.setLineWidth(1.);
        context.drawGraphicsPath(*slot, CDrawContext::kPathFilled);
        context.drawGraphicsPath(*slot, CDrawContext::kPathStroked);
    }
}

// The strip's "add a table" button, three frames stacked: at rest, hovered, pressed.
void drawWTAddButton(CDrawContext& context, const CPoint& size)
{
    const CColor glyphs[] = {kGlyph, kLight, kAccent};
    context.setDrawMode(kAntiAliasing);
    for (int state = 0; state < 3; ++state) {
        const CRect cell = cellOf(state, size, 3);
        const CPoint centre = cell.getCenter();
        auto back = context.createGraphicsPath();
        back->addRoundRect(CRect(cell).inset(1, 1), 4);
        context.setFillColor(state == 2 ? kPanelEdge : kPanel);
        context.drawGraphicsPath(*back, CDrawContext::kPathFilled);
        context.setFrameColor(glyphs[state]);
        context.setLineWidth(3.);
        const double reach = cell.getHeight() * 0.25;
        context.drawLine(CPoint(centre.x - reach, centre.y), CPoint(centre.x + reach, centre.y));
        context.drawLine(CPoint(centre.x, centre.y - reach), CPoint(centre.x, centre.y + reach));
    }
}

}  // namespace

// The clip slots' play button: three cells stacked, off (an outlined triangle), on (a filled
// accent triangle) and the pulse drawn over the off cell while a clip waits to start (a glow).
// The play triangle inside a cell: outlined when idle, filled with the accent when playing.
void drawPlayTriangle(CDrawContext& context, const CRect& box, bool playing)
{
    const CPoint centre = box.getCenter();
    const double half = std::min(box.getWidth(), box.getHeight()) * 0.3;
    auto triangle = context.createGraphicsPath();
    triangle->beginSubpath(CPoint(centre.x - half * 0.8, centre.y - half));
    triangle->addLine(CPoint(centre.x + half, centre.y));
    triangle->addLine(CPoint(centre.x - half * 0.8, centre.y + half));
    triangle->closeSubpath();
    if (!playing) {
        context.setFrameColor(kGlyph);
        context.setLineWidth(1.5);
        context.drawGraphicsPath(*triangle, CDrawContext::kPathStroked);
    } else {
        context.setFillColor(kAccent);
        context.drawGraphicsPath(*triangle, CDrawContext::kPathFilled);
    }
}

void drawClipPlayButton(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    for (int cell = 0; cell < 3; ++cell) {
        const CRect box = cellOf(cell, size, 3);
        if (cell == 2) {
            const CPoint centre = box.getCenter();
            const double half = std::min(box.getWidth(), box.getHeight()) * 0.3;
            auto glow = context.createGraphicsPath();
            glow->addEllipse(CRect(centre.x - half * 1.5, centre.y - half * 1.5, centre.x + half * 1.5,
                                   centre.y + half * 1.5));
            context.setFillColor(CColor(kAccent.red, kAccent.green, kAccent.blue, 140));
            context.drawGraphicsPath(*glow, CDrawContext::kPathFilled);
            continue;
        }
        drawPlayTriangle(context, box, cell == 1);
    }
}

// The preset list's play button: idle above, playing below.
void drawPresetPlayButton(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    for (int cell = 0; cell < 2; ++cell)
        drawPlayTriangle(context, cellOf(cell, size, 2), cell == 1);
}

// The preset list's rating star: an outline above, filled with the accent below.
void drawPresetStar(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    for (int cell = 0; cell < 2; ++cell) {
        const CRect box = cellOf(cell, size, 2);
        const CPoint centre = box.getCenter();
        const double outer = std::min(box.getWidth(), box.getHeight()) * 0.45;
        const double inner = outer * 0.42;
        auto star = context.createGraphicsPath();
        for (int point = 0; point < 10; ++point) {
            const double radius = point % 2 ? inner : outer;
            const double angle = -M_PI / 2 + point * M_PI / 5;
            const CPoint corner(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
            if (point == 0)
                star->beginSubpath(corner);
            else
                star->addLine(corner);
        }
        star->closeSubpath();
        if (cell == 0) {
            context.setFrameColor(kGlyph);
            context.setLineWidth(1.);
            context.drawGraphicsPath(*star, CDrawContext::kPathStroked);
        } else {
            context.setFillColor(kAccent);
            context.drawGraphicsPath(*star, CDrawContext::kPathFilled);
        }
    }
}

// The on-screen keys: one octave 105 wide, each 56-px row a key state (white keys 15 px wide
// below, the upper 39 px split into one strip per semitone). The playing keyboard's image holds a
// pressed key and a pressed key beside a pressed white neighbour (no left edge); the trigger keys'
// image a playing slot, the span-keyboard clip and the recorded slot, each with its content strip
// along the top.
namespace {

constexpr double kKeyRow = 56.;
constexpr double kKeyUpper = 39.;
constexpr double kKeyUpperEdges[13] = {0, 10, 19, 27, 36, 45, 54, 63, 71, 80, 88, 97, 105};

void drawKeyRow(CDrawContext& context, double top, const CColor& white, const CColor& black, bool leftEdges)
{
    context.setFillColor(white);
    context.drawRect(CRect(0, top, 105, top + kKeyRow), kDrawFilled);
    context.setFrameColor(kDivider);
    context.setLineWidth(1.);
    for (int key = leftEdges ? 0 : 1; key < 7; ++key)
        context.drawLine(CPoint(key * 15. + 0.5, top + kKeyUpper), CPoint(key * 15. + 0.5, top + kKeyRow));
    context.setFillColor(black);
    for (int semitone : {1, 3, 6, 8, 10})
        context.drawRect(
            CRect(kKeyUpperEdges[semitone] + 1, top, kKeyUpperEdges[semitone + 1] - 1, top + kKeyUpper),
            kDrawFilled);
}

}  // namespace

// The keys at rest beneath a keyboard control: octaves of white keys with their black keys from
// the left edge on, the last one cut at the bed's width.
void drawKeyBed(CDrawContext& context, const CPoint& size)
{
    for (double left = 0.; left < size.x; left += 105.) {
        context.setFillColor(CColor(236, 238, 242, 255));
        context.drawRect(CRect(left, 0, std::min(left + 105., size.x), kKeyRow), kDrawFilled);
        context.setFrameColor(kDivider);
        context.setLineWidth(1.);
        for (int key = 0; key < 7 && left + key * 15. < size.x; ++key)
            context.drawLine(CPoint(left + key * 15. + 0.5, 0), CPoint(left + key * 15. + 0.5, kKeyRow));
        context.setFillColor(CColor(28, 30, 36, 255));
        for (int semitone : {1, 3, 6, 8, 10})
            if (left + kKeyUpperEdges[semitone + 1] <= size.x)
                context.drawRect(CRect(left + kKeyUpperEdges[semitone] + 1, 0,
                                       left + kKeyUpperEdges[semitone + 1] - 1, kKeyUpper),
                                 kDrawFilled);
    }
}

void drawPlayingKeys(CDrawContext& context, const CPoint&)
{
    const CColor white(255, 214, 150, 255);
    const CColor black(200, 130, 30, 255);
    drawKeyRow(context, 0., white, black, true);
    drawKeyRow(context, kKeyRow, white, black, false);
}

void drawTriggerKeys(CDrawContext& context, const CPoint&)
{
    const CColor rows[3][2] = {{CColor(150, 230, 200, 255), CColor(60, 160, 130, 255)},
                               {CColor(240, 240, 240, 255), CColor(150, 150, 150, 255)},
                               {CColor(250, 140, 130, 255), CColor(200, 60, 50, 255)}};
    for (int row = 0; row < 3; ++row) {
        const double top = row * kKeyRow;
        drawKeyRow(context, top, rows[row][0], rows[row][1], true);
        context.setFillColor(rows[row][1]);
        context.drawRect(CRect(0, top, 105, top + 5), kDrawFilled);
    }
}

namespace skin_art {

CRect cellOf(int index, const CPoint& size, int count)
{
    const CCoord height = size.y / count;
    return CRect(0, height * index, size.x, height * (index + 1));
}

void drawEdgedRoundRect(CDrawContext& context, const CRect& body, CCoord radius, const CColor& fill,
                        const CColor& edge)
{
    auto path = context.createGraphicsPath();
    path->addRoundRect(body, radius);
    context.setFillColor(fill);
    context.drawGraphicsPath(*path, CDrawContext::kPathFilled);
    context.setFrameColor(edge);
    context.setLineWidth(1);
    context.drawGraphicsPath(*path, CDrawContext::kPathStroked);
}

void drawRockerFrames(CDrawContext& context, const CPoint& size, CCoord barInset, CCoord arrowHeight)
{
    const CCoord reach = arrowHeight / 2.;
    for (int state = 0; state < 3; ++state) {
        const CRect cell = cellOf(state, size, 3);
        context.setFillColor(kPanel);
        context.drawRect(CRect(cell).inset(1, barInset), kDrawFilled);
        const CCoord half = cell.getWidth() / 2.;
        for (int side = 0; side < 2; ++side) {
            const bool pushed = (state == 0 && side == 0) || (state == 2 && side == 1);
            auto arrow = context.createGraphicsPath();
            const CPoint centre(cell.left + half * (side + 0.5), cell.getCenter().y);
            const double dir = side ? 1. : -1.;
            arrow->beginSubpath(CPoint(centre.x + 0.8 * reach * dir, centre.y));
            arrow->addLine(CPoint(centre.x - 0.6 * reach * dir, centre.y - reach));
            arrow->addLine(CPoint(centre.x - 0.6 * reach * dir, centre.y + reach));
            arrow->closeSubpath();
            context.setFillColor(pushed ? kAccent : kGlyph);
            context.drawGraphicsPath(*arrow, CDrawContext::kPathFilled);
        }
    }
}

CRect drawButtonCellBack(CDrawContext& context, int state, const CPoint& size)
{
    const CRect cell = cellOf(state, size, 2);
    auto back = context.createGraphicsPath();
    back->addRoundRect(CRect(cell).inset(1, 1), 3);
    context.setFillColor(state ? kPanelEdge : kPanel);
    context.drawGraphicsPath(*back, CDrawContext::kPathFilled);
    return cell;
}

void drawSaveGlyph(CDrawContext& context, const CPoint& centre, double scale)
{
    const auto at = [&](double x, double y) { return CPoint(centre.x + x * scale, centre.y + y * scale); };
    auto tray = context.createGraphicsPath();
    tray->beginSubpath(at(-7, 1));
    tray->addLine(at(-7, 7));
    tray->addLine(at(7, 7));
    tray->addLine(at(7, 1));
    tray->beginSubpath(at(0, -8));
    tray->addLine(at(0, 1));
    context.drawGraphicsPath(*tray, CDrawContext::kPathStroked);
    auto head = context.createGraphicsPath();
    head->beginSubpath(at(-5, -2));
    head->addLine(at(0, 4));
    head->addLine(at(5, -2));
    head->closeSubpath();
    context.drawGraphicsPath(*head, CDrawContext::kPathFilled);
}

CColor buttonGlyphColour(int state)
{
    return state ? kAccent : kGlyph;
}

void drawKnobFrames(CDrawContext& context, const CPoint& size, int frames, CCoord strokeWidth)
{
    context.setDrawMode(kAntiAliasing);
    for (int frame = 0; frame < frames; ++frame) {
        const CRect cell = cellOf(frame, size, frames);
        const CRect face = CRect(cell).inset(4, 4);
        context.setFillColor(kKnobFace);
        context.setFrameColor(kPanelEdge);
        context.setLineWidth(1);
        context.drawEllipse(face, kDrawFilledAndStroked);
        const double end = 135. + 270. * frame / std::max(frames - 1, 1);
        if (frame > 0) {
            auto arc = context.createGraphicsPath();
            arc->addArc(CRect(cell).inset(1.5, 1.5), 135., end, true);
            context.setFrameColor(kAccent);
            context.setLineWidth(strokeWidth);
            context.drawGraphicsPath(*arc, CDrawContext::kPathStroked);
        }
        const double angle = end * 3.14159265358979 / 180.;
        const CPoint centre = cell.getCenter();
        const double radius = face.getWidth() / 2. - 1.5 * strokeWidth;
        context.setFrameColor(kLight);
        context.setLineWidth(strokeWidth);
        context.drawLine(centre,
                         CPoint(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)));
    }
}

}  // namespace skin_art

// The pieces drawn in this file.
static const std::vector<SkinArtPiece>& generalSkinArtPieces()
{
    static const std::vector<SkinArtPiece> pieces{
        {"overlay_tooltip", {76, 64}, drawTooltipPanel},
        {"hover_light", {40, 40}, drawHoverLight},
        {"panel_fx_module_divider", {263, 4}, drawModuleDivider},
        {"control_knob_strip", {kControlCell, kControlCell * kKnobFrames}, drawKnobStrip},
        {"control_vector_knob", {kVectorKnobCell, kVectorKnobCell * kVectorKnobFrames}, drawVectorKnobFaces},
        {"control_vector_knob_small", {32, 32 * kVectorKnobFrames}, drawVectorKnobFaces},
        {"control_radio", {kControlCell, kControlCell * 2}, drawRadio},
        {"control_cover_mode", {90, 64}, drawControlCover},
        {"control_cover_switch", {32, 64}, drawControlCover},
        {"control_cover_value", {50, 40}, drawControlCover},
        {"control_cover_bands", {350, 90}, drawControlCover},
        {"control_cover_envelope", {228, 246}, drawControlCover},
        {"control_switch", {kControlCell, kControlCell * 2}, drawSwitch},
        {"control_rocker", {kControlCell * 2, kControlCell * 3 / 2.}, drawRocker},
        {"control_rocker_small", {kControlCell, kControlCell * 3 / 2.}, drawRocker},
        // The oscillator panels' content-file rockers (30 x 23).
        {"control_rocker_table", {30, 23 * 3}, drawRocker},
        {"control_vu_off", {12, 100}, drawMeterOff},
        {"control_vu_on", {12, 100}, drawMeterOn},
        {"mod_tab_badges", {35, 16 * kBadgeRows}, drawModTabBadges},
        {"overlay_mod_drag", {150, 38}, drawModDragOverlay},
        {"mod_tab_frames", {80, kModTabFrameHeight * kModTabFrames}, drawModTabFrames},
        {"wt_thumb_slots", {48, kThumbSlotHeight * kThumbSlotFrames}, drawThumbSlots},
        {"overlay_tab_drag_icon", {12, 12}, drawTabDragIcon},
        {"button_undo", {24, 48}, drawUndoButton},
        {"button_redo", {24, 48}, drawRedoButton},
        {"logo_menu", {80, 24}, drawLogo},
        {"button_main_menu", {51, 33}, drawMainMenuButton},
        {"drag_export", {32, 24}, drawDragExportIdle},
        {"drag_export_active", {32, 24}, drawDragExportActive},
        {"voice_buttons", {240, 60}, drawVoiceButtons},
        {"voice_row_selector", {240, 120}, drawRowSelector},
        {"playbackPosBitmap", {12, 12}, drawPlaybackPosition},
        {"panel_lfo_shape", {400, 140}, drawShapeBackground},
        {"cursorBmp1", {17, 17}, drawSelectedPlayMarker},
        {"cursorBmp2", {17, 17}, drawOtherPlayMarker},
        {"cursorBmp3", {17, 17}, drawAccentPlayMarker},
        {"button_save_preset", {24, 48}, drawSavePresetButton},
        {"button_clip_play", {16, 48}, drawClipPlayButton},
        {"preset_play", {14, 28}, drawPresetPlayButton},
        {"preset_star", {14, 28}, drawPresetStar},
        {"panel_osc_wavetable_editor", {1190, 652}, drawWTEditorPanel},
        {"panel_osc_wavetable_editor_thumbnail", {50, 256}, drawWTThumbnailSlots},
        {"button_wt_add", {42, 168}, drawWTAddButton},
        {"keyboard_keys", {105, 112}, drawPlayingKeys},
        {"keyboard_trigger_keys", {105, 168}, drawTriggerKeys},
        {"keyboard_bed", {646, 56}, drawKeyBed},
        {"keyboard_trigger_bed", {104, 56}, drawKeyBed},
        {"page_selector_tabs", {364, 48}, main_page_art::drawPageSelectorTabs},
        {"button_tab_clip", {44, 48}, main_page_art::drawClipTabButton},
        {"button_tab_arp", {44, 48}, main_page_art::drawArpTabButton},
        {"button_show_midi_out", {64, 36}, main_page_art::drawShowMidiOutButton},
        {"button_browser", {44, 48}, main_page_art::drawBrowserButton},
        {"button_expand", {24, 40}, main_page_art::drawExpandButton},
    };
    return pieces;
}

const std::vector<SkinArtPiece>& skinArtPieces()
{
    static const std::vector<SkinArtPiece> pieces = [] {
        std::vector<SkinArtPiece> list = generalSkinArtPieces();
        for (const SkinArtPiece& piece : pianoRollArtPieces())
            list.push_back(piece);
        for (const SkinArtPiece& piece : oscArtPieces())
            list.push_back(piece);
        for (const SkinArtPiece& piece : filterPageArtPieces())
            list.push_back(piece);
        for (const SkinArtPiece& piece : controlArtPieces())
            list.push_back(piece);
        for (const SkinArtPiece& piece : fxRackArtPieces())
            list.push_back(piece);
        for (const SkinArtPiece& piece : modMatrixArtPieces())
            list.push_back(piece);
        for (const SkinArtPiece& piece : buttonArtPieces())
            list.push_back(piece);
        return list;
    }();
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
