#include "resources/uidesc/FilterPageTemplates.h"

#include "resources/skin/FilterPageArt.h"
#include "resources/uidesc/TemplateParts.h"

#include <cstdint>

using namespace vgui;

namespace {

constexpr int32_t kFilterUIParamBase = 410000000;

// The filter module's parameters by index, and the page's own parameters (410,000,000 + index).
const template_parts::NamedTag kFilterPageTags[] = {
    {"Filter::kParamEnable", 0},
    {"Filter::kParamWet", 1},
    {"Filter::kParamType", 2},
    {"Filter::kParamFreq", 3},
    {"Filter::kParamReso", 4},
    {"Filter::kParamDrive", 5},
    {"Filter::kParamVar", 6},
    {"Filter::kParamStereo", 7},
    {"UI::Filter::kUIParamSelectedFilter", kFilterUIParamBase + 0},
    {"UI::Filter::kUIParamRockerSwitch", kFilterUIParamBase + 1},
    {"UI::Filter::kUIParamEnable1", kFilterUIParamBase + 3},
    {"UI::Filter::kUIParamEnable2", kFilterUIParamBase + 4},
    {"UI::Filter::kUIParamOpenPZEditor", kFilterUIParamBase + 5},
    {"UI::Filter::kUIParamPZPresetMenu", kFilterUIParamBase + 6},
    {"UI::Filter::kUIParamMixOrGain", kFilterUIParamBase + 7},
};

const template_parts::NamedColour kFilterPageColours[] = {
    {"FilterPagePanel", {26, 28, 33, 255}},
    {"FilterPageLabel", {150, 156, 168, 255}},
};

UIViewNode filterControl(const char* viewClass, double x, double y, double w, double h, const char* tag)
{
    return view(viewClass).at(x, y).size(w, h).attr("control-tag", tag);
}

// The top of the captions under the two filters' on switches.
constexpr double kFilterSwitchCaptionTop = 29.;

// A filter's on switch in the selector's row.
UIViewNode filterSwitch(double x, const char* tag, const char* tooltip)
{
    return view("VellOnOffButton")
        .at(x, 8)
        .size(20, 20)
        .attr("control-tag", tag)
        .attr("bitmap", "button_power")
        .attr("tooltip", tooltip);
}

// A knob with its name below it.
UIViewNode& addLabelledKnob(UIViewNode& page, double x, double y, const char* tag, const char* name)
{
    return page.add(knob(x, y, tag))
        .add(view("CTextLabel")
                 .at(x - 8, y + 33)
                 .size(48, 12)
                 .attr("title", name)
                 .attr("font", "Barlow-Condensed-13")
                 .attr("font-color", "FilterPageLabel")
                 .attr("transparent", true));
}

UIViewNode filterPage()
{
    UIViewNode page = view("CViewContainer")
                          .size(kFilterPageWidth, kFilterPageHeight)
                          .sub("FilterController")
                          .attr("background-color", "FilterPagePanel");
    // The selector between the two filters' on switches, each captioned below.
    page.add(filterSwitch(10, "UI::Filter::kUIParamEnable1", "Filter 1 On/Off"))
        .add(smallCaption(2, kFilterSwitchCaptionTop, 36, "ON"))
        .add(view("GridSwitch")
                 .at(42, 6)
                 .size(160, 24)
                 .attr("control-tag", "UI::Filter::kUIParamSelectedFilter")
                 .attr("grid-size", "2, 1")
                 .attr("bitmap", "filter_selector")
                 .attr("tooltip", "Drag one filter onto the other to swap them; Alt copies"))
        .add(filterSwitch(214, "UI::Filter::kUIParamEnable2", "Filter 2 On/Off"))
        .add(smallCaption(206, kFilterSwitchCaptionTop, 36, "ON"))
        .add(filterControl("VellOptionMenu", 250, 8, 150, 20, "Filter::kParamType"))
        .add(filterControl("VellRockerSwitch", 404, 10, 64, 16, "UI::Filter::kUIParamRockerSwitch")
                 .attr("bitmap", "control_rocker"))
        .add(view("CTextButton")
                 .at(474, 8)
                 .size(58, 20)
                 .attr("control-tag", "UI::Filter::kUIParamOpenPZEditor")
                 .attr("title", "EDIT PZ")
                 .attr("kick-style", false))
        .add(view("FilterDisplay")
                 .at(8, 44)
                 .size(kFilterDisplayWidth, kFilterDisplayHeight)
                 .attr("xyBackground", "filter_xy_background")
                 .attr("xyHandle", "filter_xy_handle"));
    addLabelledKnob(page, 356, 48, "Filter::kParamFreq", "FREQ");
    addLabelledKnob(page, 412, 48, "Filter::kParamReso", "RES");
    addLabelledKnob(page, 468, 48, "Filter::kParamDrive", "DRIVE");
    addLabelledKnob(page, 356, 112, "Filter::kParamVar", "VAR");
    addLabelledKnob(page, 412, 112, "Filter::kParamStereo", "STEREO");
    addLabelledKnob(page, 468, 112, "Filter::kParamWet", "MIX");
    // The Var knob's meaning for the shown type, below its name.
    page.add(view("BitmapTextParamDisp").at(344, 160).size(56, 14))
        .add(toggle(502, 112, "UI::Filter::kUIParamMixOrGain"))
        .add(filterControl("VellAdvancedOptionMenu", 412, 184, 120, 20, "UI::Filter::kUIParamPZPresetMenu"));
    // Over the display and the knobs while the shown filter is off; the knobs stay in reach.
    page.add(view("VellKickButton")
                 .at(0, kFilterPageHeight - kFilterCoverHeight)
                 .size(kFilterCoverWidth, kFilterCoverHeight)
                 .attr("control-tag", "Filter::kParamEnable")
                 .attr("bitmap", "panel_filter_disabled")
                 .attr("mouse-enabled", false));
    return page;
}

}  // namespace

void addFilterPageTemplates(UIDescriptionBuilder& builder)
{
    template_parts::addTags(builder, kFilterPageTags);
    template_parts::addColours(builder, kFilterPageColours);
    builder.tpl("Filter", filterPage());
}
