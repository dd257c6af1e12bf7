#include "resources/uidesc/OscPageTemplates.h"

#include "resources/uidesc/TemplateParts.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace vgui;

namespace {

// A slot is its header over its type panel; the main slots are 270 pixels wide, the noise and the
// sub slot 190. The slot's own controls keep to the panels' common free places: the row under the
// panel's menu (pitch and unison), the middle row's centre (loop mode, crossfade) and the knob
// cells of the row under the display (position and scan at the left, pan and level at the right).
constexpr double kOscSlotHeight = 318.;
constexpr double kOscSlotHeaderHeight = 26.;
constexpr double kMainOscSlotWidth = 270.;
constexpr double kSideOscSlotWidth = 190.;
constexpr double kOscPanelHeight = kOscSlotHeight - kOscSlotHeaderHeight;
constexpr double kOscPageWidth = 1190.;
constexpr double kOscPageHeight = 320.;
constexpr double kOscPitchRowTop = kOscSlotHeaderHeight + 24.;
constexpr double kOscKnobRowTop = kOscSlotHeaderHeight + 186.;
constexpr double kOscMiddleRowTop = kOscSlotHeaderHeight + 148.;
constexpr int32_t kOscUIParamBase = 1000;

// The "Oscillator" module's parameters by index, and the slot's editor parameters (1000 + index).
const template_parts::NamedTag kOscPageTags[] = {
    {"Oscillator::kParamEnable", 0},
    {"Oscillator::kParamVolume", 1},
    {"Oscillator::kParamPan", 2},
    {"Oscillator::kParamOctave", 3},
    {"Oscillator::kParamPitch", 4},
    {"Oscillator::kParamFine", 5},
    {"Oscillator::kParamScanRate", 13},
    {"Oscillator::kParamScanBPMRate", 14},
    {"Oscillator::kParamPosition", 16},
    {"Oscillator::kParamLoopCrossfade", 19},
    {"Oscillator::kParamLoopMode", 20},
    {"Oscillator::kParamUnison", 24},
    {"Oscillator::kParamUnisonStack", 25},
    {"Oscillator::kParamDetune", 26},
    {"Oscillator::kParamDetuneWid", 27},
    {"Oscillator::kParamUnisonStereo", 28},
    {"Oscillator::kParamUnisonSpan", 29},
    {"Oscillator::kParamRandomStart", 30},
    {"Oscillator::kParamType", 33},
    {"Oscillator::kParamPitchSource", 35},
    {"Oscillator::kParamDetuneMode", 43},
    {"Oscillator::kParamUnisonRange", 44},
    {"UI::Osc::kUIParamFilter1On", kOscUIParamBase + 0},
    {"UI::Osc::kUIParamFilter2On", kOscUIParamBase + 1},
    {"UI::Osc::kUIParamDirectOut", kOscUIParamBase + 2},
    {"UI::Osc::kUIParamOpenUnisonSettings", kOscUIParamBase + 3},
};

const template_parts::NamedColour kOscPageColours[] = {
    {"OscSlotBackground", {24, 26, 31, 255}},
    {"OscSlotCaption", {130, 134, 144, 255}},
    {"OscSlotValueBack", {14, 15, 18, 255}},
};

// The main slots' type panels, in the order of the type parameter's values.
constexpr const char* kOscTypeSlotTemplates[] = {"OscSlot_WTOsc", "OscSlot_MultiSampleOsc",
                                                 "OscSlot_SampleOsc", "OscSlot_GranularOsc",
                                                 "OscSlot_SpectralOsc"};

UIViewNode oscCaption(double x, double y, double width, const char* text)
{
    return template_parts::caption(x, y, width, text, "OscSlotCaption").attr("font", "Barlow-Condensed-13");
}

UIViewNode oscValue(double x, double y, double width, const char* tag, const char* tooltip)
{
    return view("BitmapTextParamDisp")
        .at(x, y)
        .size(width, 20)
        .attr("control-tag", tag)
        .attr("tooltip", tooltip)
        .attr("font-color", "~ WhiteCColor")
        .attr("back-color", "OscSlotValueBack");
}

UIViewNode oscTextButton(double x, double width, const char* title, const char* tag, const char* tooltip)
{
    return view("CTextButton")
        .at(x, 4)
        .size(width, 18)
        .attr("title", title)
        .attr("control-tag", tag)
        .attr("tooltip", tooltip);
}

// The header's power switch (the title shows through it; a drag from it moves the oscillator)
// and the routing buttons: filter 1, filter 2 and the direct output, from the right end.
void addOscHeader(UIViewNode& slot, double width)
{
    slot.add(view("VellOnOffButton")
                 .at(0, 0)
                 .size(60, kOscSlotHeaderHeight)
                 .attr("control-tag", "Oscillator::kParamEnable")
                 .attr("bitmap", "control_osc_power")
                 .attr("tooltip", "OSC ? On/Off; drag onto another oscillator to swap, Alt to copy"))
        .add(oscTextButton(width - 94, 28, "F1", "UI::Osc::kUIParamFilter1On", "Route to Filter 1"))
        .add(oscTextButton(width - 64, 28, "F2", "UI::Osc::kUIParamFilter2On", "Route to Filter 2"))
        .add(oscTextButton(width - 34, 32, "DIR", "UI::Osc::kUIParamDirectOut", "Direct Out"));
}

// Pan and level in the two right cells of the knob row.
void addOscOutputKnobs(UIViewNode& slot, double width)
{
    slot.add(oscCaption(width - 88, kOscKnobRowTop - 14, 44, "PAN")
                 .attr("text-alignment", "center")
                 .attr("font", "Barlow-Condensed-11"))
        .add(knob(width - 82, kOscKnobRowTop, "Oscillator::kParamPan"))
        .add(oscCaption(width - 44, kOscKnobRowTop - 14, 44, "LEVEL")
                 .attr("text-alignment", "center")
                 .attr("font", "Barlow-Condensed-11"))
        .add(knob(width - 38, kOscKnobRowTop, "Oscillator::kParamVolume"));
}

// The cover over a switched-off slot's panel, on top of everything but the header.
UIViewNode oscDisabledCover(double width)
{
    return view("VellKickButton")
        .at(0, kOscSlotHeaderHeight)
        .size(width, kOscPanelHeight)
        .attr("control-tag", "Oscillator::kParamEnable")
        .attr("bitmap", "panel_osc_disabled");
}

// The unison settings over the display while their button is on; a granular oscillator adds its
// grain spawn pattern under the knobs.
UIViewNode unisonSettings()
{
    std::string typeRows;
    for (const char* name : kOscTypeSlotTemplates)
        typeRows +=
            std::string(typeRows.empty() ? "" : ",") +
            (std::string_view(name) == "OscSlot_GranularOsc" ? "GranularOscUnison" : "OscUnison_None");
    UIViewNode panel = view("CViewContainer")
                           .at(0, kOscPitchRowTop + 22)
                           .size(kMainOscSlotWidth, 123)
                           .attr("custom-view-name", "UnisonSettings")
                           .attr("background-color", "OscSlotBackground")
                           .add(oscCaption(8, 6, 80, "DETUNE MODE").attr("font", "Barlow-Condensed-11"))
                           .add(view("VellOptionMenu")
                                    .at(90, 4)
                                    .size(100, 18)
                                    .attr("control-tag", "Oscillator::kParamDetuneMode")
                                    .attr("font-color", "~ WhiteCColor"));
    const struct
    {
        const char* caption;
        const char* tag;
    } knobs[] = {{"STACK", "Oscillator::kParamUnisonStack"},
                 {"STEREO", "Oscillator::kParamUnisonStereo"},
                 {"SPAN", "Oscillator::kParamUnisonSpan"},
                 {"RAND", "Oscillator::kParamRandomStart"},
                 {"RANGE", "Oscillator::kParamUnisonRange"}};
    double x = 8;
    for (const auto& k : knobs) {
        panel
            .add(oscCaption(x - 10, 34, 52, k.caption)
                     .attr("text-alignment", "center")
                     .attr("font", "Barlow-Condensed-11"))
            .add(knob(x, 50, k.tag));
        x += 52;
    }
    return panel.add(view("VellUIViewSwitchContainer")
                         .at(0, 90)
                         .size(kMainOscSlotWidth, 33)
                         .attr("template-names", typeRows)
                         .attr("template-switch-control", "Oscillator::kParamType")
                         .attr("animation-time", 0.));
}

// The short names under the pitch and unison row's value boxes, over the top edge of the panel
// beneath.
void addPitchRowCaptions(UIViewNode& slot, double y)
{
    const struct
    {
        double x;
        double width;
        const char* text;
    } captions[] = {{2, 28, "OCT"},   {32, 38, "SEMI"}, {72, 38, "FINE"},  {112, 24, "SRC"},
                    {142, 26, "UNI"}, {170, 36, "DET"}, {206, 36, "BLEND"}};
    for (const auto& c : captions)
        slot.add(smallCaption(c.x, y, c.width, c.text));
}

// A main oscillator slot: the header with the type menu, the pitch and unison row, the type
// panel switched by the type, pan and level, the unison overview and settings, and the cover.
UIViewNode mainOscSlot(int32_t index)
{
    const double w = kMainOscSlotWidth;
    const double y = kOscPitchRowTop;
    std::string typeSlots;
    for (const char* name : kOscTypeSlotTemplates)
        typeSlots += (typeSlots.empty() ? "" : ",") + std::string(name);
    UIViewNode slot = view("CViewContainer")
                          .at(index * w, 0)
                          .size(w, kOscSlotHeight)
                          .attr("transparent", true)
                          .sub("OscController" + std::to_string(index));
    addOscHeader(slot, w);
    slot.add(view("VellOptionMenu")
                 .at(64, 4)
                 .size(96, 18)
                 .attr("control-tag", "Oscillator::kParamType")
                 .attr("font-color", "~ WhiteCColor")
                 .attr("tooltip", "OSC ? Type"))
        .add(view("VellUIViewSwitchContainer")
                 .at(0, kOscSlotHeaderHeight)
                 .size(w, kOscPanelHeight)
                 .attr("uidesc-label", "OscTypeSwitch")
                 .attr("template-names", typeSlots)
                 .attr("template-switch-control", "Oscillator::kParamType")
                 .attr("animation-time", 0.))
        .add(oscValue(2, y, 28, "Oscillator::kParamOctave", "Octave"))
        .add(oscValue(32, y, 38, "Oscillator::kParamPitch", "Pitch"))
        .add(oscValue(72, y, 38, "Oscillator::kParamFine", "Fine"))
        .add(view("VellAdvancedOptionMenu")
                 .at(112, y)
                 .size(24, 20)
                 .attr("control-tag", "Oscillator::kParamPitchSource")
                 .attr("tooltip", "Pitch Source"))
        .add(oscValue(142, y, 26, "Oscillator::kParamUnison", "Unison Voices"))
        .add(oscValue(170, y, 36, "Oscillator::kParamDetune", "Unison Detune"))
        .add(oscValue(208, y, 32, "Oscillator::kParamDetuneWid", "Unison Blend"))
        .add(view("CTextButton")
                 .at(242, y)
                 .size(26, 20)
                 .attr("title", "...")
                 .attr("kick-style", false)
                 .attr("control-tag", "UI::Osc::kUIParamOpenUnisonSettings")
                 .attr("tooltip", "Unison Settings"));
    // Two pixels below the value boxes, which fill their boxes up to the captions' letters.
    addPitchRowCaptions(slot, y + 22);
    slot.add(unisonSettings()).add(view("UnisonOverview").at(142, y + 24).size(126, 40));
    addOscOutputKnobs(slot, w);
    slot.add(oscDisabledCover(w));
    return slot;
}

// A main slot's panel of one type: the type's own panel, and for the sample kinds the slot's
// position and scan knobs, loop mode menu and crossfade, which those panels leave free. The knobs'
// captions come and go with them.
UIViewNode typeSlot(const char* panel, bool sampleKind)
{
    UIViewNode slot = view("CViewContainer")
                          .size(kMainOscSlotWidth, kOscPanelHeight)
                          .attr("transparent", true)
                          .add(template_parts::templateAt(panel, 0, 0, kMainOscSlotWidth, kOscPanelHeight));
    if (!sampleKind)
        return slot;
    const double knobTop = kOscKnobRowTop - kOscSlotHeaderHeight;
    const double middleTop = kOscMiddleRowTop - kOscSlotHeaderHeight;
    return slot
        .add(oscCaption(0, knobTop - 14, 44, "POS")
                 .attr("text-alignment", "center")
                 .attr("uidesc-label", "PositionCaption"))
        .add(knob(6, knobTop, "Oscillator::kParamPosition"))
        .add(oscCaption(44, knobTop - 14, 44, "SCAN")
                 .attr("text-alignment", "center")
                 .attr("uidesc-label", "ScanCaption"))
        .add(knob(50, knobTop, "Oscillator::kParamScanRate"))
        .add(knob(50, knobTop, "Oscillator::kParamScanBPMRate"))
        .add(view("VellAdvancedOptionMenu")
                 .at(48, middleTop)
                 .size(80, 18)
                 .attr("control-tag", "Oscillator::kParamLoopMode")
                 .attr("tooltip", "Loop Mode"))
        .add(oscValue(132, middleTop - 1, 40, "Oscillator::kParamLoopCrossfade", "Loop Crossfade"))
        .add(oscCaption(174, middleTop + 2, 48, "X-FADE"));
}

// The noise or the sub slot: the header, the slot's panel and pan and level; the sub slot shows
// its octave too.
UIViewNode sideOscSlot(int32_t index, const char* panel, double panelHeight)
{
    const double w = kSideOscSlotWidth;
    UIViewNode slot = view("CViewContainer")
                          .at(3 * kMainOscSlotWidth + (index - 3) * w, 0)
                          .size(w, kOscSlotHeight)
                          .attr("transparent", true)
                          .sub("OscController" + std::to_string(index));
    addOscHeader(slot, w);
    slot.add(template_parts::templateAt(panel, 0, kOscSlotHeaderHeight, w, panelHeight));
    if (index == 4)
        slot.add(oscCaption(10, kOscKnobRowTop - 14, 60, "OCTAVE"))
            .add(oscValue(10, kOscKnobRowTop + 4, 50, "Oscillator::kParamOctave", "Sub Octave"));
    addOscOutputKnobs(slot, w);
    slot.add(oscDisabledCover(w));
    return slot;
}

// The page: the headers' art and the slots' plates under the five slots.
UIViewNode oscPage()
{
    UIViewNode page = view("CViewContainer")
                          .size(kOscPageWidth, kOscPageHeight)
                          .attr("background-color", "EditorBackground")
                          .attr("uidesc-label", "OscPage")
                          .sub("GlobalController")
                          .add(view("CView")
                                   .at(0, 0)
                                   .size(3 * kMainOscSlotWidth, kOscSlotHeaderHeight)
                                   .attr("bitmap", "panel_osc_headers"))
                          .add(view("CView")
                                   .at(3 * kMainOscSlotWidth, 0)
                                   .size(kSideOscSlotWidth, kOscSlotHeaderHeight)
                                   .attr("bitmap", "panel_osc_noise"))
                          .add(view("CView")
                                   .at(3 * kMainOscSlotWidth + kSideOscSlotWidth, 0)
                                   .size(kSideOscSlotWidth, kOscSlotHeaderHeight)
                                   .attr("bitmap", "panel_osc_sub"));
    for (int32_t slot = 0; slot < 5; ++slot) {
        const double left =
            slot < 3 ? slot * kMainOscSlotWidth : 3 * kMainOscSlotWidth + (slot - 3) * kSideOscSlotWidth;
        const double width = slot < 3 ? kMainOscSlotWidth : kSideOscSlotWidth;
        page.add(view("CViewContainer")
                     .at(left + 2, kOscSlotHeaderHeight)
                     .size(width - 4, kOscPanelHeight)
                     .attr("background-color", "OscSlotBackground"));
    }
    for (int32_t slot = 0; slot < 3; ++slot)
        page.add(mainOscSlot(slot));
    page.add(sideOscSlot(3, "NoiseOsc", kOscPanelHeight)).add(sideOscSlot(4, "SubOsc", 130));
    return page;
}

}  // namespace

void addOscPageTemplates(UIDescriptionBuilder& builder)
{
    template_parts::addTags(builder, kOscPageTags);
    template_parts::addColours(builder, kOscPageColours);
    builder.tpl("OscSlot_WTOsc", typeSlot("WTOsc", false));
    builder.tpl("OscSlot_MultiSampleOsc", typeSlot("MultiSampleOsc", false));
    builder.tpl("OscSlot_SampleOsc", typeSlot("SampleOsc", true));
    builder.tpl("OscSlot_GranularOsc", typeSlot("GranularOsc", true));
    builder.tpl("OscSlot_SpectralOsc", typeSlot("SpectralOsc", true));
    builder.tpl("OscUnison_None",
                view("CViewContainer").size(kMainOscSlotWidth, 33).attr("transparent", true));
    builder.tpl("OscPage", oscPage());
}
