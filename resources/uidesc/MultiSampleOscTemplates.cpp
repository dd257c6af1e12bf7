/*
 * Builds the view tree of the multisample oscillator's panel and registers it, with the colours
 * and tags it names, in a UIDescriptionBuilder. The two tables are registered first, then three
 * templates: the panel, and the two displays that the panel's switch container swaps. The parts
 * are joined by text alone: a control finds its tag, and the container its two templates, by a
 * string that has to be spelled the same in both places. A second function reports the table's
 * colour names, so that table feeds both.
 */
#include "resources/uidesc/MultiSampleOscTemplates.h"

#include "resources/uidesc/PageTemplates.h"
#include "resources/uidesc/TemplateParts.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

#include <cstdint>

using namespace vgui;

namespace multisample_osc_templates {

struct NamedColour
{
    const char* name;
    CColor colour;
};
// The alpha of 140 out of 255 is about 55 percent, so whatever is drawn beneath a cell filled with
// this stays visible.
constexpr NamedColour kMultiSampleColours[] = {
    {"_OscMultisampleCellFill", {255, 176, 46, 140}},
};

struct NamedTag
{
    const char* name;
    int32_t tag;
};
// The numbers have gaps (6 and 7, then 1004, 1005 and 1007), so a tag is never derived from its
// row's position. Rows can be reordered freely, but a number has to stay with its name.
constexpr NamedTag kMultiSampleTags[] = {
    {"MultiSampleOsc::kParamWarp", 0},
    {"MultiSampleOsc::kParamWarpVar", 1},
    {"MultiSampleOsc::kParamWarpMenu", 2},
    {"MultiSampleOsc::kParamWarp2", 3},
    {"MultiSampleOsc::kParamWarpVar2", 4},
    {"MultiSampleOsc::kParamWarpMenu2", 5},
    {"MultiSampleOsc::kParamEnvOverride", 8},
    {"MultiSampleOsc::kParamEnvDelay", 9},
    {"MultiSampleOsc::kParamEnvAttack", 10},
    {"MultiSampleOsc::kParamEnvHold", 11},
    {"MultiSampleOsc::kParamEnvDecay", 12},
    {"MultiSampleOsc::kParamEnvSustain", 13},
    {"MultiSampleOsc::kParamEnvRelease", 14},
    {"UI::MultiSampleOsc::kUIParamTableMenu", 1000},
    {"UI::MultiSampleOsc::kUIParamTableRockerSwitch", 1001},
    {"UI::MultiSampleOsc::kUIParamMultiSampleOverviewMouseTag", 1002},
    {"UI::MultiSampleOsc::kUIParamOpenEnvEdit", 1003},
    {"UI::MultiSampleOsc::kUIParamWarpMenuRockerSwitchA", 1006},
    {"UI::MultiSampleOsc::kUIParamWarp2MenuRockerSwitchA", 1008},
};

// The envelope that overrides the instrument's: the graph, its six knobs and the override switch,
// under the blackout that covers it while the override is off.
UIViewNode envSettings()
{
    UIViewNode envelope = view("EnvelopeDisplay").at(40, 4).size(224, 76);
    // The position and size repeat those of the switch container in multiSamplePanel, so this
    // panel's opaque background hides the map or waveform completely when it is shown.
    UIViewNode panel = view("CViewContainer")
                           .at(0, 46)
                           .size(268, 123)
                           .attr("uidesc-label", "EnvSettings")
                           .attr("background-color", "EditorBackground")
                           .add(toggle(4, 4, "MultiSampleOsc::kParamEnvOverride"))
                           .add(dressEnvelopeDisplay(envelope));
    // The knobs and captions are paired by index, so both arrays need the same six entries in the
    // same order.
    const char* knobs[] = {"MultiSampleOsc::kParamEnvDelay",   "MultiSampleOsc::kParamEnvAttack",
                           "MultiSampleOsc::kParamEnvHold",    "MultiSampleOsc::kParamEnvDecay",
                           "MultiSampleOsc::kParamEnvSustain", "MultiSampleOsc::kParamEnvRelease"};
    const char* captions[] = {"DELAY", "ATTACK", "HOLD", "DECAY", "SUSTAIN", "RELEASE"};
    // The columns start at 40, 78, 116, 154, 192 and 230. Six steps of 38 make 228, which fills
    // the panel from 40 to its right edge at 268 and equals the blackout's width.
    for (int i = 0; i < 6; ++i)
        panel.add(narrowKnobCaption(40 + 38 * i, 86, captions[i])).add(knob(40 + 38 * i, 86, knobs[i]));
    // This is added last so that it lies over the graph and the knobs. It starts at x 40, which
    // leaves the override switch at 4, 4 uncovered: that switch must stay reachable to turn the
    // envelope on again.
    panel.add(view("Blackout")
                  .at(40, 0)
                  .size(228, 123)
                  .attr("uidesc-label", "EnvelopeDisabledBlackout")
                  .attr("bitmap", "control_cover_envelope"));
    return panel;
}

// The order of the children is their stacking order, so envSettings has to come after the switch
// container whose rectangle it shares. The warp row is two similar groups, the second 136 pixels
// to the right of the first (2 to 138, 82 to 218), and a control moved in one group should move in
// the other.
UIViewNode multiSamplePanel()
{
    return view("CViewContainer")
        .size(270, 292)
        .attr("transparent", true)
        .sub("MultiSampleOscController")
        .add(view("VellAdvancedOptionMenu")
                 .at(23, 1)
                 .size(216, 21)
                 .attr("uidesc-label", "SampleMenu")
                 .attr("control-tag", "UI::MultiSampleOsc::kUIParamTableMenu"))
        .add(view("COneShotRockerSwitch")
                 .at(238, 1)
                 .size(30, 23)
                 .attr("control-tag", "UI::MultiSampleOsc::kUIParamTableRockerSwitch")
                 .attr("bitmap", "control_rocker_table"))
        .add(view("ProgressBar").at(23, 24).size(216, 4).attr("fillColor", "_SampleLoopFill"))
        .add(view("VellUIViewSwitchContainer")
                 .at(0, 46)
                 .size(268, 123)
                 .attr("template-names", "MultiSampleOscMap,MultiSampleOscWaveform")
                 .attr("template-switch-control", "UI::MultiSampleOsc::kUIParamMultiSampleOverviewMouseTag")
                 .attr("animation-time", 0.))
        .add(envSettings())
        .add(view("VellKickButton")
                 .at(2, 172)
                 .size(21, 21)
                 .attr("uidesc-label", "EnvButton")
                 .attr("control-tag", "UI::MultiSampleOsc::kUIParamOpenEnvEdit")
                 .attr("bitmap", "control_osc_envelope"))
        .add(view("VellAdvancedOptionMenu")
                 .at(2, 229)
                 .size(80, 18)
                 .attr("uidesc-label", "WarpMenuA")
                 .attr("control-tag", "MultiSampleOsc::kParamWarpMenu"))
        .add(view("VellRockerSwitch")
                 .at(82, 229)
                 .size(18, 18)
                 .attr("uidesc-label", "WarpRockerA")
                 .attr("control-tag", "UI::MultiSampleOsc::kUIParamWarpMenuRockerSwitchA")
                 .attr("bitmap", "control_rocker_warp_small"))
        .add(view("VellAdvancedOptionMenu")
                 .at(138, 229)
                 .size(80, 18)
                 .attr("uidesc-label", "WarpMenuB")
                 .attr("control-tag", "MultiSampleOsc::kParamWarpMenu2"))
        .add(view("VellRockerSwitch")
                 .at(218, 229)
                 .size(18, 18)
                 .attr("uidesc-label", "WarpRockerB")
                 .attr("control-tag", "UI::MultiSampleOsc::kUIParamWarp2MenuRockerSwitchA")
                 .attr("bitmap", "control_rocker_warp_small"))
        .add(knobCaptionBelow(2, 251, "WARP"))
        .add(knob(2, 251, "MultiSampleOsc::kParamWarp"))
        .add(knobCaptionBelow(42, 251, "VAR").attr("uidesc-label", "WarpVarCaptionA"))
        .add(knob(42, 251, "MultiSampleOsc::kParamWarpVar"))
        .add(knobCaptionBelow(138, 251, "WARP 2"))
        .add(knob(138, 251, "MultiSampleOsc::kParamWarp2"))
        .add(knobCaptionBelow(178, 251, "VAR 2").attr("uidesc-label", "WarpVarCaptionB"))
        .add(knob(178, 251, "MultiSampleOsc::kParamWarpVar2"));
}

}  // namespace multisample_osc_templates

void addMultiSampleOscTemplates(UIDescriptionBuilder& builder)
{
    using namespace multisample_osc_templates;
    for (const auto& named : kMultiSampleColours)
        builder.color(named.name, named.colour);
    for (const auto& named : kMultiSampleTags)
        builder.tag(named.name, named.tag);
    // The panel refers to the two templates below only through its "template-names" text. Renaming
    // either one means changing that list too, and the list's order decides which switch value
    // shows which display.
    builder.tpl("MultiSampleOsc", multiSamplePanel());
    builder.tpl("MultiSampleOscMap", view("CViewContainer")
                                         .size(268, 123)
                                         .attr("transparent", true)
                                         .add(view("MultiSampleMappingDisplay").at(70, 0).size(125, 123)));
    builder.tpl("MultiSampleOscWaveform",
                view("CViewContainer")
                    .size(268, 123)
                    .attr("transparent", true)
                    .add(view("SampleDisplay").size(268, 123).attr("xfadeShadeColor", "_SampleLoopFill")));
}

// Reads the same table that the registration reads, so a colour added there is reported here
// without further work. Tags and template names are not part of the result.
std::vector<std::string> multiSampleOscNamesUsedByCode()
{
    std::vector<std::string> names;
    for (const auto& named : multisample_osc_templates::kMultiSampleColours)
        names.emplace_back(named.name);
    return names;
}
