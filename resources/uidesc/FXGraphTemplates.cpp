#include "resources/uidesc/FXGraphTemplates.h"

#include "resources/uidesc/TemplateParts.h"
#include "sdk/gui/base/CColor.h"

#include <cstdint>

using namespace vgui;

namespace {

constexpr double kGraphPageWidth = 889.;
constexpr double kGraphPageHeight = 100.;

struct GraphColour
{
    const char* name;
    CColor colour;
};

const GraphColour kGraphColours[] = {
    {"DelayDisplayColorA", {120, 200, 255, 255}}, {"DelayDisplayColorB", {63, 167, 214, 110}},
    {"DelayDisplayColorC", {63, 167, 214, 10}},   {"DistFiltDispColorA", {255, 176, 46, 255}},
    {"DistFiltDispColorB", {255, 176, 46, 110}},  {"DistFiltDispColorC", {255, 176, 46, 10}},
    {"DelayGrad1a", {150, 150, 160, 90}},         {"DelayGrad1b", {150, 150, 160, 10}},
    {"DelayLineColor", {200, 204, 210, 255}},     {"DistortionGradient1", {255, 120, 60, 200}},
    {"DistortionGradient2", {255, 176, 46, 40}},  {"WVF_ZeroLineColor", {200, 204, 210, 160}},
};

struct GraphTag
{
    const char* name;
    int32_t tag;
};

const GraphTag kGraphTags[] = {
    {"FXFilter::kParamType", 2},
    {"FXFilter::kParamFreq", 3},
    {"FXFilter::kParamReso", 4},
    {"FXFilter::kParamDrive", 5},
    {"FXFilter::kParamVar", 6},
    {"FXFilter::kParamStereo", 7},
    {"FXFilter::kUIParamRockerSwitch", 1002},
    {"FXFilter::kUIParamOpenPZEditor", 1004},
    {"FXFilter::kUIParamPZPresetMenu", 1005},
    {"FXDelay::kParamFreq", 2},
    {"FXDelay::kParamBW", 3},
    {"FXDelay::kParamBeatSync", 4},
    {"FXDelay::kParamLink", 5},
    {"FXDelay::kParamTimeL", 6},
    {"FXDelay::kParamTimeR", 7},
    {"FXDelay::kParamMode", 8},
    {"FXDelay::kParamFeedback", 9},
    {"FXDelay::kParamOffsetL", 10},
    {"FXDelay::kParamOffsetR", 11},
    {"FXDelay::kUIParamFilterGraph", 1002},
    {"FXDelay::kUIParamRockerSwitch", 1003},
    {"FXDistortion::kParamDrive", 2},
    {"FXDistortion::kParamLPHP", 3},
    {"FXDistortion::kParamMode", 4},
    {"FXDistortion::kParamFreq", 5},
    {"FXDistortion::kParamBW", 6},
    {"FXDistortion::kParamPrePost", 7},
    {"FXDistortion::kParamNumStages", 9},
    {"FXDistortion::kUIParamFilterGraph", 1002},
    {"FXDistortion::kUIParamRockerSwitch", 1003},
    {"FXDistortion::kUIParamOpenCurveEditorA", 1004},
    {"FXDistortion::kUIParamOpenCurveEditorB", 1005},
};

// What every module page has, as on the other effect pages: the enable switch first, the preset
// menu, the wet knob with its mix-or-gain switch, and the two meters at the right.
UIViewNode graphPageFrame()
{
    return view("CViewContainer")
        .size(kGraphPageWidth, kGraphPageHeight)
        .attr("background-color", "_FXPanel")
        .add(view("FXEnableButton").at(10, 10).size(20, 20).attr("control-tag", "FX::kParamEnable"))
        .add(view("VellAdvancedOptionMenu")
                 .at(40, 10)
                 .size(200, 20)
                 .attr("control-tag", "FX::kUIParamFXPresetMenu"))
        .add(knob(40, 50, "FX::kParamWet"))
        .add(toggle(80, 50, "FX::kUIParamMixOrGain"));
}

UIViewNode& addGraphPageMeters(UIViewNode& node)
{
    return node.add(view("VellVuMeter").at(kGraphPageWidth - 30, 10).size(6, 80).attr("vertical", true))
        .add(view("VellVuMeter").at(kGraphPageWidth - 20, 10).size(6, 80).attr("vertical", true));
}

UIViewNode fxFilterPage()
{
    UIViewNode node = graphPageFrame();
    node.add(view("FilterDisplay").at(260, 5).size(240, 90))
        .add(view("VellAdvancedOptionMenu")
                 .at(520, 8)
                 .size(150, 20)
                 .attr("control-tag", "FXFilter::kParamType"))
        .add(view("VellRockerSwitch")
                 .at(674, 8)
                 .size(12, 20)
                 .attr("control-tag", "FXFilter::kUIParamRockerSwitch"))
        .add(view("VellKickButton")
                 .at(690, 8)
                 .size(40, 20)
                 .attr("control-tag", "FXFilter::kUIParamOpenPZEditor"))
        .add(view("VellOptionMenu")
                 .at(734, 8)
                 .size(100, 20)
                 .attr("control-tag", "FXFilter::kUIParamPZPresetMenu"))
        .add(knob(520, 50, "FXFilter::kParamFreq"))
        .add(knob(570, 50, "FXFilter::kParamReso"))
        .add(knob(620, 50, "FXFilter::kParamDrive"))
        .add(knob(670, 50, "FXFilter::kParamVar"))
        .add(view("BitmapTextParamDisp").at(660, 84).size(52, 14))
        .add(knob(720, 50, "FXFilter::kParamStereo"));
    return addGraphPageMeters(node);
}

UIViewNode fxDelayPage()
{
    UIViewNode node = graphPageFrame();
    node.add(view("BitmapTextParamDisp").at(260, 14).size(70, 18).attr("control-tag", "FXDelay::kParamTimeL"))
        .add(view("BitmapTextParamDisp").at(260, 40).size(70, 18).attr("control-tag", "FXDelay::kParamTimeR"))
        .add(toggle(340, 14, "FXDelay::kParamLink"))
        .add(toggle(340, 54, "FXDelay::kParamBeatSync"))
        .add(knob(380, 50, "FXDelay::kParamOffsetL"))
        .add(knob(420, 50, "FXDelay::kParamOffsetR"))
        .add(knob(470, 50, "FXDelay::kParamFeedback"))
        .add(view("DelayDisplay")
                 .at(539, 7)
                 .size(135, 85)
                 .attr("control-tag", "FXDelay::kUIParamFilterGraph")
                 .attr("lineColor", "DelayDisplayColorA")
                 .attr("G1Color", "DelayDisplayColorB")
                 .attr("G2Color", "DelayDisplayColorC"))
        .add(view("VellAdvancedOptionMenu")
                 .at(690, 10)
                 .size(120, 20)
                 .attr("control-tag", "FXDelay::kParamMode"))
        .add(view("VellRockerSwitch")
                 .at(814, 10)
                 .size(12, 20)
                 .attr("control-tag", "FXDelay::kUIParamRockerSwitch"))
        .add(knob(700, 50, "FXDelay::kParamFreq"))
        .add(knob(750, 50, "FXDelay::kParamBW"));
    return addGraphPageMeters(node);
}

UIViewNode fxDistortionPage()
{
    UIViewNode node = graphPageFrame();
    node.attr("uidesc-label", "FXDistortion")
        .add(knob(140, 50, "FXDistortion::kParamDrive"))
        .add(view("VellAdvancedOptionMenu")
                 .at(140, 10)
                 .size(120, 20)
                 .attr("control-tag", "FXDistortion::kParamMode"))
        .add(view("VellRockerSwitch")
                 .at(264, 10)
                 .size(12, 20)
                 .attr("control-tag", "FXDistortion::kUIParamRockerSwitch"))
        .add(view("DelayDisplay")
                 .at(305, 5)
                 .size(152, 54)
                 .attr("control-tag", "FXDistortion::kUIParamFilterGraph")
                 .attr("lineColor", "DistFiltDispColorA")
                 .attr("G1Color", "DistFiltDispColorB")
                 .attr("G2Color", "DistFiltDispColorC"))
        .add(knob(305, 64, "FXDistortion::kParamFreq"))
        .add(knob(345, 64, "FXDistortion::kParamBW"))
        .add(knob(385, 64, "FXDistortion::kParamLPHP"))
        .add(toggle(425, 64, "FXDistortion::kParamPrePost"))
        .add(view("VellOnOffButton")
                 .at(480, 10)
                 .size(40, 20)
                 .attr("control-tag", "FXDistortion::kUIParamOpenCurveEditorA")
                 .attr("bitmap", "control_switch"))
        .add(view("VellOnOffButton")
                 .at(480, 36)
                 .size(32, 20)
                 .attr("control-tag", "FXDistortion::kUIParamOpenCurveEditorB")
                 .attr("bitmap", "control_switch"))
        .add(view("CViewContainer")
                 .at(560, 40)
                 .size(48, 48)
                 .attr("uidesc-label", "StagesKnobBG")
                 .attr("background-color", "DistFiltDispColorC"))
        .add(knob(568, 48, "FXDistortion::kParamNumStages"))
        .add(view("DistDisplay").at(683, 8).size(82, 82));
    return addGraphPageMeters(node);
}

}  // namespace

void addFXGraphTemplates(UIDescriptionBuilder& builder)
{
    for (const GraphTag& tag : kGraphTags)
        builder.tag(tag.name, tag.tag);
    for (const GraphColour& colour : kGraphColours)
        builder.color(colour.name, colour.colour);
    builder.tpl("FXFilter", fxFilterPage());
    builder.tpl("FXDelay", fxDelayPage());
    builder.tpl("FXDistortion", fxDistortionPage());
}

std::vector<std::string> fxGraphTemplateNamesUsedByCode()
{
    std::vector<std::string> names;
    for (const GraphColour& colour : kGraphColours)
        names.emplace_back(colour.name);
    return names;
}
