/*
 * Describes the wavetable oscillator's panel as a tree of view nodes and registers it with a
 * UIDescriptionBuilder, along with its tags, its colours and the two overview templates it
 * switches between. Helper functions build the parts that occur twice, the overview and the warp
 * slot, and wtOscTemplate() places them by fixed pixel coordinates. The parts find each other by
 * name only, so a string used in a template has to match the one registered at the end. Tag
 * numbers are written out beside their names and do not depend on the order of the rows.
 */
#include "resources/uidesc/WavetableTemplates.h"

#include "resources/uidesc/TemplateParts.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

#include <array>
#include <utility>

using namespace vgui;

namespace {

// A main oscillator slot's type panel, and the overview in it.
constexpr double kPanelWidth = 270.;
// Used for the import panel as well as for the whole template, so that the import panel covers all
// of it.
constexpr double kPanelHeight = 292.;
// The overview takes y 46 to 145 of the panel. The switch, the drop target and the phase editor
// share this rectangle and must stay aligned when it moves.
constexpr double kOverviewTop = 46.;
// Two pixels less than the panel's width of 270.
constexpr double kOverviewWidth = 268.;
// Also the size of the overview templates themselves, so that each fills the switch container
// exactly.
constexpr double kOverviewHeight = 99.;

// The parameters of the wavetable block (tags are the block's indices) and the page's own.
constexpr std::pair<const char*, int> kWTOscTags[] = {
    {"WTOsc::kParamWarp", 0},
    {"WTOsc::kParamWarpVar", 1},
    {"WTOsc::kParamWarpMenu", 2},
    {"WTOsc::kParamWarp2", 3},
    {"WTOsc::kParamWarpVar2", 4},
    {"WTOsc::kParamWarpMenu2", 5},
    {"WTOsc::kParamTablePos", 6},
    {"WTOsc::kParamInitialPhase", 8},
    {"WTOsc::kParamRandomPhase", 9},
    {"WTOsc::kParamPhaseMemory", 10},
    {"UI::WTOsc::kUIParamTableMenu", 1000},
    {"UI::WTOsc::kUIParamTableRockerSwitch", 1001},
    {"UI::WTOsc::kUIParamSaveOscState", 1002},
    {"UI::WTOsc::kUIParamWTOverviewMouseTag", 1003},
    {"UI::WTOsc::kUIParamWarpMenuRockerSwitchA", 1004},
    {"UI::WTOsc::kUIParamWarpMenuRockerSwitchB", 1005},
    {"UI::WTOsc::kUIParamOpenRemapEdit", 1008},
    {"UI::WTOsc::kUIParamOpenWTEditor", 1009},
    {"UI::WTOsc::kUIParamOpenPhaseEdit", 1011},
};

// A colour and the name it is registered under. The name points at a literal and is not owned.
struct NamedColour
{
    const char* name;
    CColor colour;
};
// The fourth byte is the opacity: the plot lines at 0x19 are about 10 percent opaque, the wave
// line at 0xff fully. wtOscTemplate() passes three of these names to the phase editor as
// attributes (YellowHilight, WVF_WavePlotColorA and WVF_FreqPlotLinesColor), so renaming one means
// changing it there too.
constexpr NamedColour kWavetableColours[] = {
    {"WVF_FreqPlotLinesColor", {0xbc, 0xde, 0xff, 0x19}},
    {"WaveformMouseOverFill", {0x94, 0xfc, 0xff, 0x28}},
    {"WVF_PhaseRandomFillColor", {0xfa, 0xfa, 0x00, 0x14}},
    {"_2DWaveLine", {0x80, 0xca, 0x4a, 0xff}},
    {"_2DWaveGradientBottom", {0x00, 0x88, 0x7d, 0x46}},
    {"_2DWaveGradientTop", {0x58, 0xba, 0x2d, 0x46}},
    {"YellowHilight", {0xff, 0xff, 0x00, 0xff}},
    {"WVF_WavePlotColorA", {0x9b, 0xee, 0x5e, 0xff}},
    {"WVF_WavePlotColorG1A", {0x2e, 0x6b, 0x3a, 0xc0}},
    {"WVF_WavePlotColorG2A", {0x12, 0x2a, 0x20, 0x60}},
    {"Wavetable3DInterpColor", {0x5a, 0x7a, 0x8c, 0xa0}},
    {"ActiveHilight_G1_2d", {0xff, 0xd6, 0x50, 0x90}},
    {"ActiveHilight_G2_2d", {0xff, 0xd6, 0x50, 0x20}},
    {"CubeColorB", {0x6e, 0x72, 0x7c, 0xff}},
    {"_WTEThumbLabelNormal", {0xc6, 0xdd, 0xf0, 0xff}},
    {"_WTEThumbLabelActive", {0x22, 0x27, 0x2b, 0xff}},
};

// Wraps one display in a transparent container of the same size, which serves as a template of its
// own for the switch.
UIViewNode overview(const char* className)
{
    auto display = view(className).at(0, 0).size(kOverviewWidth, kOverviewHeight);
    // Compares text, not pointers, thanks to the std::string. Only the 2D display gets isTiny; the
    // editor page uses the same class with it set to false.
    if (std::string(className) == "WTDisplay2D")
        display.attr("isTiny", true);
    return view("CViewContainer")
        .size(kOverviewWidth, kOverviewHeight)
        .attr("transparent", true)
        .add(display);
}

// One warp slot: a menu with its rocker, and the amount and variation knobs under them. All the
// names are plain strings, so swapped arguments would still compile and bind a knob to the wrong
// parameter.
UIViewNode warpSlot(double x, double y, const char* menuTag, const char* amountTag, const char* varTag,
                    const char* rocker, const char* rockerTag)
{
    // Children are placed relative to the slot, while the captions are placed by wtOscTemplate()
    // relative to the panel. With the second slot at (138, 232), the knobs at (0, 18) and (40, 18)
    // land at (138, 250) and (178, 250), exactly where their captions are. Moving a slot or a knob
    // means moving the captions as well.
    return view("CViewContainer")
        .at(x, y)
        .size(130, 50)
        .attr("transparent", true)
        .add(view("VellAdvancedOptionMenu").at(0, 0).size(100, 18).attr("control-tag", menuTag))
        .add(view("VellRockerSwitch")
                 .at(104, 0)
                 .size(22, 18)
                 .attr("uidesc-label", rocker)
                 .attr("control-tag", rockerTag)
                 .attr("bitmap", "control_rocker_warp"))
        .add(knob(0, 18, amountTag))
        .add(knob(40, 18, varTag));
}

// The panel of one slot: the table menu with its save, embed and editor buttons and rocker on
// top; the overview switch with the drop overlay and the per-voice phase editor over it; the phase
// memory, the phase editor and remap switches and the position and phase knobs below; the two
// warp slots at the bottom; and the import panel over everything. The row under the menu and the
// two right cells beside the knobs are the slot's own (pitch, pan, level).
UIViewNode wtOscTemplate()
{
    // The order of the add() calls is the stacking order, so the import panel has to stay last,
    // and the drop target and phase editor after the overview switch. The switch names its two
    // templates and its controlling tag as strings, which must match those registered in
    // addWavetableTemplates(). The embed button, unlike the buttons beside it, has a label but no
    // control-tag.
    return view("CViewContainer")
        .size(kPanelWidth, kPanelHeight)
        .attr("transparent", true)
        .sub("WTOscController")
        .add(view("VellAdvancedOptionMenu")
                 .at(23, 1)
                 .size(150, 21)
                 .attr("control-tag", "UI::WTOsc::kUIParamTableMenu"))
        .add(view("VellKickButton")
                 .at(176, 2)
                 .size(18, 18)
                 .attr("control-tag", "UI::WTOsc::kUIParamSaveOscState")
                 .attr("bitmap", "control_osc_save"))
        .add(view("VellOnOffButton")
                 .at(196, 2)
                 .size(18, 18)
                 .attr("uidesc-label", "EmbedButton")
                 .attr("bitmap", "control_osc_embed"))
        .add(view("VellKickButton")
                 .at(216, 2)
                 .size(20, 18)
                 .attr("control-tag", "UI::WTOsc::kUIParamOpenWTEditor")
                 .attr("bitmap", "control_osc_open_editor"))
        .add(view("VellRockerSwitch")
                 .at(238, 1)
                 .size(30, 23)
                 .attr("control-tag", "UI::WTOsc::kUIParamTableRockerSwitch")
                 .attr("bitmap", "control_rocker_table"))
        .add(view("VellUIViewSwitchContainer")
                 .at(0, kOverviewTop)
                 .size(kOverviewWidth, kOverviewHeight)
                 .attr("uidesc-label", "OverviewSwitch")
                 .attr("template-names", "WTOsc_Overview2D,WTOsc_Overview3D")
                 .attr("template-switch-control", "UI::WTOsc::kUIParamWTOverviewMouseTag")
                 .attr("animation-time", 0.))
        .add(view("WavetableDropTarget").at(0, kOverviewTop).size(kOverviewWidth, kOverviewHeight))
        .add(view("WTPhaseEdit")
                 .at(0, kOverviewTop)
                 .size(kOverviewWidth, kOverviewHeight)
                 .attr("centerColor", "YellowHilight")
                 .attr("sideColor", "WVF_WavePlotColorA")
                 .attr("rulerColor", "WVF_FreqPlotLinesColor"))
        .add(view("VellOptionMenu")
                 .at(2, 150)
                 .size(96, 18)
                 .attr("control-tag", "WTOsc::kParamPhaseMemory")
                 .attr("menu-check-style", true))
        .add(narrowKnobCaptionBelow(104, 144, "PHASE").attr("uidesc-label", "PhaseEditCaption"))
        .add(toggle(104, 144, "UI::WTOsc::kUIParamOpenPhaseEdit"))
        .add(narrowKnobCaptionBelow(140, 144, "REMAP").attr("uidesc-label", "RemapCaption"))
        .add(toggle(140, 144, "UI::WTOsc::kUIParamOpenRemapEdit"))
        .add(knobCaptionBelow(8, 182, "POS"))
        .add(knob(8, 182, "WTOsc::kParamTablePos"))
        .add(knobCaptionBelow(52, 182, "PHASE"))
        .add(knob(52, 182, "WTOsc::kParamInitialPhase"))
        .add(knobCaptionBelow(96, 182, "RAND"))
        .add(knob(96, 182, "WTOsc::kParamRandomPhase"))
        .add(knobCaptionBelow(2, 250, "WARP"))
        .add(knobCaptionBelow(42, 250, "VAR").attr("uidesc-label", "WarpVarCaptionA"))
        .add(knobCaptionBelow(138, 250, "WARP 2"))
        .add(knobCaptionBelow(178, 250, "VAR 2").attr("uidesc-label", "WarpVarCaptionB"))
        .add(warpSlot(2, 232, "WTOsc::kParamWarpMenu", "WTOsc::kParamWarp", "WTOsc::kParamWarpVar",
                      "WarpRockerA", "UI::WTOsc::kUIParamWarpMenuRockerSwitchA"))
        .add(warpSlot(138, 232, "WTOsc::kParamWarpMenu2", "WTOsc::kParamWarp2", "WTOsc::kParamWarpVar2",
                      "WarpRockerB", "UI::WTOsc::kUIParamWarpMenuRockerSwitchB"))
        .add(view("WTImportPanel")
                 .at(0, 0)
                 .size(kPanelWidth, kPanelHeight)
                 .attr("uidesc-label", "WTImport")
                 .attr("bitmap", "panel_wt_import"));
}

}  // namespace

void addWavetableTemplates(UIDescriptionBuilder& builder)
{
    // The numbers are taken as written, gaps included (7, 1006, 1007 and 1010 are not in the
    // table), so rows can be added or moved without changing an existing tag.
    for (const auto& [name, tag] : kWTOscTags)
        builder.tag(name, tag);
    for (const NamedColour& named : kWavetableColours)
        builder.color(named.name, named.colour);
    // These two names are the ones listed in the switch container's template-names.
    builder.tpl("WTOsc_Overview2D", overview("WTDisplay2D"));
    builder.tpl("WTOsc_Overview3D", overview("WTDisplay3D"));
    builder.tpl("WTOsc", wtOscTemplate());
}

// Reads the same table as the registration, so a colour added there is both registered and
// reported. The strings are copies, in table order, and no builder is needed.
std::vector<std::string> wavetableTemplateNamesUsedByCode()
{
    std::vector<std::string> names;
    for (const NamedColour& named : kWavetableColours)
        names.emplace_back(named.name);
    return names;
}
