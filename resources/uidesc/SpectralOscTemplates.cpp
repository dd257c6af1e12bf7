/*
 * Describes the spectral oscillator's panel and registers the tags and colours that go with it.
 * addSpectralOscTemplates copies the colour and tag tables into the builder, then adds the node
 * tree from spectralPanel as the SpectralOsc template. The panel refers to its tags by string
 * alone, so renaming a table entry needs the same change in the panel. spectralOscNamesUsedByCode
 * reads the colour table again and hands out its names.
 */
#include "resources/uidesc/SpectralOscTemplates.h"

#include "resources/uidesc/TemplateParts.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

using namespace vgui;

namespace spectral_osc_templates {

// Has the same members as template_parts::NamedColour but is a type of its own, so this table
// can't be passed to template_parts::addColours and is registered by a loop below. The enclosing
// namespace keeps it apart from equally named structs in other sources.
struct NamedColour
{
    const char* name;
    CColor colour;
};
// The last component is the alpha. The three spectrogram colours go from fully transparent (0)
// over 200 to opaque (255). The filter's line and two gradient colours each have a grey twin
// ending in Inactive, so a change to one set usually concerns the other.
constexpr NamedColour kSpectralColours[] = {
    {"_SpectrogramA", {8, 10, 22, 0}},
    {"_SpectrogramB", {40, 90, 200, 200}},
    {"_SpectrogramC", {255, 220, 120, 255}},
    {"_SpectrogramWaveformBG", {14, 16, 22, 255}},
    {"_SpectrogramFreqMarkers", {63, 167, 214, 255}},
    {"_SpectrogramFreqMarkersOver", {140, 210, 240, 255}},
    {"_OscSpectralFilterLine", {140, 210, 240, 255}},
    {"_OscSpectralFilterGradA", {63, 167, 214, 40}},
    {"_OscSpectralFilterGradB", {63, 167, 214, 160}},
    {"_OscSpectralFilterLineInactive", {120, 120, 120, 255}},
    {"_OscSpectralFilterGradAInactive", {80, 80, 80, 30}},
    {"_OscSpectralFilterGradBInactive", {80, 80, 80, 90}},
};

// Like NamedColour above, a separate type from the one in template_parts, so addTags does not
// accept it.
struct NamedTag
{
    const char* name;
    int32_t tag;
};
// The numbers are fixed by hand and not derived from the position, so entries can be reordered
// freely, and gaps such as 1003 and 1005 are kept. They are unique within this table only: the
// sample oscillator's warp also has tag 0 and its table menu also has 1000. The prefix in the name
// is what tells them apart.
constexpr NamedTag kSpectralTags[] = {
    {"SpectralOsc::kParamWarp", 0},
    {"SpectralOsc::kParamWarpVar", 1},
    {"SpectralOsc::kParamWarpMenu", 2},
    {"SpectralOsc::kParamWarp2", 3},
    {"SpectralOsc::kParamWarpVar2", 4},
    {"SpectralOsc::kParamWarpMenu2", 5},
    {"SpectralOsc::kParamSpecFltShift", 6},
    {"SpectralOsc::kParamSpecFltWetDry", 7},
    {"SpectralOsc::kParamFreqLo", 8},
    {"SpectralOsc::kParamFreqHi", 9},
    {"UI::SpectralOsc::kUIParamTableMenu", 1000},
    {"UI::SpectralOsc::kUIParamTableRockerSwitch", 1001},
    {"UI::SpectralOsc::kUIParamWarpMenuRockerSwitchA", 1002},
    {"UI::SpectralOsc::kUIParamWarp2MenuRockerSwitchA", 1004},
    {"UI::SpectralOsc::kUIParamShowWaveformDisplay", 1006},
    {"UI::SpectralOsc::kUIParamOpenCurveEdit", 1007},
    {"UI::SpectralOsc::kUIParamDisplayXYInput", 1009},
};

// The spectral page in its slot: file menu, rocker and embed button on top; the spectrogram with
// the filter, its rocker and curve button beside it; the frequency band's knobs beside the slot's
// position and scan knobs; the warps, the filter's knobs and the view switches at the bottom.
UIViewNode spectralPanel()
{
    // The hover view spans y 46 to 130 and so covers both the filter picture (46 to 116) and its
    // rocker (118 to 130), but stops short of the curve button at 132. The warp knobs stand 34
    // apart, which is why they take the narrow captions: at x 2 and 36 these cover 1 to 35 and 35
    // to 69, while captions 48 wide would overlap. The view switches' captions are given y 251
    // although the switches sit at 259, so that they end at 292, the panel's lower edge.
    return view("CViewContainer")
        .size(270, 292)
        .attr("transparent", true)
        .sub("SpectralOscController")
        .add(view("VellAdvancedOptionMenu")
                 .at(23, 1)
                 .size(150, 21)
                 .attr("control-tag", "UI::SpectralOsc::kUIParamTableMenu"))
        .add(view("VellRockerSwitch")
                 .at(176, 1)
                 .size(28, 21)
                 .attr("control-tag", "UI::SpectralOsc::kUIParamTableRockerSwitch")
                 .attr("bitmap", "control_rocker_spectral_table"))
        .add(view("VellOnOffButton")
                 .at(208, 2)
                 .size(18, 18)
                 .attr("uidesc-label", "EmbedButton")
                 .attr("bitmap", "control_osc_embed"))
        .add(
            view("SpectrogramDisplay").at(0, 46).size(196, 99).attr("xyColor", "_SpectrogramFreqMarkersOver"))
        .add(view("CView").at(200, 46).size(68, 70).attr("custom-view-name", "FilterDisplay"))
        .add(view("VellRockerSwitch")
                 .at(200, 118)
                 .size(68, 12)
                 .attr("uidesc-label", "FilterRocker")
                 .attr("bitmap", "control_osc_filter_rocker"))
        .add(view("HoverView").at(200, 46).size(68, 84).attr("uidesc-label", "FilterHover"))
        .add(view("VellOnOffButton")
                 .at(200, 132)
                 .size(68, 13)
                 .attr("control-tag", "UI::SpectralOsc::kUIParamOpenCurveEdit")
                 .attr("bitmap", "control_osc_curve_edit"))
        .add(knobCaption(94, 180, "LOW"))
        .add(knob(94, 180, "SpectralOsc::kParamFreqLo"))
        .add(knobCaption(138, 180, "HIGH"))
        .add(knob(138, 180, "SpectralOsc::kParamFreqHi"))
        .add(view("VellAdvancedOptionMenu")
                 .at(2, 229)
                 .size(66, 18)
                 .attr("control-tag", "SpectralOsc::kParamWarpMenu"))
        .add(view("VellRockerSwitch")
                 .at(68, 229)
                 .size(18, 18)
                 .attr("uidesc-label", "WarpRockerA")
                 .attr("control-tag", "UI::SpectralOsc::kUIParamWarpMenuRockerSwitchA")
                 .attr("bitmap", "control_rocker_warp_small"))
        .add(view("VellAdvancedOptionMenu")
                 .at(90, 229)
                 .size(66, 18)
                 .attr("control-tag", "SpectralOsc::kParamWarpMenu2"))
        .add(view("VellRockerSwitch")
                 .at(156, 229)
                 .size(18, 18)
                 .attr("uidesc-label", "WarpRockerB")
                 .attr("control-tag", "UI::SpectralOsc::kUIParamWarp2MenuRockerSwitchA")
                 .attr("bitmap", "control_rocker_warp_small"))
        .add(narrowKnobCaptionBelow(2, 251, "WARP"))
        .add(knob(2, 251, "SpectralOsc::kParamWarp"))
        .add(narrowKnobCaptionBelow(36, 251, "VAR").attr("uidesc-label", "WarpVarCaptionA"))
        .add(knob(36, 251, "SpectralOsc::kParamWarpVar"))
        .add(narrowKnobCaptionBelow(90, 251, "WARP 2"))
        .add(knob(90, 251, "SpectralOsc::kParamWarp2"))
        .add(narrowKnobCaptionBelow(124, 251, "VAR 2").attr("uidesc-label", "WarpVarCaptionB"))
        .add(knob(124, 251, "SpectralOsc::kParamWarpVar2"))
        .add(knobCaption(184, 225, "SHIFT"))
        .add(knob(184, 225, "SpectralOsc::kParamSpecFltShift"))
        .add(knobCaption(224, 225, "FLT MIX"))
        .add(knob(224, 225, "SpectralOsc::kParamSpecFltWetDry"))
        .add(toggle(184, 259, "UI::SpectralOsc::kUIParamShowWaveformDisplay"))
        .add(toggle(224, 259, "UI::SpectralOsc::kUIParamDisplayXYInput"))
        // The view switches' captions under their small switches, inside the switches' cells.
        .add(narrowKnobCaptionBelow(184, 251, "WAVE"))
        .add(narrowKnobCaptionBelow(224, 251, "XY IN"));
}

}  // namespace spectral_osc_templates

// The tables and the panel are separate steps that share only names. A control added to
// spectralPanel with a new tag name also needs its entry in kSpectralTags.
void addSpectralOscTemplates(UIDescriptionBuilder& builder)
{
    using namespace spectral_osc_templates;
    for (const auto& named : kSpectralColours)
        builder.color(named.name, named.colour);
    for (const auto& named : kSpectralTags)
        builder.tag(named.name, named.tag);
    builder.tpl("SpectralOsc", spectralPanel());
}

// Reads the same table that addSpectralOscTemplates registers, so the reported names can't drift
// from the registered ones. The strings are copies and belong to the caller.
std::vector<std::string> spectralOscNamesUsedByCode()
{
    std::vector<std::string> names;
    for (const auto& named : spectral_osc_templates::kSpectralColours)
        names.emplace_back(named.name);
    return names;
}
