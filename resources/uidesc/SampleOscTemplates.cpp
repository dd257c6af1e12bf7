#include "resources/uidesc/SampleOscTemplates.h"

#include "resources/uidesc/TemplateParts.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

using namespace vgui;

namespace sample_osc_templates {

struct NamedColour
{
    const char* name;
    CColor colour;
};
constexpr NamedColour kSampleDisplayColours[] = {
    {"_SamplePlayHead", {255, 255, 255, 220}},
    {"_SampleFlags", {63, 167, 214, 255}},
    {"_SampleFlagsHover", {140, 210, 240, 255}},
    {"_SampleLoopBG", {30, 33, 40, 255}},
    {"_SampleLoopFill", {255, 176, 46, 255}},
    {"_SampleLoopStroke", {255, 176, 46, 255}},
    {"SampleDeadZone", {0, 0, 0, 110}},
    {"_2DWaveGradientTop", {63, 167, 214, 200}},
    {"_2DWaveGradientBottom", {24, 60, 84, 200}},
    {"_2DWaveLine", {140, 210, 240, 255}},
    {"_OSCSampleSliceHandle", {255, 176, 46, 255}},
    {"_OSCSampleSliceMarker", {255, 255, 255, 120}},
    {"SampleCrossfadeShade", {255, 255, 255, 40}},
    // The content menus of the type pages (and of the convolution): tints over the file's name by
    // its state, and the background of a missing file.
    {"_ContentMenuBackEmbeddable", {63, 167, 214, 40}},
    {"_ContentMenuBackEmbedded", {63, 167, 214, 90}},
    {"_ContentMenuBackCustom", {255, 176, 46, 60}},
    {"_ContentMenuBackMissing", {150, 40, 40, 255}},
};

struct NamedTag
{
    const char* name;
    int32_t tag;
};
constexpr NamedTag kSampleTags[] = {
    {"SampleOsc::kParamWarp", 0},         {"SampleOsc::kParamWarpVar", 1},
    {"SampleOsc::kUIParamWarpMenu", 2},   {"SampleOsc::kParamWarp2", 3},
    {"SampleOsc::kParamWarpVar2", 4},     {"SampleOsc::kUIParamWarpMenu2", 5},
    {"UI::Osc::kUIParamTableMenu", 1000},
};
constexpr NamedTag kNoiseTags[] = {
    {"NoiseOsc::kParamColor", 0},
    {"NoiseOsc::kParamFine", 1},
    {"NoiseOsc::kParamInitialPhase", 2},
    {"NoiseOsc::kParamRandomPhase", 3},
    {"NoiseOsc::kParamOneShot", 4},
    {"NoiseOsc::kParamNoiseType", 5},
    {"UI::OscPage::kUIParamNoiseMenu", 451000000},
    {"UI::OscPage::kUIParamNoiseRockerSwitch", 451000001},
};
// The noise slot's panel, and its source's panel under the menu.
constexpr double kNoisePanelWidth = 190.;
constexpr double kNoiseSourceHeight = 123.;
constexpr const char* kNoisePanels[] = {"NoiseOsc_Sample", "NoiseOsc_White", "NoiseOsc_Pink",
                                        "NoiseOsc_Brown", "NoiseOsc_Geiger"};

UIViewNode sampleDisplay(double x, double y, double width, double height)
{
    return view("SampleDisplay").at(x, y).size(width, height).attr("xfadeShadeColor", "SampleCrossfadeShade");
}

// The sample page in its slot: the content menu and embed button on top, the waveform, and the
// two warps with their amounts at the bottom. The row under the menu, the middle row's centre
// (loop mode and crossfade) and the knob cells at the left and right of the row under the
// waveform are the slot's own.
UIViewNode samplePanel()
{
    return view("CViewContainer")
        .size(270, 292)
        .attr("transparent", true)
        .sub("SampleOscController")
        .add(view("VellAdvancedOptionMenu")
                 .at(23, 1)
                 .size(190, 21)
                 .attr("control-tag", "UI::Osc::kUIParamTableMenu"))
        .add(view("VellOnOffButton")
                 .at(216, 2)
                 .size(18, 18)
                 .attr("uidesc-label", "EmbedButton")
                 .attr("bitmap", "control_osc_embed"))
        .add(sampleDisplay(0, 46, 268, 99))
        .add(view("VellAdvancedOptionMenu")
                 .at(2, 229)
                 .size(100, 18)
                 .attr("control-tag", "SampleOsc::kUIParamWarpMenu"))
        .add(view("VellAdvancedOptionMenu")
                 .at(138, 229)
                 .size(100, 18)
                 .attr("control-tag", "SampleOsc::kUIParamWarpMenu2"))
        .add(knobCaptionBelow(2, 251, "WARP"))
        .add(knob(2, 251, "SampleOsc::kParamWarp"))
        .add(knobCaptionBelow(42, 251, "VAR").attr("uidesc-label", "WarpVarCaptionA"))
        .add(knob(42, 251, "SampleOsc::kParamWarpVar"))
        .add(knobCaptionBelow(138, 251, "WARP 2"))
        .add(knob(138, 251, "SampleOsc::kParamWarp2"))
        .add(knobCaptionBelow(178, 251, "VAR 2").attr("uidesc-label", "WarpVarCaptionB"))
        .add(knob(178, 251, "SampleOsc::kParamWarpVar2"));
}

// The sample source of the noise: one-shot, waveform, phases, fine and pitch.
UIViewNode noiseSamplePanel()
{
    return view("CViewContainer")
        .size(kNoisePanelWidth, kNoiseSourceHeight)
        .attr("transparent", true)
        .add(toggle(4, 0, "NoiseOsc::kParamOneShot"))
        .add(sampleDisplay(40, 0, 148, 80))
        .add(knobCaption(40, 86, "PHASE"))
        .add(knob(40, 86, "NoiseOsc::kParamInitialPhase"))
        .add(knobCaption(76, 86, "RAND"))
        .add(knob(76, 86, "NoiseOsc::kParamRandomPhase"))
        .add(knobCaption(112, 86, "FINE"))
        .add(knob(112, 86, "NoiseOsc::kParamFine"))
        .add(knobCaption(148, 86, "COLOR"))
        .add(knob(148, 86, "NoiseOsc::kParamColor"));
}

// A colour of noise: its stereo value and its colour filter.
UIViewNode noiseColourPanel()
{
    return view("CViewContainer")
        .size(kNoisePanelWidth, kNoiseSourceHeight)
        .attr("transparent", true)
        .add(knobCaption(40, 40, "FINE"))
        .add(knob(40, 40, "NoiseOsc::kParamFine"))
        .add(knobCaption(80, 40, "COLOR"))
        .add(knob(80, 40, "NoiseOsc::kParamColor"));
}

// The noise slot's panel: the noise menu, its rocker and the embed button on top, the source's
// panel under them. The knob cells at the right of the row below are the slot's (pan, level).
UIViewNode noisePanel()
{
    std::string names;
    for (const char* panel : kNoisePanels)
        names += (names.empty() ? "" : ",") + std::string(panel);
    return view("CViewContainer")
        .size(kNoisePanelWidth, 292)
        .attr("transparent", true)
        .sub("NoiseOscController")
        .add(view("VellAdvancedOptionMenu")
                 .at(4, 1)
                 .size(128, 21)
                 .attr("control-tag", "UI::OscPage::kUIParamNoiseMenu"))
        .add(view("VellRockerSwitch")
                 .at(134, 1)
                 .size(30, 21)
                 .attr("control-tag", "UI::OscPage::kUIParamNoiseRockerSwitch")
                 .attr("bitmap", "control_rocker_noise"))
        .add(view("VellOnOffButton")
                 .at(168, 2)
                 .size(18, 18)
                 .attr("uidesc-label", "EmbedButton")
                 .attr("bitmap", "control_osc_embed"))
        .add(view("VellUIViewSwitchContainer")
                 .at(0, 46)
                 .size(kNoisePanelWidth, kNoiseSourceHeight)
                 .attr("template-names", names)
                 .attr("template-switch-control", "NoiseOsc::kParamNoiseType")
                 .attr("animation-time", 0.));
}

}  // namespace sample_osc_templates

void addSampleAndNoiseOscTemplates(UIDescriptionBuilder& builder)
{
    using namespace sample_osc_templates;
    for (const auto& named : kSampleDisplayColours)
        builder.color(named.name, named.colour);
    for (const auto& named : kSampleTags)
        builder.tag(named.name, named.tag);
    for (const auto& named : kNoiseTags)
        builder.tag(named.name, named.tag);
    builder.tpl("SampleOsc", samplePanel());
    builder.tpl("NoiseOsc", noisePanel());
    builder.tpl(kNoisePanels[0], noiseSamplePanel());
    for (int colour = 1; colour < 5; ++colour)
        builder.tpl(kNoisePanels[colour], noiseColourPanel());
}

std::vector<std::string> sampleOscNamesUsedByCode()
{
    std::vector<std::string> names;
    for (const auto& named : sample_osc_templates::kSampleDisplayColours)
        names.emplace_back(named.name);
    return names;
}
