#include "resources/uidesc/FXTemplates.h"

#include "resources/uidesc/TemplateParts.h"
#include "sdk/gui/base/CColor.h"

#include <array>
#include <cstdint>
#include <string>

using namespace vgui;

namespace {

constexpr int32_t kFXPageBase = 421000000;
constexpr double kRackWidth = 919.;
constexpr double kModuleWidth = kRackWidth - 30.;
constexpr double kModuleHeight = 100.;
constexpr double kSidebarRowWidth = 253.;

const CColor kFXPanel(30, 32, 38);
const CColor kFXRowText(200, 204, 210);
const CColor kDropLine(255, 200, 40);

// One knob of a module page: its parameter's tag name and index.
struct FXKnob
{
    const char* tag;
    int32_t index;
};

// The knobs of the pages built here after the wet mix, which the mix-or-gain switch shares with
// the output level.
struct FXPageKnobs
{
    const char* name;
    std::array<FXKnob, 6> knobs;
};

const FXPageKnobs kFXPages[] = {
    {"FXFlanger",
     {{{"FXFlanger::kParamRate", 3},
       {"FXFlanger::kParamDepth", 4},
       {"FXFlanger::kParamFeedback", 5},
       {"FXFlanger::kParamWidth", 6},
       {nullptr, -1},
       {nullptr, -1}}}},
    {"FXPhaser",
     {{{"FXPhaser::kParamRate", 3},
       {"FXPhaser::kParamDepth", 4},
       {"FXPhaser::kParamFreq", 6},
       {"FXPhaser::kParamFeedback", 7},
       {"FXPhaser::kParamWidth", 8},
       {"FXPhaser::kParamNumPoles", 10}}}},
    {"FXChorus",
     {{{"FXChorus::kParamRate", 3},
       {"FXChorus::kParamDelay", 4},
       {"FXChorus::kParamDepth", 6},
       {"FXChorus::kParamFeedback", 7},
       {"FXChorus::kParamFilt", 8},
       {nullptr, -1}}}},
    {"FXUtils",
     {{{"FXUtils::kParamWidth", 3},
       {"FXUtils::kParamBalance", 4},
       {"FXUtils::kParamLFXover", 6},
       {"FXUtils::kParamHPF", 7},
       {"FXUtils::kParamLPF", 8},
       {nullptr, -1}}}},
};

UIViewNode modulePage(const FXPageKnobs& page)
{
    UIViewNode node = fxModulePageFrame(true);
    double x = 140.;
    for (const FXKnob& k : page.knobs)
        if (k.tag) {
            node.add(knob(x, 50, k.tag));
            x += 60.;
        }
    return addFXModuleMeters(node);
}

UIViewNode sidebarRow(double height, double indent)
{
    return view("FXSidebarRow")
        .size(kSidebarRowWidth, height)
        .add(view("ColorView").at(indent, 0).size(4, height))
        .add(view("VellTextLabel").at(indent + 10, 0).size(150, height).attr("font-color", "_FXRowText"))
        .add(view("FXEnableButton").at(200, (height - 16) / 2).size(16, 16))
        .add(view("VellKickButton").at(225, (height - 20) / 2).size(20, 20));
}

// The page: the bus tabs, the preset name with its save button, and the two lists; the expanded
// page has taller lists.
UIViewNode fxPage(double sidebarHeight, double rackHeight)
{
    return view("CViewContainer")
        .size(1190, rackHeight)
        .attr("background-color", "_FXPanel")
        .sub("FXRackController")
        .add(view("GridSwitch")
                 .at(2, 5)
                 .size(263, 24)
                 .attr("control-tag", "UI::FXPage::kUIParamSelectedBus")
                 .attr("grid-size", "3, 1"))
        .add(view("VellAdvancedOptionMenu")
                 .at(2, 35)
                 .size(233, 22)
                 .attr("control-tag", "UI::FXPage::kUIParamPresetMenu"))
        .add(view("VellKickButton")
                 .at(241, 35)
                 .size(22, 22)
                 .attr("control-tag", "UI::FXPage::kUIParamSaveButton"))
        .add(view("FXRackScrollView").at(2, 65).size(263, sidebarHeight).attr("uidesc-label", "Sidebar"))
        .add(view("FXRackScrollView").at(269, 0).size(kRackWidth, rackHeight).attr("uidesc-label", "Rack"));
}

}  // namespace

void addFXTemplates(UIDescriptionBuilder& builder)
{
    builder.tag("UI::FXPage::kUIParamSelectedBus", kFXPageBase + 0)
        .tag("UI::FXPage::kUIParamSaveButton", kFXPageBase + 2)
        .tag("UI::FXPage::kUIParamPresetMenu", kFXPageBase + 3)
        .tag("FX::kParamEnable", 0)
        .tag("FX::kParamWet", 1)
        .tag("FX::kUIParamFXPresetMenu", 1000)
        .tag("FX::kUIParamMixOrGain", 1001)
        .color("_FXPanel", kFXPanel)
        .color("_FXRowText", kFXRowText)
        .color("_GlobalYellow", kDropLine);
    for (const auto& page : kFXPages)
        for (const FXKnob& k : page.knobs)
            if (k.tag)
                builder.tag(k.tag, k.index);
    builder.tpl("FXPage", fxPage(254, 320));
    builder.tpl("FXPageExpanded", fxPage(485, 550));
    builder.tpl("FXSidebarRow_Normal", sidebarRow(30, 0));
    builder.tpl("FXSidebarRow_Nested", sidebarRow(30, 14));
    builder.tpl("FXSidebarRow_SplitterBand", sidebarRow(22, 8));
    builder.tpl("MixerFXRow", sidebarRow(24, 0));
    for (const auto& page : kFXPages)
        builder.tpl(page.name, modulePage(page));
}

std::vector<std::string> fxTemplateNamesUsedByCode()
{
    return {"_GlobalYellow", "_DarkPanelTextColorInactive"};
}

// The controls every module page has: the enable switch first (the rack finds the page through
// a row's first control), the preset menu and, for effects with a mix, the wet knob with its
// mix-or-gain switch.
UIViewNode fxModulePageFrame(bool withMix)
{
    UIViewNode node =
        view("CViewContainer")
            .size(kModuleWidth, kModuleHeight)
            .attr("background-color", "_FXPanel")
            .add(view("FXEnableButton").at(10, 10).size(20, 20).attr("control-tag", "FX::kParamEnable"))
            .add(view("VellAdvancedOptionMenu")
                     .at(40, 10)
                     .size(200, 20)
                     .attr("control-tag", "FX::kUIParamFXPresetMenu"));
    if (withMix)
        node.add(knob(40, 50, "FX::kParamWet")).add(toggle(80, 50, "FX::kUIParamMixOrGain"));
    return node;
}

UIViewNode addFXModuleMeters(UIViewNode& page)
{
    return page.add(view("VellVuMeter").at(kModuleWidth - 30, 10).size(6, 80).attr("vertical", true))
        .add(view("VellVuMeter").at(kModuleWidth - 20, 10).size(6, 80).attr("vertical", true));
}
