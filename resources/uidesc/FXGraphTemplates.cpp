#include "resources/uidesc/FXGraphTemplates.h"

#include "resources/uidesc/FXTemplates.h"
#include "resources/uidesc/TemplateParts.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace vgui;

namespace {

// A parameter or editor parameter of one effect by its tag name.
struct FXGraphTag
{
    std::string name;
    int32_t value;
};

// Knobs in a row from x, 60 pixels apart.
void addKnobRow(UIViewNode& page, double x, const std::vector<FXGraphTag>& tags)
{
    for (const auto& tag : tags) {
        page.add(knob(x, 50, tag.name.c_str()));
        x += 60.;
    }
}

void addTags(UIDescriptionBuilder& builder, const std::vector<FXGraphTag>& tags)
{
    for (const auto& tag : tags)
        builder.tag(tag.name, tag.value);
}

UIViewNode reverbPage(UIDescriptionBuilder& builder)
{
    const std::vector<FXGraphTag> knobs = {{"FXReverb::kParamSize", 2},     {"FXReverb::kParamDelay", 3},
                                           {"FXReverb::kParamFreq", 4},     {"FXReverb::kParamFeedback", 5},
                                           {"FXReverb::kParamFreqB", 6},    {"FXReverb::kParamWidth", 7},
                                           {"FXReverb::kParamPreDelay", 13}};
    addTags(builder, knobs);
    addTags(builder, {{"FXReverb::kParamMode", 9},
                      {"FXReverb::kParamType", 15},
                      {"UI::FXReverb::kUIParamRockerSwitch", 1002}});
    UIViewNode page = fxModulePageFrame(true);
    addKnobRow(page, 140., knobs);
    page.add(view("CView").at(600, 10).size(150, 42).attr("custom-view-name", "LoHiPlot"))
        .add(view("VellAdvancedOptionMenu")
                 .at(600, 60)
                 .size(100, 20)
                 .attr("control-tag", "FXReverb::kParamMode"))
        .add(view("VellParamDisplay").at(250, 10).size(100, 20).attr("control-tag", "FXReverb::kParamType"))
        .add(view("VellRockerSwitch")
                 .at(355, 10)
                 .size(20, 20)
                 .attr("control-tag", "UI::FXReverb::kUIParamRockerSwitch"));
    return addFXModuleMeters(page);
}

UIViewNode eqPage(UIDescriptionBuilder& builder)
{
    const std::vector<FXGraphTag> knobs = {
        {"FXEQ::kParamFreq1", 1}, {"FXEQ::kParamReso1", 3}, {"FXEQ::kParamGain1", 5},
        {"FXEQ::kParamType1", 7}, {"FXEQ::kParamFreq2", 2}, {"FXEQ::kParamReso2", 4},
        {"FXEQ::kParamGain2", 6}, {"FXEQ::kParamType2", 8}, {"FXEQ::kParamLevelOut", 9}};
    addTags(builder, knobs);
    UIViewNode page = fxModulePageFrame(false);
    page.add(view("EQDisplay").at(370, 6).size(185, 86));
    addKnobRow(page, 40., {knobs.begin(), knobs.begin() + 4});
    addKnobRow(page, 570., {knobs.begin() + 4, knobs.end()});
    return addFXModuleMeters(page);
}

UIViewNode compressorPage(UIDescriptionBuilder& builder)
{
    const std::vector<FXGraphTag> knobs = {{"FXComp::kParamThresh", 2}, {"FXComp::kParamRatio", 3},
                                           {"FXComp::kParamAttack", 4}, {"FXComp::kParamRelease", 5},
                                           {"FXComp::kParamMakeup", 6}, {"FXComp::kParamRatioBelow", 17}};
    addTags(builder, knobs);
    addTags(builder, {{"FXComp::kParamMultiband", 7}, {"UI::FXCompressor::kUIParamMeterMouseTag", 1002}});
    UIViewNode page = fxModulePageFrame(true);
    addKnobRow(page, 140., knobs);
    page.add(toggle(501, 60, "FXComp::kParamMultiband"))
        .add(view("CompMeter")
                 .at(501, 6)
                 .size(197, 42)
                 .attr("control-tag", "UI::FXCompressor::kUIParamMeterMouseTag")
                 .attr("tooltip", "Compressor Gain reduction meter"))
        .add(view("VellKickButton").at(140, 45).size(350, 45).attr("custom-view-name", "multiband_blackout"));
    return addFXModuleMeters(page);
}

UIViewNode hyperPage(UIDescriptionBuilder& builder)
{
    const std::vector<FXGraphTag> knobs = {{"FXHyperD::kParamRate", 2},
                                           {"FXHyperD::kParamDetune", 3},
                                           {"FXHyperD::kParamUnison", 4},
                                           {"FXHyperD::kParamDimESize", 7},
                                           {"FXHyperD::kParamDimEWet", 8}};
    addTags(builder, knobs);
    addTags(builder, {{"UI::FXHyper::kUIParamMixOrGainDimE", 1002}});
    UIViewNode page = fxModulePageFrame(true);
    addKnobRow(page, 140., knobs);
    page.add(toggle(440, 50, "UI::FXHyper::kUIParamMixOrGainDimE"));
    return addFXModuleMeters(page);
}

UIViewNode bodePage(UIDescriptionBuilder& builder)
{
    const std::vector<FXGraphTag> knobs = {{"FXBode::kParamShift", 3},
                                           {"FXBode::kParamRange", 4},
                                           {"FXBode::kParamDelayTime", 6},
                                           {"FXBode::kParamFeedback", 7},
                                           {"FXBode::kParamBlur", 12}};
    addTags(builder, knobs);
    UIViewNode page = fxModulePageFrame(true);
    addKnobRow(page, 140., knobs);
    return addFXModuleMeters(page);
}

UIViewNode convPage(UIDescriptionBuilder& builder)
{
    addTags(builder,
            {{"UI::FXConv::kUIParamImpulseMenu", 1002}, {"UI::FXConv::kUIParamImpulseRockerSwitch", 1003}});
    UIViewNode page = fxModulePageFrame(true);
    page.add(view("IRDisplay").at(161, 7).size(150, 42))
        .add(view("VellAdvancedOptionMenu")
                 .at(161, 55)
                 .size(150, 20)
                 .attr("control-tag", "UI::FXConv::kUIParamImpulseMenu"))
        .add(view("VellRockerSwitch")
                 .at(315, 55)
                 .size(20, 20)
                 .attr("control-tag", "UI::FXConv::kUIParamImpulseRockerSwitch"))
        .add(view("VellOnOffButton").at(340, 55).size(20, 20).attr("custom-view-name", "EmbedButton"));
    return addFXModuleMeters(page);
}

}  // namespace

void addFXGraphTemplates(UIDescriptionBuilder& builder)
{
    builder.tpl("FXReverb", reverbPage(builder));
    builder.tpl("FXEQ", eqPage(builder));
    builder.tpl("FXCompressor", compressorPage(builder));
    builder.tpl("FXHyper", hyperPage(builder));
    builder.tpl("FXBode", bodePage(builder));
    builder.tpl("FXConv", convPage(builder));
}
