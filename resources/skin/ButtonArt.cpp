#include "resources/skin/ButtonArt.h"

#include "resources/skin/MainPageArt.h"

#include "sdk/gui/draw/CDrawContext.h"
#include "sdk/gui/draw/CFontDesc.h"
#include "sdk/gui/draw/CGraphicsPath.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

using namespace vgui;

namespace {

constexpr CColor kBtnPlate{34, 37, 44, 255};
constexpr CColor kBtnPlateLit{58, 62, 74, 255};
constexpr CColor kBtnEdge{96, 102, 114, 255};
constexpr CColor kBtnAccent{255, 176, 46, 255};
constexpr CColor kBtnGlyph{200, 206, 216, 255};
constexpr CColor kBtnLedOff{62, 58, 50, 255};
constexpr CColor kBtnRecord{232, 64, 52, 255};

// The plate of a button cell: dark at rest, lighter with an accent edge when on or pressed.
void drawBtnPlate(CDrawContext& context, const CRect& cell, bool on)
{
    context.setDrawMode(kAntiAliasing);
    const CCoord radius = std::min({3., cell.getWidth() / 4., cell.getHeight() / 4.});
    skin_art::drawEdgedRoundRect(context, CRect(cell).inset(1, 1), radius, on ? kBtnPlateLit : kBtnPlate,
                                 on ? kBtnAccent : kBtnEdge);
}

// Two cells of one label: at rest above, on below.
void drawLabelled(CDrawContext& context, const CPoint& size, std::string_view label)
{
    main_page_art::drawLabelledSwitch(context, size, {label});
}

// Two cells of an LED switch for the small views: a plate with a round lamp, dark off and lit on.
void drawLedSwitch(CDrawContext& context, const CPoint& size)
{
    for (int state = 0; state < 2; ++state) {
        const CRect cell = skin_art::cellOf(state, size, 2);
        // The narrowest switches get square plates: round corners of a few pixels would cover a
        // different share at each scale.
        if (cell.getWidth() < 12.) {
            context.setFillColor(state ? kBtnPlateLit : kBtnPlate);
            context.drawRect(cell, kDrawFilled);
        } else {
            drawBtnPlate(context, cell, state == 1);
        }
        const CCoord radius = std::max(1.5, std::min(cell.getWidth(), cell.getHeight()) * 0.22);
        const CPoint centre = cell.getCenter();
        context.setFillColor(state ? kBtnAccent : kBtnLedOff);
        context.drawEllipse(CRect(centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius),
                            kDrawFilled);
    }
}

enum class ButtonGlyph
{
    Close,
    Record,
    Start,
    Done,
    Keep,
    Undo,
    Power,
    Save,
};

// A glyph in a box, stroked in the context's frame colour and filled in its fill colour.
void drawGlyph(CDrawContext& context, const CRect& box, ButtonGlyph glyph)
{
    const CPoint c = box.getCenter();
    const double r = std::min(box.getWidth(), box.getHeight()) * 0.32;
    context.setLineWidth(std::max(1.2, r * 0.3));
    context.setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));
    auto path = context.createGraphicsPath();
    switch (glyph) {
    case ButtonGlyph::Close:
        path->beginSubpath(CPoint(c.x - r, c.y - r));
        path->addLine(CPoint(c.x + r, c.y + r));
        path->beginSubpath(CPoint(c.x + r, c.y - r));
        path->addLine(CPoint(c.x - r, c.y + r));
        context.drawGraphicsPath(*path, CDrawContext::kPathStroked);
        return;
    case ButtonGlyph::Record:
        path->addEllipse(CRect(c.x - r, c.y - r, c.x + r, c.y + r));
        context.drawGraphicsPath(*path, CDrawContext::kPathFilled);
        return;
    case ButtonGlyph::Start:
        path->beginSubpath(CPoint(c.x - r * 0.8, c.y - r));
        path->addLine(CPoint(c.x + r, c.y));
        path->addLine(CPoint(c.x - r * 0.8, c.y + r));
        path->closeSubpath();
        context.drawGraphicsPath(*path, CDrawContext::kPathFilled);
        return;
    case ButtonGlyph::Done:
        path->addRect(CRect(c.x - r * 0.8, c.y - r * 0.8, c.x + r * 0.8, c.y + r * 0.8));
        context.drawGraphicsPath(*path, CDrawContext::kPathFilled);
        return;
    case ButtonGlyph::Keep:
        path->beginSubpath(CPoint(c.x - r, c.y));
        path->addLine(CPoint(c.x - r * 0.3, c.y + r * 0.8));
        path->addLine(CPoint(c.x + r, c.y - r * 0.8));
        context.drawGraphicsPath(*path, CDrawContext::kPathStroked);
        return;
    case ButtonGlyph::Undo: {
        // An arc turning back to the left with its head at the top left.
        path->addArc(CRect(c.x - r, c.y - r, c.x + r, c.y + r), 200., 90., true);
        context.drawGraphicsPath(*path, CDrawContext::kPathStroked);
        const double angle = 200. * std::numbers::pi / 180.;
        const CPoint tip(c.x + r * std::cos(angle), c.y + r * std::sin(angle));
        auto head = context.createGraphicsPath();
        head->beginSubpath(CPoint(tip.x - r * 0.55, tip.y - r * 0.1));
        head->addLine(CPoint(tip.x + r * 0.15, tip.y - r * 0.7));
        head->addLine(CPoint(tip.x + r * 0.3, tip.y + r * 0.3));
        head->closeSubpath();
        context.drawGraphicsPath(*head, CDrawContext::kPathFilled);
        return;
    }
    case ButtonGlyph::Power:
        path->addArc(CRect(c.x - r, c.y - r, c.x + r, c.y + r), 300., 240., true);
        path->beginSubpath(CPoint(c.x, c.y - r * 1.15));
        path->addLine(CPoint(c.x, c.y - r * 0.1));
        context.drawGraphicsPath(*path, CDrawContext::kPathStroked);
        return;
    case ButtonGlyph::Save:
        context.setLineWidth(1.5);
        skin_art::drawSaveGlyph(context, c, std::min(box.getWidth(), box.getHeight()) / 22.);
        return;
    }
}

// Two cells of a glyph button: light on a dark plate at rest, the accent on a lit plate pressed or
// on. A record glyph is red when on.
void drawGlyphButton(CDrawContext& context, const CPoint& size, ButtonGlyph glyph)
{
    for (int state = 0; state < 2; ++state) {
        const CRect cell = skin_art::cellOf(state, size, 2);
        drawBtnPlate(context, cell, state == 1);
        const CColor colour = state ? (glyph == ButtonGlyph::Record ? kBtnRecord : kBtnAccent) : kBtnGlyph;
        context.setFrameColor(colour);
        context.setFillColor(colour);
        drawGlyph(context, cell, glyph);
    }
}

// Three cells of a hover button's glyph: at rest, hovered (lit plate) and pressed (accent).
void drawHoverGlyphButton(CDrawContext& context, const CPoint& size, ButtonGlyph glyph)
{
    for (int state = 0; state < 3; ++state) {
        const CRect cell = skin_art::cellOf(state, size, 3);
        drawBtnPlate(context, cell, state == 2);
        const CColor colour = state ? kBtnAccent : kBtnGlyph;
        context.setFrameColor(colour);
        context.setFillColor(colour);
        drawGlyph(context, cell, glyph);
    }
}

// One frame of a small knob that nudges two values together: arrows up and down.
void drawNudgeKnob(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    skin_art::drawEdgedRoundRect(context, CRect(0.5, 0.5, size.x - 0.5, size.y - 0.5), 2, kBtnPlate,
                                 kBtnEdge);
    const CPoint c(size.x / 2., size.y / 2.);
    const double half = size.x / 2. - 1.5;
    context.setFillColor(kBtnGlyph);
    for (const double direction : {-1., 1.}) {
        auto arrow = context.createGraphicsPath();
        const double tipY = c.y + direction * (size.y / 2. - 3.);
        arrow->beginSubpath(CPoint(c.x, tipY));
        arrow->addLine(CPoint(c.x - half, tipY - direction * half * 1.4));
        arrow->addLine(CPoint(c.x + half, tipY - direction * half * 1.4));
        arrow->closeSubpath();
        context.drawGraphicsPath(*arrow, CDrawContext::kPathFilled);
    }
}

// The effects' on switch: on above (a lit power glyph), off below; the switch shows the lower cell
// while the effect is off.
void drawFXEnable(CDrawContext& context, const CPoint& size)
{
    for (int state = 0; state < 2; ++state) {
        const CRect cell = skin_art::cellOf(state, size, 2);
        const bool on = state == 0;
        drawBtnPlate(context, cell, on);
        context.setFrameColor(on ? kBtnAccent : kBtnGlyph);
        drawGlyph(context, cell, ButtonGlyph::Power);
    }
}

// An on switch of a panel: off above (a grey power glyph), on below (lit), as a toggle shows it.
void drawPowerSwitch(CDrawContext& context, const CPoint& size)
{
    for (int state = 0; state < 2; ++state) {
        const CRect cell = skin_art::cellOf(state, size, 2);
        const bool on = state == 1;
        drawBtnPlate(context, cell, on);
        context.setFrameColor(on ? kBtnAccent : kBtnGlyph);
        drawGlyph(context, cell, ButtonGlyph::Power);
    }
}

// A grid of labelled cells, `columns` wide, every cell at rest in the upper half and selected in
// the lower half.
void drawLabelledGrid(CDrawContext& context, const CPoint& size, int columns,
                      std::initializer_list<std::string_view> labels)
{
    const int rows =
        static_cast<int>((labels.size() + static_cast<size_t>(columns) - 1) / static_cast<size_t>(columns));
    const CCoord width = size.x / columns;
    const CCoord height = size.y / 2. / rows;
    for (int selected = 0; selected < 2; ++selected) {
        int index = 0;
        for (const std::string_view label : labels) {
            const CRect cell(
                CPoint((index % columns) * width, selected * size.y / 2. + (index / columns) * height),
                CPoint(width, height));
            drawBtnPlate(context, cell, selected == 1);
            context.setFont(kNormalFontSmaller);
            for (CCoord points = 9.5; points >= 6. && context.getStringWidth(label) > width - 6.;
                 points -= 0.5)
                context.setFont(kNormalFontSmaller, points);
            context.setFontColor(selected ? kBtnAccent : kBtnGlyph);
            context.drawString(label, cell, kCenterText);
            ++index;
        }
    }
}

// The wavetable editor's twelve brushes in two columns of six: each cell draws its stroke (flat,
// sine, ramps, half cosines, arches, line and S-curve between the ends, offset and noise).
double brushValue(int brush, double t)
{
    using std::numbers::pi;
    switch (brush) {
    case 0:
        return 0.;
    case 1:
        return std::sin(2 * pi * t);
    case 2:
        return 2 * t - 1;
    case 3:
        return 1 - 2 * t;
    case 4:
        return -std::cos(pi * t);
    case 5:
        return std::cos(pi * t);
    case 6:
        return std::sin(pi * t) * 2 - 1;
    case 7:
        return 1 - std::sin(pi * t) * 2;
    case 8:
        return -0.6 + 1.2 * t;
    case 9:
        return -0.6 * std::cos(pi * t);
    default:
        return 0.;
    }
}

void drawBrushes(CDrawContext& context, const CPoint& size)
{
    constexpr int kColumns = 2;
    constexpr int kRows = 6;
    const CCoord width = size.x / kColumns;
    const CCoord height = size.y / 2. / kRows;
    for (int selected = 0; selected < 2; ++selected)
        for (int brush = 0; brush < kColumns * kRows; ++brush) {
            const CRect cell(
                CPoint((brush % kColumns) * width, selected * size.y / 2. + (brush / kColumns) * height),
                CPoint(width, height));
            drawBtnPlate(context, cell, selected == 1);
            const CRect stroke = CRect(cell).inset(width * 0.22, height * 0.28);
            const CColor colour = selected ? kBtnAccent : kBtnGlyph;
            context.setFrameColor(colour);
            context.setFillColor(colour);
            context.setLineWidth(1.5);
            auto path = context.createGraphicsPath();
            if (brush == 10) {
                // Offset: an arrow up and an arrow down.
                const CPoint c = stroke.getCenter();
                const double h = stroke.getHeight() / 2.;
                path->beginSubpath(CPoint(c.x, c.y - h));
                path->addLine(CPoint(c.x, c.y + h));
                path->beginSubpath(CPoint(c.x - 4, c.y - h + 4));
                path->addLine(CPoint(c.x, c.y - h));
                path->addLine(CPoint(c.x + 4, c.y - h + 4));
                path->beginSubpath(CPoint(c.x - 4, c.y + h - 4));
                path->addLine(CPoint(c.x, c.y + h));
                path->addLine(CPoint(c.x + 4, c.y + h - 4));
            } else {
                constexpr int kSteps = 32;
                for (int i = 0; i <= kSteps; ++i) {
                    const double t = double(i) / kSteps;
                    // Noise: a fixed jagged line.
                    const double value = brush == 11 ? ((i * 37 % 11) / 5. - 1.) * 0.8 : brushValue(brush, t);
                    const CPoint at(stroke.left + t * stroke.getWidth(),
                                    stroke.top + (1 - value) * 0.5 * stroke.getHeight());
                    if (i == 0)
                        path->beginSubpath(at);
                    else
                        path->addLine(at);
                }
            }
            context.setLineStyle(CLineStyle(CLineStyle::kLineCapRound, CLineStyle::kLineJoinRound));
            context.drawGraphicsPath(*path, CDrawContext::kPathStroked);
        }
}

// A rocker of three cells at the view's size.
void drawSizedRocker(CDrawContext& context, const CPoint& size)
{
    // The arrows, one in each half, keep inside their half however narrow the rocker.
    // Each cell's back is opaque, so the small rockers cover the same share at every scale.
    const CCoord cell = size.y / 3.;
    const CCoord arrow = std::max(3., std::min(cell * 0.45, size.x * 0.5));
    context.setFillColor(kBtnPlate);
    context.drawRect(CRect(0, 0, size.x, size.y), kDrawFilled);
    skin_art::drawRockerFrames(context, size, std::max(1., cell * 0.08), arrow);
}

// The routing slot's small display: the slot's signal drawn from its source on the left through
// the two filters to the output on the right.
void drawMiniRouting(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    skin_art::drawEdgedRoundRect(context, CRect(0.5, 0.5, size.x - 0.5, size.y - 0.5), 3, kBtnPlate,
                                 kBtnEdge);
    const CCoord mid = size.y / 2.;
    const CRect f1(size.x * 0.36, mid - 12, size.x * 0.64, mid - 3);
    const CRect f2(size.x * 0.36, mid + 3, size.x * 0.64, mid + 12);
    context.setFrameColor(kBtnGlyph);
    context.setLineWidth(1.);
    auto wires = context.createGraphicsPath();
    wires->beginSubpath(CPoint(size.x * 0.14, mid));
    wires->addLine(CPoint(f1.left, f1.getCenter().y));
    wires->beginSubpath(CPoint(size.x * 0.14, mid));
    wires->addLine(CPoint(f2.left, f2.getCenter().y));
    wires->beginSubpath(CPoint(f1.right, f1.getCenter().y));
    wires->addLine(CPoint(size.x * 0.86, mid));
    wires->beginSubpath(CPoint(f2.right, f2.getCenter().y));
    wires->addLine(CPoint(size.x * 0.86, mid));
    context.drawGraphicsPath(*wires, CDrawContext::kPathStroked);
    context.setFillColor(kBtnAccent);
    context.drawEllipse(CRect(size.x * 0.14 - 3, mid - 3, size.x * 0.14 + 3, mid + 3), kDrawFilled);
    context.drawEllipse(CRect(size.x * 0.86 - 3, mid - 3, size.x * 0.86 + 3, mid + 3), kDrawFilled);
    for (const CRect& box : {f1, f2})
        skin_art::drawEdgedRoundRect(context, box, 2, kBtnPlateLit, kBtnGlyph);
}

// A menu's field: a dark plate with an edge and a small arrow down at its right end.
void drawMenuField(CDrawContext& context, const CPoint& size)
{
    context.setDrawMode(kAntiAliasing);
    skin_art::drawEdgedRoundRect(context, CRect(0.5, 0.5, size.x - 0.5, size.y - 0.5), 3, kBtnPlate,
                                 kBtnEdge);
    const CPoint tip(size.x - 8., size.y / 2. + 2.);
    auto arrow = context.createGraphicsPath();
    arrow->beginSubpath(CPoint(tip.x - 3.5, tip.y - 4.));
    arrow->addLine(CPoint(tip.x + 3.5, tip.y - 4.));
    arrow->addLine(tip);
    arrow->closeSubpath();
    context.setFillColor(kBtnAccent);
    context.drawGraphicsPath(*arrow, CDrawContext::kPathFilled);
}

}  // namespace

std::vector<SkinArtPiece> buttonArtPieces()
{
    using C = CDrawContext;
    using P = CPoint;
    return {
        // The wavetable editor.
        {"button_wt_osc_a", {57, 44}, [](C& c, const P& s) { drawLabelled(c, s, "OSC A"); }},
        {"button_wt_osc_b", {57, 44}, [](C& c, const P& s) { drawLabelled(c, s, "OSC B"); }},
        {"button_wt_osc_c", {57, 44}, [](C& c, const P& s) { drawLabelled(c, s, "OSC C"); }},
        {"button_wt_follow", {57, 60}, [](C& c, const P& s) { drawLabelled(c, s, "WAVE>FFT"); }},
        {"button_wt_capture", {57, 60}, [](C& c, const P& s) { drawLabelled(c, s, "CAPTURE"); }},
        {"button_wt_repeat", {57, 60}, [](C& c, const P& s) { drawLabelled(c, s, "REPEAT"); }},
        {"button_wt_mirror", {122, 64}, [](C& c, const P& s) { drawLabelled(c, s, "MIRROR"); }},
        {"button_wt_copy", {64, 54}, [](C& c, const P& s) { drawLabelled(c, s, "COPY"); }},
        {"button_wt_paste", {64, 54}, [](C& c, const P& s) { drawLabelled(c, s, "PASTE"); }},
        {"button_wt_close", {33, 66}, [](C& c, const P& s) { drawGlyphButton(c, s, ButtonGlyph::Close); }},
        {"button_wt_brushes", {122, 384}, drawBrushes},
        {"control_rocker_wt_nudge", {58, 60}, drawSizedRocker},
        {"control_rocker_wt_count", {46, 69}, drawSizedRocker},
        // The FX page.
        {"button_fx_bus",
         {263, 48},
         [](C& c, const P& s) {
             drawLabelledGrid(c, s, 3, {"MAIN", "BUS 1", "BUS 2"});
         }},
        {"button_fx_save", {22, 44}, [](C& c, const P& s) { drawGlyphButton(c, s, ButtonGlyph::Save); }},
        {"button_fx_add", {263, 44}, [](C& c, const P& s) { drawLabelled(c, s, "+ FX"); }},
        {"button_fx_enable", {20, 40}, drawFXEnable},
        {"button_fx_enable_small", {16, 32}, drawFXEnable},
        {"button_power", {20, 40}, drawPowerSwitch},
        {"button_fx_remove", {20, 40}, [](C& c, const P& s) { drawGlyphButton(c, s, ButtonGlyph::Close); }},
        {"button_fx_pole_zero", {40, 40}, [](C& c, const P& s) { drawLabelled(c, s, "P/Z"); }},
        {"button_fx_curve_a", {32, 40}, [](C& c, const P& s) { drawLabelled(c, s, "CURVE"); }},
        {"button_fx_curve_b", {32, 40}, [](C& c, const P& s) { drawLabelled(c, s, "B"); }},
        {"button_fx_embed", {20, 40}, [](C& c, const P& s) { drawGlyphButton(c, s, ButtonGlyph::Keep); }},
        {"control_rocker_menu", {12, 60}, drawSizedRocker},
        {"control_rocker_fx", {20, 60}, drawSizedRocker},
        // The preset bar's rocker.
        {"control_rocker_preset", {36, 72}, drawSizedRocker},
        // The oscillators' warp rockers.
        {"control_rocker_warp", {22, 54}, drawSizedRocker},
        {"control_rocker_warp_small", {18, 54}, drawSizedRocker},
        // The clip and arpeggiator panels.
        {"control_rocker_clip", {32, 48}, drawSizedRocker},
        {"button_clip_record",
         {28, 32},
         [](C& c, const P& s) { drawGlyphButton(c, s, ButtonGlyph::Record); }},
        {"button_clip_start", {28, 32}, [](C& c, const P& s) { drawGlyphButton(c, s, ButtonGlyph::Start); }},
        {"button_clip_done", {28, 32}, [](C& c, const P& s) { drawGlyphButton(c, s, ButtonGlyph::Done); }},
        {"button_clip_keep", {28, 32}, [](C& c, const P& s) { drawGlyphButton(c, s, ButtonGlyph::Keep); }},
        {"button_clip_undo", {28, 32}, [](C& c, const P& s) { drawGlyphButton(c, s, ButtonGlyph::Undo); }},
        {"button_clip_close", {16, 32}, [](C& c, const P& s) { drawGlyphButton(c, s, ButtonGlyph::Close); }},
        {"button_arp_pattern_edit", {40, 32}, [](C& c, const P& s) { drawLabelled(c, s, "EDIT"); }},
        {"button_arp_pattern_close", {40, 32}, [](C& c, const P& s) { drawLabelled(c, s, "CLOSE"); }},
        {"control_led_36", {36, 32}, drawLedSwitch},
        {"control_led_60", {60, 32}, drawLedSwitch},
        {"control_led_24", {24, 32}, drawLedSwitch},
        {"control_led_10", {10, 32}, drawLedSwitch},
        // The global page, the LFO page, the keyboard and its zone editor, the pole-zero editor, the
        // pack authoring dialog and the clip player's piano roll.
        {"control_led_23", {23, 46}, drawLedSwitch},
        {"control_led_16", {16, 32}, drawLedSwitch},
        {"button_v1_compatible", {126, 42}, [](C& c, const P& s) { drawLabelled(c, s, "V1 COMPATIBLE"); }},
        {"button_no_smoothing", {115, 42}, [](C& c, const P& s) { drawLabelled(c, s, "NO SMOOTHING"); }},
        {"button_load_tuning", {23, 46}, [](C& c, const P& s) { drawGlyphButton(c, s, ButtonGlyph::Save); }},
        {"control_rocker_lfo_shape", {26, 60}, drawSizedRocker},
        {"button_lfo_path_open", {32, 40}, [](C& c, const P& s) { drawLabelled(c, s, "PATH"); }},
        {"button_key_zones", {70, 40}, [](C& c, const P& s) { drawLabelled(c, s, "ZONES"); }},
        {"button_zone_reset", {60, 40}, [](C& c, const P& s) { drawLabelled(c, s, "RESET"); }},
        {"button_zone_mode",
         {120, 40},
         [](C& c, const P& s) {
             drawLabelledGrid(c, s, 2, {"KEY", "VELOCITY"});
         }},
        {"button_hover_close_small",
         {20, 60},
         [](C& c, const P& s) { drawHoverGlyphButton(c, s, ButtonGlyph::Close); }},
        {"button_pz_set_a", {26, 40}, [](C& c, const P& s) { drawLabelled(c, s, "A"); }},
        {"button_pz_set_b", {26, 40}, [](C& c, const P& s) { drawLabelled(c, s, "B"); }},
        {"button_pz_set_c", {26, 40}, [](C& c, const P& s) { drawLabelled(c, s, "C"); }},
        {"button_pz_set_d", {26, 40}, [](C& c, const P& s) { drawLabelled(c, s, "D"); }},
        {"button_lock_author", {160, 40}, [](C& c, const P& s) { drawLabelled(c, s, "LOCK AUTHOR"); }},
        {"button_init_disabled_oscs",
         {160, 40},
         [](C& c, const P& s) { drawLabelled(c, s, "INIT DISABLED OSCS"); }},
        {"button_macro_lanes_small", {16, 32}, [](C& c, const P& s) { drawLabelled(c, s, "M"); }},
        {"control_rocker_noise", {30, 63}, drawSizedRocker},
        {"control_rocker_spectral_table", {28, 63}, drawSizedRocker},
        {"control_nudge_both", {8, 22}, drawNudgeKnob},
        // The modulation matrix rows' source, aux source and destination menus.
        {"panel_menu_field_130", {130, 20}, drawMenuField},
        {"panel_menu_field_110", {110, 20}, drawMenuField},
        {"panel_menu_field_200", {200, 20}, drawMenuField},
        // The routing slot's display.
        {"panel_mini_routing", {70, 32}, drawMiniRouting},
    };
}
