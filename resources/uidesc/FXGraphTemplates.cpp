/*
 * Builds the pages of nine effect modules as trees of view nodes and registers them with the tags
 * and colours they name. addFXGraphTemplates first registers the two tables, then builds page
 * after page. The filter, delay and distortion pages place their controls one by one and use the
 * tag table; the other six receive the builder and register their own tags while being built, five
 * of them laying out knobs with addKnobRow. The pages start from the shared frame or panel of
 * FXTemplates.cpp and finish with its meters and title. The shared FX:: tags and panel colours
 * they name are registered by addFXTemplates.
 */
#include "resources/uidesc/FXGraphTemplates.h"

#include "resources/uidesc/FXTemplates.h"
#include "resources/uidesc/FilterPageTemplates.h"
#include "resources/uidesc/TemplateParts.h"
#include "sdk/gui/base/CColor.h"

#include <cstdint>
#include <cctype>
#include <string>
#include <vector>

using namespace vgui;

namespace {

// The same size as kModuleWidth (919 - 30) and kModuleHeight in FXTemplates.cpp. The values are
// written out separately, so a change to one has to be made to the other for the modules in the
// rack to stay equally wide.
constexpr double kGraphPageWidth = 889.;
constexpr double kGraphPageHeight = 100.;

struct GraphColour
{
    const char* name;
    CColor colour;
};

// This table feeds both the registration and fxGraphTemplateNamesUsedByCode, so a new row is
// registered and listed at once. The rows ending in A, B and C under DelayDisplayColor and
// DistFiltDispColor form sets that filterGraph puts together from their prefix; renaming one row
// of a set breaks that lookup.
const GraphColour kGraphColours[] = {
    {"DelayDisplayColorA", {120, 200, 255, 255}},
    {"DelayDisplayColorB", {63, 167, 214, 110}},
    {"DelayDisplayColorC", {63, 167, 214, 10}},
    {"DistFiltDispColorA", {255, 176, 46, 255}},
    {"DistFiltDispColorB", {255, 176, 46, 110}},
    {"DistFiltDispColorC", {255, 176, 46, 10}},
    {"DelayGrad1a", {150, 150, 160, 90}},
    {"DelayGrad1b", {150, 150, 160, 10}},
    {"DelayLineColor", {200, 204, 210, 255}},
    {"DistortionGradient1", {255, 120, 60, 200}},
    {"DistortionGradient2", {255, 176, 46, 40}},
    {"WVF_ZeroLineColor", {200, 204, 210, 160}},
    // The equaliser's curve, the compressor's meter and the reverb's and impulse's graphs.
    {"_EQDisplayLine", {140, 210, 240, 255}},
    {"_EQDisplayGradA", {63, 167, 214, 120}},
    {"_EQDisplayGradB", {63, 167, 214, 10}},
    {"CyanzColor", {80, 200, 220, 255}},
    {"BrownzColor", {170, 110, 60, 200}},
    {"GreenzColor", {90, 180, 90, 200}},
    {"OrangzColor", {255, 176, 46, 255}},
    {"VecMeterGRColorA", {255, 176, 46, 255}},
    {"VecMeterGRColorB", {255, 214, 80, 255}},
    {"_FXReverb", {120, 190, 240, 255}},
    {"kMyRedCColor", {220, 50, 40, 255}},
};

struct GraphTag
{
    const char* name;
    int32_t tag;
};

// Numbers repeat between effects: 2 is the filter's type, the delay's frequency and the
// distortion's drive, so a number has a meaning only within its own effect's page. The editor-side
// tags start at 1002 because the shared page frame already uses 1000 for the preset menu and 1001
// for the mix-or-gain switch.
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

// A control of the page at (x, y), w x h, on the named tag.
UIViewNode tagged(const char* viewClass, double x, double y, double w, double h, const char* tag)
{
    return view(viewClass).at(x, y).size(w, h).attr("control-tag", tag);
}

// A filter graph drawn in the named colours "<prefix>A" (line), "B" and "C" (gradient).
UIViewNode filterGraph(double x, double y, double w, double h, const char* tag, const std::string& colours)
{
    // With the prefix "DelayDisplayColor" the line is DelayDisplayColorA and the gradient runs
    // between DelayDisplayColorB and DelayDisplayColorC. The three names are joined at run time,
    // so a text search for the full colour name finds the table but not this use.
    return tagged("DelayDisplay", x, y, w, h, tag)
        .attr("lineColor", colours + "A")
        .attr("G1Color", colours + "B")
        .attr("G2Color", colours + "C");
}

UIViewNode fxFilterPage()
{
    // The frame already holds the enable button, the preset menu up to x = 240, the MIX knob at 40
    // and the GAIN switch at 80. The page's own controls therefore start at 260.
    UIViewNode node = fxModulePageFrame(kGraphPageWidth, kGraphPageHeight);
    node.add(view("FilterDisplay").at(260, 5).size(240, 90))
        .add(tagged("VellAdvancedOptionMenu", 520, 8, 150, 20, "FXFilter::kParamType"))
        .add(tagged("VellRockerSwitch", 674, 8, 12, 20, "FXFilter::kUIParamRockerSwitch")
                 .attr("bitmap", "control_rocker_menu"))
        .add(tagged("VellOnOffButton", 690, 8, 40, 20, "FXFilter::kUIParamOpenPZEditor")
                 .attr("bitmap", "button_fx_pole_zero"))
        .add(tagged("VellAdvancedOptionMenu", 734, 8, 100, 20, "FXFilter::kUIParamPZPresetMenu"))
        .add(knobCaption(520, 50, "FREQ"))
        .add(knob(520, 50, "FXFilter::kParamFreq"))
        .add(knobCaption(570, 50, "RESO"))
        .add(knob(570, 50, "FXFilter::kParamReso"))
        .add(knobCaption(620, 50, "DRIVE"))
        .add(knob(620, 50, "FXFilter::kParamDrive"))
        .add(knobCaption(670, 50, "VAR"))
        .add(knob(670, 50, "FXFilter::kParamVar"))
        .add(filterVarMeaningLabel(670, 84))
        .add(knobCaption(720, 50, "STEREO"))
        .add(knob(720, 50, "FXFilter::kParamStereo"));
    // addFXModuleMeters returns a reference to the local node, and the by-value return type copies
    // it before the local goes away. Returning a reference from this function would leave the
    // caller with a dead object.
    return addFXModuleMeters(node, kGraphPageWidth);
}

// The graph has an editor tag of its own (1002), while the FREQ and BW knobs carry the parameters
// themselves (2 and 3). The two time displays are stacked at x = 260, with the LINK and BPM
// switches in one column beside them.
UIViewNode fxDelayPage()
{
    UIViewNode node = fxModulePageFrame(kGraphPageWidth, kGraphPageHeight);
    // The top row is packed closely: the graph spans 539 to 674, the mode menu 690 to 810 and its
    // rocker 814 to 826, which leaves 33 pixels before the first meter at 859.
    node.add(tagged("BitmapTextParamDisp", 260, 14, 70, 18, "FXDelay::kParamTimeL"))
        .add(tagged("BitmapTextParamDisp", 260, 40, 70, 18, "FXDelay::kParamTimeR"))
        .add(narrowKnobCaption(340, 14, "LINK"))
        .add(toggle(340, 14, "FXDelay::kParamLink"))
        .add(toggle(340, 54, "FXDelay::kParamBeatSync"))
        .add(narrowKnobCaptionBelow(340, 54, "BPM"))
        .add(knobCaption(380, 50, "OFFSET L"))
        .add(knob(380, 50, "FXDelay::kParamOffsetL"))
        .add(knobCaption(436, 50, "OFFSET R"))
        .add(knob(436, 50, "FXDelay::kParamOffsetR"))
        .add(knobCaption(488, 50, "FDBK"))
        .add(knob(488, 50, "FXDelay::kParamFeedback"))
        .add(filterGraph(539, 7, 135, 85, "FXDelay::kUIParamFilterGraph", "DelayDisplayColor"))
        .add(tagged("VellAdvancedOptionMenu", 690, 10, 120, 20, "FXDelay::kParamMode")
                 .attr("menu-check-style", true))
        .add(tagged("VellRockerSwitch", 814, 10, 12, 20, "FXDelay::kUIParamRockerSwitch")
                 .attr("bitmap", "control_rocker_menu"))
        .add(knobCaption(700, 50, "FREQ"))
        .add(knob(700, 50, "FXDelay::kParamFreq"))
        .add(knobCaption(750, 50, "BW"))
        .add(knob(750, 50, "FXDelay::kParamBW"));
    return addFXModuleMeters(node, kGraphPageWidth);
}

// The filter's controls sit lower than on the other pages, at y = 66 instead of 50, because the
// graph above them reaches down to 51. DRIVE stays on the usual line at 50.
UIViewNode fxDistortionPage()
{
    UIViewNode node = fxModulePageFrame(kGraphPageWidth, kGraphPageHeight);
    // The label goes on the page node itself, not on a child. Further down, the stages knob is
    // placed relative to its own container: (8, 18) inside a panel at (560, 30) is (568, 48) on
    // the page, so moving the panel moves caption and knob with it.
    node.attr("uidesc-label", "FXDistortion")
        .add(knobCaption(140, 50, "DRIVE"))
        .add(knob(140, 50, "FXDistortion::kParamDrive"))
        // The mode menu right of the curve buttons: the module's preset menu takes the top row's
        // first 240 px.
        .add(tagged("VellAdvancedOptionMenu", 540, 10, 120, 20, "FXDistortion::kParamMode")
                 .attr("menu-check-style", true))
        .add(tagged("VellRockerSwitch", 664, 10, 12, 20, "FXDistortion::kUIParamRockerSwitch")
                 .attr("bitmap", "control_rocker_menu"))
        // The filter's knobs under its graph, their captions clear of its bottom edge.
        .add(filterGraph(305, 5, 152, 46, "FXDistortion::kUIParamFilterGraph", "DistFiltDispColor"))
        .add(knobCaption(305, 66, "FREQ"))
        .add(knob(305, 66, "FXDistortion::kParamFreq"))
        .add(knobCaption(345, 66, "BW"))
        .add(knob(345, 66, "FXDistortion::kParamBW"))
        .add(knobCaption(385, 66, "LP/HP"))
        .add(knob(385, 66, "FXDistortion::kParamLPHP"))
        .add(wideKnobCaption(425, 66, 48., "PRE/POST", true))
        .add(toggle(425, 66, "FXDistortion::kParamPrePost"))
        // Both curve buttons 32 px wide, the width the page gives the first one.
        .add(tagged("VellOnOffButton", 480, 10, 32, 20, "FXDistortion::kUIParamOpenCurveEditorA")
                 .attr("bitmap", "button_fx_curve_a"))
        .add(tagged("VellOnOffButton", 480, 36, 32, 20, "FXDistortion::kUIParamOpenCurveEditorB")
                 .attr("bitmap", "button_fx_curve_b"))
        // The overdrive's stages: the knob with its caption on a panel, all shown only in that mode.
        .add(view("CViewContainer")
                 .at(560, 30)
                 .size(48, 58)
                 .attr("uidesc-label", "StagesKnobBG")
                 .attr("background-color", "DistFiltDispColorC")
                 .add(knobCaption(8, 18, "STAGES"))
                 .add(knob(8, 18, "FXDistortion::kParamNumStages")))
        .add(view("DistDisplay").at(683, 8).size(82, 82));
    return addFXModuleMeters(node, kGraphPageWidth);
}

// A parameter or editor parameter of one effect by its tag name; a knob's caption where its short
// name is not it, and the label its page finds a caption by where the page writes it.
struct FXGraphTag
{
    // Owned as a string because shortNameOf cuts the caption out of it when none is given.
    std::string name;
    int32_t value;
    // Null means that addKnobRow derives the caption with shortNameOf; a text given here is used
    // as it stands.
    const char* caption = nullptr;
    // Null leaves the caption without a label. This is independent of the caption text, but in the
    // reverb's table the two are given together.
    const char* captionLabel = nullptr;
};

// A parameter's short name from its tag name: the words after "kParam" in capitals
// ("FXComp::kParamRatioBelow" is "RATIO BELOW", "FXEQ::kParamFreq1" is "FREQ 1").
std::string shortNameOf(const std::string& tag)
{
    // A tag without "kParam" is spelled out whole, scope included. "kUIParam" does not contain
    // "kParam", so editor tags fall under this and would need a caption of their own in a knob
    // row. The 6 is the length of "kParam".
    const auto at = tag.find("kParam");
    const std::string name = at == std::string::npos ? tag : tag.substr(at + 6);
    std::string words;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // The cast to unsigned char is needed because the character functions are undefined for
        // negative values, which a plain char may hold.
        const bool upper = std::isupper(static_cast<unsigned char>(c)) != 0;
        const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
        // Keeps a run of digits together: a name ending in "Freq12" would give "FREQ 12", not
        // "FREQ 1 2".
        const bool lastDigit = i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1])) != 0;
        // No space goes before the first character. Capitals get no such grouping as digits do, so
        // neighbouring ones are split: "DimESize" becomes "DIM E SIZE".
        if (i > 0 && (upper || (digit && !lastDigit)))
            words += ' ';
        words += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Names too long for a knob's width take their short form.
    return words == "FEEDBACK" ? "FDBK" : words == "DELAY TIME" ? "TIME" : words;
}

// Knobs in a row from x, `step` pixels apart (60 unless given), each under its short name in a
// caption 2 pixels narrower than the step (the longest names in the smaller caption font).
void addKnobRow(UIViewNode& page, double x, const std::vector<FXGraphTag>& tags, double step = 60.)
{
    // x is a by-value copy and moves on with each knob, so the order of the table is the order on
    // the page.
    for (const auto& tag : tags) {
        const std::string name = tag.caption ? tag.caption : shortNameOf(tag.name);
        // The smaller font starts at 11 characters. "RATIO BELOW" has 11 and gets it; "DIM E SIZE"
        // has 10 and keeps the normal one.
        UIViewNode caption = wideKnobCaption(x, 50, step - 2., name.c_str(), name.size() > 10);
        // The label has to be set before the caption is added to the page below.
        if (tag.captionLabel)
            caption.attr("uidesc-label", tag.captionLabel);
        page.add(caption).add(knob(x, 50, tag.name.c_str()));
        x += step;
    }
}

void addTags(UIDescriptionBuilder& builder, const std::vector<FXGraphTag>& tags)
{
    for (const auto& tag : tags)
        builder.tag(tag.name, tag.value);
}

// The reverb: its knobs named by their titles; the three whose titles follow the reverb type carry
// the first type's and a label the page finds them by to write the shown type's.
UIViewNode reverbPage(UIDescriptionBuilder& builder)
{
    // The number at the end of a TypeTitle label is the knob's tag value: 3, 5 and 7. Captions are
    // written out here because the derived ones would be misleading: "kParamFreq" would read
    // "FREQ" where the page says "LOW CUT". Two knobs read "PREDELAY" at first, tags 3 and 13, and
    // the first of them is one whose title changes.
    const std::vector<FXGraphTag> knobs = {
        {"FXReverb::kParamSize", 2, "SIZE"},         {"FXReverb::kParamDelay", 3, "PREDELAY", "TypeTitle3"},
        {"FXReverb::kParamFreq", 4, "LOW CUT"},      {"FXReverb::kParamFeedback", 5, "DAMP", "TypeTitle5"},
        {"FXReverb::kParamFreqB", 6, "HIGH CUT"},    {"FXReverb::kParamWidth", 7, "WIDTH", "TypeTitle7"},
        {"FXReverb::kParamPreDelay", 13, "PREDELAY"}};
    addTags(builder, knobs);
    // These tags belong to the menu, the display and the rocker, not to knobs. They are kept out
    // of the knob table because each entry there becomes a knob in the row.
    addTags(builder, {{"FXReverb::kParamMode", 9},
                      {"FXReverb::kParamType", 15},
                      {"UI::FXReverb::kUIParamRockerSwitch", 1002}});
    // The row's seven knobs stand at 140, 208 and so on up to 548, with captions 66 wide. The plot
    // and the mode menu start at 600, so a wider step or an eighth knob would run into them.
    UIViewNode page = fxModulePageFrame(kGraphPageWidth, kGraphPageHeight);
    // Wider apart than the other rows: the types' longest titles ("SPIN DEPTH") in the caption face.
    addKnobRow(page, 140., knobs, 68.);
    // The plot has no tag and is a plain view marked by its custom-view-name. The other three
    // views added here work through tags.
    page.add(view("CView").at(600, 10).size(150, 42).attr("custom-view-name", "LoHiPlot"))
        .add(view("VellAdvancedOptionMenu")
                 .at(600, 60)
                 .size(100, 20)
                 .attr("control-tag", "FXReverb::kParamMode"))
        .add(view("VellParamDisplay").at(250, 10).size(100, 20).attr("control-tag", "FXReverb::kParamType"))
        .add(view("VellRockerSwitch")
                 .at(355, 10)
                 .size(20, 20)
                 .attr("control-tag", "UI::FXReverb::kUIParamRockerSwitch")
                 .attr("bitmap", "control_rocker_fx"));
    return addFXModuleMeters(page, kGraphPageWidth);
}

UIViewNode eqPage(UIDescriptionBuilder& builder)
{
    // The order matters, not just the content: the first four entries are band 1 and go left of
    // the graph, the remaining five are band 2 and the output level and go right of it. The tag
    // values interleave the bands (1, 3, 5, 7 against 2, 4, 6, 8), so sorting by value would mix
    // the two rows.
    const std::vector<FXGraphTag> knobs = {
        {"FXEQ::kParamFreq1", 1}, {"FXEQ::kParamReso1", 3}, {"FXEQ::kParamGain1", 5},
        {"FXEQ::kParamType1", 7}, {"FXEQ::kParamFreq2", 2}, {"FXEQ::kParamReso2", 4},
        {"FXEQ::kParamGain2", 6}, {"FXEQ::kParamType2", 8}, {"FXEQ::kParamLevelOut", 9}};
    addTags(builder, knobs);
    // Uses the bare panel instead of the page frame. The frame's MIX knob sits on FX::kParamWet,
    // number 1, which is the first band's frequency in this effect.
    UIViewNode page = fxModulePanel(kGraphPageWidth, kGraphPageHeight);
    page.add(view("EQDisplay").at(370, 6).size(185, 86));
    // The braces hold two iterators, which cannot become FXGraphTag entries, so the vector copies
    // the range between them. The split at 4 appears here and in the next call; both must move if
    // band 1 gains a knob.
    addKnobRow(page, 40., {knobs.begin(), knobs.begin() + 4});
    // Five knobs from 570 put the output level at 810, the last place before the meters at 859.
    addKnobRow(page, 570., {knobs.begin() + 4, knobs.end()});
    return addFXModuleMeters(page, kGraphPageWidth);
}

// The compressor: threshold, ratio, attack, release and makeup in every mode; in single-band
// mode a cover lies over the place of the multiband-only ratio below the threshold.
UIViewNode compressorPage(UIDescriptionBuilder& builder)
{
    // The ratio below the threshold must stay last. As the sixth knob it lands at 140 + 5 * 60 =
    // 440, exactly where the cover is placed.
    const std::vector<FXGraphTag> knobs = {{"FXComp::kParamThresh", 2}, {"FXComp::kParamRatio", 3},
                                           {"FXComp::kParamAttack", 4}, {"FXComp::kParamRelease", 5},
                                           {"FXComp::kParamMakeup", 6}, {"FXComp::kParamRatioBelow", 17}};
    addTags(builder, knobs);
    addTags(builder, {{"FXComp::kParamMultiband", 7}, {"UI::FXCompressor::kUIParamMeterMouseTag", 1002}});
    UIViewNode page = fxModulePageFrame(kGraphPageWidth, kGraphPageHeight);
    addKnobRow(page, 140., knobs);
    // The cover spans 440 to 500 across and 45 to 90 down, one knob step wide. It is added after
    // the knob row so that it lies above the knob it hides; it carries a name instead of a tag.
    // The switch and the meter start at 501, just clear of it.
    page.add(toggle(501, 60, "FXComp::kParamMultiband"))
        .add(switchCaptionRight(501, 60, 60., "MULTIBAND"))
        .add(view("CompMeter")
                 .at(501, 6)
                 .size(197, 42)
                 .attr("control-tag", "UI::FXCompressor::kUIParamMeterMouseTag")
                 .attr("tooltip", "Compressor Gain reduction meter"))
        .add(view("VellKickButton")
                 .at(440, 45)
                 .size(60, 45)
                 .attr("custom-view-name", "multiband_blackout")
                 .attr("bitmap", "control_cover_bands"));
    return addFXModuleMeters(page, kGraphPageWidth);
}

UIViewNode hyperPage(UIDescriptionBuilder& builder)
{
    // The captions are derived from the names, so the last two read "DIM E SIZE" and "DIM E WET".
    const std::vector<FXGraphTag> knobs = {{"FXHyperD::kParamRate", 2},
                                           {"FXHyperD::kParamDetune", 3},
                                           {"FXHyperD::kParamUnison", 4},
                                           {"FXHyperD::kParamDimESize", 7},
                                           {"FXHyperD::kParamDimEWet", 8}};
    addTags(builder, knobs);
    addTags(builder, {{"UI::FXHyper::kUIParamMixOrGainDimE", 1002}});
    UIViewNode page = fxModulePageFrame(kGraphPageWidth, kGraphPageHeight);
    addKnobRow(page, 140., knobs);
    // A second mix-or-gain switch beside the one in the frame, so it needs its own tag, 1002
    // instead of 1001. Five knobs from 140 end at 380, which makes 440 the next place in the row,
    // right after the wet knob it stands next to.
    addMixOrGainSwitch(page, 440, 50, "UI::FXHyper::kUIParamMixOrGainDimE");
    return addFXModuleMeters(page, kGraphPageWidth);
}

UIViewNode bodePage(UIDescriptionBuilder& builder)
{
    // The row reads SHIFT, RANGE, TIME, FDBK, BLUR: shortNameOf shortens "DELAY TIME" and
    // "FEEDBACK", and the gaps in the tag values have no effect on the spacing.
    const std::vector<FXGraphTag> knobs = {{"FXBode::kParamShift", 3},
                                           {"FXBode::kParamRange", 4},
                                           {"FXBode::kParamDelayTime", 6},
                                           {"FXBode::kParamFeedback", 7},
                                           {"FXBode::kParamBlur", 12}};
    addTags(builder, knobs);
    UIViewNode page = fxModulePageFrame(kGraphPageWidth, kGraphPageHeight);
    addKnobRow(page, 140., knobs);
    return addFXModuleMeters(page, kGraphPageWidth);
}

UIViewNode convPage(UIDescriptionBuilder& builder)
{
    // The effect adds no knobs of its own; the frame's MIX is the one knob on the page. The embed
    // button gets no tag here and is marked by its custom-view-name instead.
    addTags(builder,
            {{"UI::FXConv::kUIParamImpulseMenu", 1002}, {"UI::FXConv::kUIParamImpulseRockerSwitch", 1003}});
    UIViewNode page = fxModulePageFrame(kGraphPageWidth, kGraphPageHeight);
    page.add(view("IRDisplay").at(161, 7).size(150, 42))
        .add(view("VellAdvancedOptionMenu")
                 .at(161, 55)
                 .size(150, 20)
                 .attr("control-tag", "UI::FXConv::kUIParamImpulseMenu"))
        .add(view("VellRockerSwitch")
                 .at(315, 55)
                 .size(20, 20)
                 .attr("control-tag", "UI::FXConv::kUIParamImpulseRockerSwitch")
                 .attr("bitmap", "control_rocker_fx"))
        .add(view("VellOnOffButton")
                 .at(340, 55)
                 .size(20, 20)
                 .attr("custom-view-name", "EmbedButton")
                 .attr("bitmap", "button_fx_embed"));
    return addFXModuleMeters(page, kGraphPageWidth);
}

}  // namespace

void addFXGraphTemplates(UIDescriptionBuilder& builder)
{
    // Covers the tags of the first three pages. The remaining pages add theirs when their function
    // runs.
    for (const GraphTag& tag : kGraphTags)
        builder.tag(tag.name, tag.tag);
    for (const GraphColour& colour : kGraphColours)
        builder.color(colour.name, colour.colour);
    builder.tpl("FXFilter", fxFilterPage().add(fxModuleTitle("FILTER")));
    builder.tpl("FXDelay", fxDelayPage().add(fxModuleTitle("DELAY")));
    builder.tpl("FXDistortion", fxDistortionPage().add(fxModuleTitle("DISTORTION")));
    // From here on the page functions take the builder. An argument is evaluated before the call
    // it belongs to, so a page's tags are registered by the time tpl receives the page.
    builder.tpl("FXReverb", reverbPage(builder).add(fxModuleTitle("REVERB")));
    builder.tpl("FXEQ", eqPage(builder).add(fxModuleTitle("EQUALIZER")));
    builder.tpl("FXCompressor", compressorPage(builder).add(fxModuleTitle("COMPRESSOR")));
    builder.tpl("FXHyper", hyperPage(builder).add(fxModuleTitle("HYPER/DIMENSION")));
    builder.tpl("FXBode", bodePage(builder).add(fxModuleTitle("FREQ SHIFTER")));
    builder.tpl("FXConv", convPage(builder).add(fxModuleTitle("CONVOLUTION")));
}

std::vector<std::string> fxGraphTemplateNamesUsedByCode()
{
    // Lists the table's names in full, including those that no template here uses as an attribute,
    // such as CyanzColor.
    std::vector<std::string> names;
    for (const GraphColour& colour : kGraphColours)
        names.emplace_back(colour.name);
    return names;
}
