#include "resources/uidesc/SpectralOscTemplates.h"

#include "resources/uidesc/TemplateParts.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

using namespace vgui;

namespace spectral_osc_templates {

struct NamedColour
{
    const char* name;
    CColor colour;
};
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

struct NamedTag
{
    const char* name;
    int32_t tag;
};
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

// The spectral page: file menu and warps on top, the spectrogram with the filter beside it, the
// filter's rocker, curve button and knobs below.
UIViewNode spectralPanel()
{
    return view("CViewContainer")
        .size(420, 200)
        .attr("transparent", true)
        .sub("SpectralOscController")
        .add(view("VellAdvancedOptionMenu")
                 .at(10, 4)
                 .size(170, 18)
                 .attr("control-tag", "UI::SpectralOsc::kUIParamTableMenu"))
        .add(view("VellRockerSwitch")
                 .at(182, 4)
                 .size(28, 18)
                 .attr("control-tag", "UI::SpectralOsc::kUIParamTableRockerSwitch"))
        .add(view("VellOnOffButton").at(214, 4).size(18, 18).attr("uidesc-label", "EmbedButton"))
        .add(view("VellAdvancedOptionMenu")
                 .at(236, 4)
                 .size(66, 18)
                 .attr("control-tag", "SpectralOsc::kParamWarpMenu"))
        .add(view("VellRockerSwitch")
                 .at(302, 4)
                 .size(18, 18)
                 .attr("uidesc-label", "WarpRockerA")
                 .attr("control-tag", "UI::SpectralOsc::kUIParamWarpMenuRockerSwitchA"))
        .add(view("VellAdvancedOptionMenu")
                 .at(326, 4)
                 .size(66, 18)
                 .attr("control-tag", "SpectralOsc::kParamWarpMenu2"))
        .add(view("VellRockerSwitch")
                 .at(392, 4)
                 .size(18, 18)
                 .attr("uidesc-label", "WarpRockerB")
                 .attr("control-tag", "UI::SpectralOsc::kUIParamWarp2MenuRockerSwitchA"))
        .add(view("SpectrogramDisplay")
                 .at(10, 28)
                 .size(320, 120)
                 .attr("xyColor", "_SpectrogramFreqMarkersOver"))
        .add(view("CView").at(336, 28).size(74, 86).attr("custom-view-name", "FilterDisplay"))
        .add(view("VellRockerSwitch").at(336, 118).size(74, 14).attr("uidesc-label", "FilterRocker"))
        .add(view("HoverView").at(336, 28).size(74, 104).attr("uidesc-label", "FilterHover"))
        .add(view("VellOnOffButton")
                 .at(336, 134)
                 .size(74, 14)
                 .attr("control-tag", "UI::SpectralOsc::kUIParamOpenCurveEdit"))
        .add(toggle(10, 156, "UI::SpectralOsc::kUIParamShowWaveformDisplay"))
        .add(toggle(30, 156, "UI::SpectralOsc::kUIParamDisplayXYInput"))
        .add(knob(60, 156, "SpectralOsc::kParamFreqLo"))
        .add(knob(100, 156, "SpectralOsc::kParamFreqHi"))
        .add(knob(150, 156, "SpectralOsc::kParamSpecFltShift"))
        .add(knob(190, 156, "SpectralOsc::kParamSpecFltWetDry"))
        .add(knob(240, 156, "SpectralOsc::kParamWarp"))
        .add(knob(280, 156, "SpectralOsc::kParamWarpVar"))
        .add(knob(330, 156, "SpectralOsc::kParamWarp2"))
        .add(knob(370, 156, "SpectralOsc::kParamWarpVar2"));
}

}  // namespace spectral_osc_templates

void addSpectralOscTemplates(UIDescriptionBuilder& builder)
{
    using namespace spectral_osc_templates;
    for (const auto& named : kSpectralColours)
        builder.color(named.name, named.colour);
    for (const auto& named : kSpectralTags)
        builder.tag(named.name, named.tag);
    builder.tpl("SpectralOsc", spectralPanel());
}

std::vector<std::string> spectralOscNamesUsedByCode()
{
    std::vector<std::string> names;
    for (const auto& named : spectral_osc_templates::kSpectralColours)
        names.emplace_back(named.name);
    return names;
}
