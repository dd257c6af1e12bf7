/*
 * Builds the granular oscillator's panel, its two alternative bottoms and its unison row as trees
 * of view nodes, and hands them to a builder with the colours and parameter tags they name. Small
 * helpers place single knobs and value boxes, the panel functions chain them, and both bottoms
 * grow from one common start. No state is kept: nodes are returned by value, and strings alone tie
 * a view to its parameter or template. A control-tag therefore has to match the tag table letter
 * for letter, and the switch container's template names have to match those registered at the end.
 */
#include "resources/uidesc/GranularOscTemplates.h"

#include "resources/uidesc/TemplateParts.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

using namespace vgui;

namespace granular_osc_templates {

// A colour with the name it is registered under. The name points at a string literal, so the table
// can be constexpr and nobody has to free it.
struct NamedColour
{
    const char* name;
    CColor colour;
};
// Registration and granularOscNamesUsedByCode() both walk this table, so an entry added here
// reaches both. The two gradient colours share 255, 176, 46 and differ in alpha alone, 0 against
// 255, so a blend between them fades out without a shift in hue.
constexpr NamedColour kGranularColours[] = {
    {"_OscGranularGradientBottom", {255, 176, 46, 0}},
    {"_OscGranularGradientTop", {255, 176, 46, 255}},
    {"_OscGranularGrainLine", {255, 220, 150, 200}},
};

struct NamedTag
{
    const char* name;
    int32_t tag;
};
// The numbers are written out because they do not follow the position in the table: 8 and 22 to 25
// are skipped, so GranularOsc::kParamWindowParam stands at index 8 but has tag 9. Reordering
// entries changes nothing, while a changed number ties the control to another parameter. The
// page's own controls count from 1000, clear of the oscillator's.
constexpr NamedTag kGranularTags[] = {
    {"GranularOsc::kParamWarp", 0},
    {"GranularOsc::kParamWarpVar", 1},
    {"GranularOsc::kParamWarpMenu", 2},
    {"GranularOsc::kParamWarp2", 3},
    {"GranularOsc::kParamWarpVar2", 4},
    {"GranularOsc::kParamWarpMenu2", 5},
    {"GranularOsc::kParamDensity", 6},
    {"GranularOsc::kParamGrainLength", 7},
    {"GranularOsc::kParamWindowParam", 9},
    {"GranularOsc::kParamWindowSkew", 10},
    {"GranularOsc::kParamWindowShape", 11},
    {"GranularOsc::kParamRandomOffset", 12},
    {"GranularOsc::kParamRandomDir", 13},
    {"GranularOsc::kParamRandomPitch", 14},
    {"GranularOsc::kParamRandomGrainLength", 15},
    {"GranularOsc::kParamRandomPan", 16},
    {"GranularOsc::kParamRandomGain", 17},
    {"GranularOsc::kParamRandomWindowAmount", 18},
    {"GranularOsc::kParamRandomWindowSkew", 19},
    {"GranularOsc::kParamRandomWarp", 20},
    {"GranularOsc::kParamRandomWarp2", 21},
    {"GranularOsc::kParamUnisonTrigPattern", 26},
    {"UI::GranularOsc::kUIParamTableMenu", 1000},
    {"UI::GranularOsc::kUIParamTableRockerSwitch", 1001},
    {"UI::GranularOsc::kUIParamWarpMenuRockerSwitchA", 1002},
    {"UI::GranularOsc::kUIParamWarp2MenuRockerSwitchA", 1004},
    {"UI::GranularOsc::kUIParamShowWarps", 1006},
    {"UI::GranularOsc::kUIParamShowWindowSettings", 1009},
};

// The height is fixed at 22, so the rows in windowSettings() have to be spaced for it: a box at 9
// ends at 31, 8 pixels above the next one at 39.
UIViewNode valueBox(double x, double y, double width, const char* label, const char* tag, const char* tooltip)
{
    return view("BitmapTextParamDisp")
        .at(x, y)
        .size(width, 22)
        .attr("uidesc-label", label)
        .attr("control-tag", tag)
        .attr("tooltip", tooltip);
}

// The knobs stand in the middle of their cells (44 × 46 and 40 × 42): the skin's knob strip has
// frames of 32 pixels.
UIViewNode bigKnob(double x, double y, const char* label, const char* tag)
{
    // The margins are (44 - 32) / 2 = 6 and (46 - 32) / 2 = 7, so a cell at 88, 4 puts its knob at
    // 94, 11. Captions are placed by the knob's corner, not the cell's, which is why bottom()
    // repeats 94, 11 for DENSITY; the two have to move together.
    return knob(x + 6, y + 7, tag).attr("uidesc-label", label);
}

UIViewNode smallKnob(double x, const char* label, const char* tag)
{
    // The row is fixed: a cell top of 60 plus (42 - 32) / 2 = 5 gives 65. Across, the margin is
    // (40 - 32) / 2 = 4, which callers add again when they place a caption.
    return knob(x + 4, 65, tag).attr("uidesc-label", label);
}

// The window editor and its values over the display, shown by the window button.
UIViewNode windowSettings()
{
    // The panel begins at 46 like the display and ends at 146, where the window button starts, so
    // the button stays uncovered and can hide the panel again. The curve view and the Amount box
    // share GranularOsc::kParamWindowParam and so work on one value.
    return view("CViewContainer")
        .at(0, 46)
        .size(268, 100)
        .attr("uidesc-label", "WindowSettings")
        .attr("bitmap", "panel_osc_granular_window_settings")
        .add(view("GranularWindowControl")
                 .at(11, 11)
                 .size(78, 78)
                 .attr("uidesc-label", "Window")
                 .attr("control-tag", "GranularOsc::kParamWindowParam"))
        .add(valueBox(98, 9, 88, "Amount", "GranularOsc::kParamWindowParam",
                      "Sets the influence of the window curve."))
        .add(valueBox(98, 39, 88, "Skew", "GranularOsc::kParamWindowSkew",
                      "Sets the skew of the window curve."))
        .add(valueBox(187, 9, 72, "RandAmount", "GranularOsc::kParamRandomWindowAmount",
                      "Sets the per-grain random for Amount."))
        .add(valueBox(187, 39, 72, "RandSkew", "GranularOsc::kParamRandomWindowSkew",
                      "Sets the per-grain random for Skew."))
        .add(view("VellAdvancedOptionMenu")
                 .at(98, 70)
                 .size(161, 21)
                 .attr("uidesc-label", "Mode")
                 .attr("control-tag", "GranularOsc::kParamWindowShape")
                 .attr("menu-check-style", true));
}

// The granular page's row in the oscillator's unison settings: when the unison voices spawn their
// grains. The slot's unison panel shows it while the oscillator is granular.
UIViewNode unisonRow()
{
    // The row is a template of its own, outside granularPanel(), so it has to name its controller
    // itself. The menu has 6 pixels above and below it: 6 + 21 + 6 = 33.
    return view("CViewContainer")
        .size(270, 33)
        .attr("transparent", true)
        .sub("GranularOscController")
        .add(view("VellAdvancedOptionMenu")
                 .at(10, 6)
                 .size(248, 21)
                 .attr("uidesc-label", "SpawnPattern")
                 .attr("control-tag", "GranularOsc::kParamUnisonTrigPattern")
                 .attr("menu-check-style", true)
                 .attr("font-color", "~ WhiteCColor")
                 .attr("tooltip", "Unison Grain Spawn Pattern"));
}

UIViewNode granularPanel()
{
    // Later children lie over earlier ones, and that order matters twice: the small window curve
    // follows the button whose square at 22, 146 it shares, and windowSettings() follows the
    // display it covers. The switch container chooses between its template-names by
    // UI::GranularOsc::kUIParamShowWarps, and an animation time of 0 makes the change immediate.
    // It begins at 169 and is 123 tall, which fills the panel to 292.
    return view("CViewContainer")
        .size(270, 292)
        .attr("transparent", true)
        .sub("GranularOscController")
        .add(view("VellAdvancedOptionMenu")
                 .at(23, 1)
                 .size(216, 21)
                 .attr("uidesc-label", "SampleMenu")
                 .attr("control-tag", "UI::GranularOsc::kUIParamTableMenu"))
        .add(view("COneShotRockerSwitch")
                 .at(238, 1)
                 .size(30, 23)
                 .attr("uidesc-label", "SampleRocker")
                 .attr("control-tag", "UI::GranularOsc::kUIParamTableRockerSwitch")
                 .attr("bitmap", "control_rocker_table")
                 .attr("tooltip", "Advances through Samples in the table menu tree"))
        .add(view("GranularDisplay")
                 .at(0, 46)
                 .size(268, 99)
                 .attr("xyColor", "kMyWhiteCColor")
                 .attr("xfadeShadeColor", "_SampleLoopFill"))
        .add(view("VellOnOffButton")
                 .at(22, 146)
                 .size(21, 21)
                 .attr("uidesc-label", "BtnWindow")
                 .attr("control-tag", "UI::GranularOsc::kUIParamShowWindowSettings")
                 .attr("bitmap", "control_osc_granular_window"))
        .add(view("MiniGranularWindowControl")
                 .at(22, 146)
                 .size(21, 21)
                 .attr("uidesc-label", "Window")
                 .attr("control-tag", "GranularOsc::kParamWindowParam"))
        .add(windowSettings())
        .add(view("VellUIViewSwitchContainer")
                 .at(0, 169)
                 .size(268, 123)
                 .attr("template-names", "GranularOscBottomDefault,GranularOscBottomWarp")
                 .attr("template-switch-control", "UI::GranularOsc::kUIParamShowWarps")
                 .attr("animation-time", 0.));
}

// What both bottoms share: the density and length knobs between the slot's position and scan
// knobs and its pan and level knobs, and the switch between the bottoms under the knob rows.
UIViewNode bottom()
{
    // The bottoms replace each other whole, so each needs the WARPS button, or there would be no
    // way back from it. The button fills the lower right corner, from 214, 106 to 268, 123, and
    // what callers add has to keep clear of it. A fresh node is built on each call, so one
    // caller's additions do not reach the other.
    return view("CViewContainer")
        .size(270, 123)
        .attr("transparent", true)
        .add(view("CTextButton")
                 .at(214, 106)
                 .size(54, 17)
                 .attr("uidesc-label", "WarpBtn")
                 .attr("title", "WARPS")
                 .attr("control-tag", "UI::GranularOsc::kUIParamShowWarps"))
        .add(bigKnob(88, 4, "Density", "GranularOsc::kParamDensity"))
        .add(wideKnobCaption(94, 11, 44, "DENSITY", true, true))
        .add(bigKnob(132, 4, "Length", "GranularOsc::kParamGrainLength"))
        .add(wideKnobCaption(138, 11, 44, "LENGTH", true, true));
}

// The row of the grains' random amounts, under its heading, each knob over what it varies.
UIViewNode bottomDefault()
{
    const struct
    {
        // Left edge of a 40-pixel cell, not of the knob. Cells step by 44, so the first covers 2
        // to 42 and the last 222 to 262, inside the width of 270.
        double x;
        const char* label;
        const char* tag;
        const char* caption;
    } randoms[] = {{2, "RandOffset", "GranularOsc::kParamRandomOffset", "OFFSET"},
                   {46, "RandDirection", "GranularOsc::kParamRandomDir", "DIR"},
                   {90, "RandPitch", "GranularOsc::kParamRandomPitch", "PITCH"},
                   {134, "RandLength", "GranularOsc::kParamRandomGrainLength", "LENGTH"},
                   {178, "RandPan", "GranularOsc::kParamRandomPan", "PAN"},
                   {222, "RandLevel", "GranularOsc::kParamRandomGain", "LEVEL"}};
    // Plain auto makes node an object of its own, which the loop can extend after the temporary
    // from bottom() is gone.
    auto node = bottom().add(smallCaption(2, 50, 60, "RANDOM").attr("text-alignment", "left"));
    for (const auto& random : randoms)
        node.add(smallKnob(random.x, random.label, random.tag))
            .add(narrowKnobCaptionBelow(random.x + 4, 65, random.caption));
    return node;
}

UIViewNode bottomWarp()
{
    // Each warp has a menu with its rocker directly to the right, 46 + 80 = 126 and 146 + 58 =
    // 204, and two knobs below, 34 pixels apart. The last knob covers 180 to 212 and so ends just
    // left of the WARPS button at 214. The random knobs take the outer cells at 2 and 222, and
    // their captions again stand at cell plus 4.
    return bottom()
        .add(view("VellAdvancedOptionMenu")
                 .at(46, 60)
                 .size(80, 18)
                 .attr("uidesc-label", "WarpMenuA")
                 .attr("control-tag", "GranularOsc::kParamWarpMenu"))
        .add(view("VellRockerSwitch")
                 .at(126, 60)
                 .size(18, 18)
                 .attr("uidesc-label", "WarpRockerA")
                 .attr("control-tag", "UI::GranularOsc::kUIParamWarpMenuRockerSwitchA")
                 .attr("bitmap", "control_rocker_warp_small"))
        .add(view("VellAdvancedOptionMenu")
                 .at(146, 60)
                 .size(58, 18)
                 .attr("uidesc-label", "WarpMenuB")
                 .attr("control-tag", "GranularOsc::kParamWarpMenu2"))
        .add(view("VellRockerSwitch")
                 .at(204, 60)
                 .size(18, 18)
                 .attr("uidesc-label", "WarpRockerB")
                 .attr("control-tag", "UI::GranularOsc::kUIParamWarp2MenuRockerSwitchA")
                 .attr("bitmap", "control_rocker_warp_small"))
        .add(narrowKnobCaptionBelow(46, 82, "WARP"))
        .add(knob(46, 82, "GranularOsc::kParamWarp"))
        .add(narrowKnobCaptionBelow(80, 82, "VAR").attr("uidesc-label", "WarpVarCaptionA"))
        .add(knob(80, 82, "GranularOsc::kParamWarpVar"))
        .add(narrowKnobCaptionBelow(146, 82, "WARP 2"))
        .add(knob(146, 82, "GranularOsc::kParamWarp2"))
        .add(narrowKnobCaptionBelow(180, 82, "VAR 2").attr("uidesc-label", "WarpVarCaptionB"))
        .add(knob(180, 82, "GranularOsc::kParamWarpVar2"))
        .add(smallKnob(2, "RandWarpA", "GranularOsc::kParamRandomWarp"))
        .add(wideKnobCaption(6, 65, 44, "RANDOM", true, true))
        .add(smallKnob(222, "RandWarpB", "GranularOsc::kParamRandomWarp2"))
        .add(wideKnobCaption(226, 65, 44, "RANDOM", true, true));
}

}  // namespace granular_osc_templates

void addGranularOscTemplates(UIDescriptionBuilder& builder)
{
    using namespace granular_osc_templates;
    for (const auto& named : kGranularColours)
        builder.color(named.name, named.colour);
    for (const auto& named : kGranularTags)
        builder.tag(named.name, named.tag);
    builder.tpl("GranularOsc", granularPanel());
    // This name and the next are repeated in the template-names of granularPanel()'s switch
    // container, so a rename has to be made in both places.
    builder.tpl("GranularOscBottomDefault", bottomDefault());
    builder.tpl("GranularOscBottomWarp", bottomWarp());
    builder.tpl("GranularOscUnison", unisonRow());
}

std::vector<std::string> granularOscNamesUsedByCode()
{
    std::vector<std::string> names;
    // Reading the names from the table keeps this list in step with the colours registered above.
    for (const auto& named : granular_osc_templates::kGranularColours)
        names.emplace_back(named.name);
    return names;
}
