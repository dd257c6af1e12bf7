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
    {"FilterPageVarMeaning", {255, 176, 46, 200}},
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

// The knob grid right of the display: three columns of knobs, each named below in the skin's
// caption face.
constexpr double kKnobColumnLeft = kFilterDisplayWidth + 60.;
constexpr double kKnobColumnStep = 96.;
constexpr double kKnobRowTop[] = {72., 168.};

double knobColumn(int column)
{
    return kKnobColumnLeft + kKnobColumnStep * column;
}

UIViewNode& addCaptionedKnob(UIViewNode& page, int column, int row, const char* tag, const char* name)
{
    const double x = knobColumn(column);
    const double y = kKnobRowTop[row];
    return page.add(knob(x, y, tag)).add(knobCaptionBelow(x, y, name));
}

}  // namespace

UIViewNode filterVarMeaningLabel(double knobLeft, double top)
{
    return view("BitmapTextParamDisp")
        .at(knobLeft + 16. - 36., top)
        .size(72, 14)
        .attr("font", "Barlow-Condensed-11")
        .attr("font-color", "FilterPageVarMeaning")
        .attr("back-color", "~ TransparentCColor")
        .attr("frame-color", "~ TransparentCColor")
        .attr("text-alignment", "center")
        .attr("mouse-enabled", false);
}

namespace {

UIViewNode filterPage()
{
    UIViewNode page = view("CViewContainer")
                          .size(kFilterPageWidth, kFilterPageHeight)
                          .sub("FilterController")
                          .attr("background-color", "FilterPagePanel");
    // The selector between the two filters' on switches, each captioned below; the type menu with
    // its rocker and, for the pole-zero type, its editor button and preset menu.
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
        .add(filterControl("VellOptionMenu", 250, 8, 180, 20, "Filter::kParamType"))
        .add(filterControl("VellRockerSwitch", 436, 10, 64, 16, "UI::Filter::kUIParamRockerSwitch")
                 .attr("bitmap", "control_rocker"))
        .add(view("CTextButton")
                 .at(512, 8)
                 .size(58, 20)
                 .attr("control-tag", "UI::Filter::kUIParamOpenPZEditor")
                 .attr("title", "EDIT PZ")
                 .attr("kick-style", false))
        .add(filterControl("VellAdvancedOptionMenu", 578, 8, 160, 20, "UI::Filter::kUIParamPZPresetMenu"))
        .add(view("FilterDisplay")
                 .at(8, 44)
                 .size(kFilterDisplayWidth, kFilterDisplayHeight)
                 .attr("xyBackground", "filter_xy_background")
                 .attr("xyHandle", "filter_xy_handle"));
    addCaptionedKnob(page, 0, 0, "Filter::kParamFreq", "FREQ");
    addCaptionedKnob(page, 1, 0, "Filter::kParamReso", "RES");
    addCaptionedKnob(page, 2, 0, "Filter::kParamDrive", "DRIVE");
    addCaptionedKnob(page, 0, 1, "Filter::kParamVar", "VAR");
    addCaptionedKnob(page, 1, 1, "Filter::kParamStereo", "STEREO");
    addCaptionedKnob(page, 2, 1, "Filter::kParamWet", "MIX");
    // The switch that turns the MIX knob into the filter's output gain, right of the knob.
    const double gainSwitchLeft = knobColumn(2) + 40.;
    // The Var knob's meaning under its name.
    page.add(filterVarMeaningLabel(knobColumn(0), kKnobRowTop[1] + 43.))
        .add(toggle(gainSwitchLeft, kKnobRowTop[1], "UI::Filter::kUIParamMixOrGain")
                 .attr("tooltip", "The MIX knob sets the output gain"))
        .add(narrowKnobCaptionBelow(gainSwitchLeft, kKnobRowTop[1], "GAIN"));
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
