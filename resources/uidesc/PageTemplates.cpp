#include "resources/uidesc/PageTemplates.h"

#include "resources/uidesc/NorvaDescription.h"
#include "resources/uidesc/TemplateParts.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

#include <string>
#include <utility>

using namespace vgui;

namespace {

constexpr CColor kEnvelopePanelBackground{24, 26, 31, 255};
constexpr CColor kPopoverBackground{36, 38, 45, 255};
constexpr CColor kBackdropColor{0, 0, 0, 90};
constexpr CColor kMiniRoutingColor{63, 167, 214, 255};
constexpr CColor kDarkPanelText{220, 222, 228, 255};
constexpr CColor kDarkPanelTextInactive{130, 134, 144, 255};
constexpr CColor kRowSelected{63, 167, 214, 90};
constexpr CColor kScrollHandle{110, 114, 124, 255};

struct EnvelopePanelColour
{
    const char* name;
    CColor colour;
};
// The envelope graph's own colours: the selected envelope filled with a dim wash of the accent
// under its accent outline, the other envelopes as faint grey shapes behind it.
constexpr EnvelopePanelColour kEnvelopePanelColours[] = {
    {"EnvelopeFillBottom", {255, 176, 46, 20}},       {"EnvelopeFillTop", {255, 176, 46, 70}},
    {"EnvelopeInactiveLine", {150, 154, 164, 140}},   {"EnvelopeInactiveFillBottom", {150, 154, 164, 8}},
    {"EnvelopeInactiveFillTop", {150, 154, 164, 36}}, {"EnvelopeEndLine", {110, 114, 124, 255}},
};

// Every colour the envelope graph draws with, by its attribute: the graph's own colours above
// and the grid, handle and text colours it shares with the LFO displays. A colour left out would
// draw as opaque white.
constexpr std::pair<const char*, const char*> kEnvelopeDisplayColourAttributes[] = {
    {"basicFontColor", "kBasicFontCColor"},
    {"bgColorG1", "EnvelopeFillBottom"},
    {"bgColorG2", "EnvelopeFillTop"},
    {"bgLinesBright", "LFOBgLinesBright"},
    {"bgLinesDark", "BgLinesDark"},
    {"endLineColor", "EnvelopeEndLine"},
    {"greenColor", "kMyGreenCColor"},
    {"inactiveBorderColor", "EnvelopeInactiveLine"},
    {"inactiveFillColorsA", "EnvelopeInactiveFillBottom"},
    {"inactiveFillColorsB", "EnvelopeInactiveFillTop"},
    {"lfoBgLinesBright", "LFOBgLinesBright"},
    {"lfoLineColor", "LFOLineColor"},
    {"lfoPointHoverBorderFill", "LFOPointHoverBorderFill"},
    {"lfoPointsFillColor", "LFOPointsFillColor"},
    {"modulatorColor", "ModulatorCColor"},
    {"whiteColor", "kMyWhiteCColor"},
};

constexpr const char* kEnvTagNames[] = {
    "Env::kParamAttack",  "Env::kParamHold",   "Env::kParamDecay",       "Env::kParamSustain",
    "Env::kParamRelease", "Env::kParamCurve1", "Env::kParamCurve2",      "Env::kParamCurve3",
    "Env::kParamStart",   "Env::kParamEnd",    "Env::kParamTimingScale", "Env::kParamLegatoInverted",
    "Env::kParamBeatSync"};
constexpr const char* kRoutingTagNames[] = {
    "RoutingSlot::kParamFilterBalance", "RoutingSlot::kParamFXBus1Level", "RoutingSlot::kParamFXBus2Level",
    "RoutingSlot::kParamRoutingDest", "RoutingSlot::kParamViaEnv1"};
constexpr const char* kSlotLabels[] = {"OSC A", "OSC B", "OSC C", "NOISE", "SUB", "FILTER1", "FILTER2"};

UIViewNode caption(double x, double y, double width, const char* text)
{
    return view("CTextLabel")
        .at(x, y)
        .size(width, 14)
        .attr("title", text)
        .attr("font-color", "_DarkPanelTextColorInactive")
        .attr("back-color", "~ TransparentCColor")
        .attr("frame-color", "~ TransparentCColor");
}

// The envelope panel: the graph with its zoom and fit switch, the four time boxes, the levels,
// curves, beat sync and legato switches.
UIViewNode envelopeTemplate()
{
    auto display = view("EnvelopeDisplay").at(10, 10).size(380, 150);
    auto page = view("CViewContainer")
                    .size(540, 220)
                    .attr("background-color", "EnvelopePanelBackground")
                    .sub("EnvelopeController")
                    .add(dressEnvelopeDisplay(display));
    const int times[] = {0, 1, 2, 4};
    const char* timeCaptions[] = {"ATTACK", "HOLD", "DECAY", "RELEASE"};
    for (int i = 0; i < 4; ++i) {
        page.add(caption(10 + 96 * i, 168, 90, timeCaptions[i]));
        page.add(view("DraggableParamDisplay")
                     .at(10 + 96 * i, 184)
                     .size(90, 20)
                     .attr("control-tag", kEnvTagNames[times[i]]));
    }
    page.add(caption(390, 10, 60, "SUSTAIN"))
        .add(knob(404, 26, kEnvTagNames[3]))
        .add(caption(456, 10, 48, "ZOOM"))
        .add(knob(464, 26, "UI::ModSources::kUIParamEnvZoom"))
        .add(caption(404, 72, 32, "FIT"))
        .add(toggle(404, 82, "UI::ModSources::kUIParamEnvZoomNormalizing"))
        .add(caption(464, 72, 32, "BPM"))
        .add(toggle(464, 82, kEnvTagNames[12]))
        .add(caption(396, 128, 48, "LEGATO"))
        .add(toggle(404, 138, kEnvTagNames[11]));
    return page;
}

// The page of one routing slot beside its oscillator or filter: the slot's name, the small
// routing display that opens the pop-over, the filter balance and the envelope switch, each
// captioned over it.
UIViewNode routingSlotTemplate(int slot)
{
    return view("CViewContainer")
        .size(150, 60)
        .attr("transparent", true)
        .sub("RoutingSlotController" + std::to_string(slot))
        .add(caption(4, 2, 70, kSlotLabels[slot]).attr("uidesc-label", "SlotName"))
        .add(caption(80, 2, 32, "BAL").attr("uidesc-label", "BalanceCaption"))
        .add(caption(110, 2, 40, "ENV 1").attr("uidesc-label", "ViaEnv1Caption"))
        .add(view("CViewContainer")
                 .at(4, 20)
                 .size(70, 32)
                 .attr("uidesc-label", "MiniRouting")
                 .attr("background-color", "MiniRoutingColor")
                 .attr("bitmap", "panel_mini_routing"))
        .add(knob(80, 20, kRoutingTagNames[0]))
        .add(toggle(114, 20, kRoutingTagNames[4]));
}

// The root of an overlay: a transparent container over the whole editor that lets clicks through
// where its content is hidden or absent.
UIViewNode overlay(UIViewNode content)
{
    return view("CViewContainer")
        .at(0, 0)
        .size(kEditorWidth, kEditorHeight)
        .attr("transparent", true)
        .add(std::move(content));
}

// The pop-over, an overlay the editor builds for the pop-over page: a backdrop over the whole
// editor that closes it when clicked, and the container the slot's editor is built into.
UIViewNode routingPopoverTemplate()
{
    return overlay(
        view("CViewContainer")
            .at(0, 0)
            .size(kEditorWidth, kEditorHeight)
            .attr("uidesc-label", "RoutingPopover")
            .attr("background-color", "RoutingBackdropColor")
            .add(view("CViewContainer").at(0, 420).size(260, 110).attr("uidesc-label", "PopoverContainer")));
}

// The routing editor of a slot: destination, bus sends, envelope switch, and for oscillators the
// balance between the filters.
UIViewNode routingEditorTemplate(bool oscillator)
{
    auto page = view("CViewContainer")
                    .size(oscillator ? 260 : 200, 110)
                    .attr("background-color", "RoutingPopoverBackground")
                    .add(caption(8, 6, 80, "DESTINATION"))
                    .add(view("VellAdvancedOptionMenu")
                             .at(8, 22)
                             .size(120, 20)
                             .attr("control-tag", kRoutingTagNames[3])
                             .attr("menu-check-style", true))
                    .add(caption(8, 52, 40, "FX 1"))
                    .add(knob(8, 68, kRoutingTagNames[1]))
                    .add(caption(52, 52, 40, "FX 2"))
                    .add(knob(52, 68, kRoutingTagNames[2]))
                    .add(caption(96, 52, 50, "ENV 1").attr("uidesc-label", "ViaEnv1Caption"))
                    .add(toggle(96, 68, kRoutingTagNames[4]));
    if (oscillator)
        page.add(caption(150, 52, 60, "BALANCE")).add(knob(150, 68, kRoutingTagNames[0]));
    return page;
}

UIViewNode dialogButton(double x, double y, double width, const char* label, const char* title)
{
    return view("CTextButton")
        .at(x, y)
        .size(width, 24)
        .attr("uidesc-label", label)
        .attr("title", title)
        .attr("kick-style", true)
        .attr("font", "Barlow-Condensed-13");
}

// The missing-files dialog, an overlay the editor builds for its page: the table of missing files, the search folders with
// their buttons, the status line and the search button.
UIViewNode missingFilesTemplate()
{
    auto panel = view("CViewContainer")
                     .at(95, 110)
                     .size(1000, 520)
                     .attr("background-color", "HeaderBackground")
                     .add(caption(20, 14, 300, "MISSING FILES"))
                     .add(dialogButton(950, 10, 30, "CloseButton", "X"))
                     .add(view("CViewContainer")
                              .at(20, 40)
                              .size(960, 250)
                              .attr("custom-view-name", "MissingFilesBrowser"))
                     .add(caption(20, 300, 300, "SEARCH FOLDERS"))
                     .add(view("CViewContainer")
                              .at(20, 318)
                              .size(900, 120)
                              .attr("custom-view-name", "SearchPathsBrowser"))
                     .add(dialogButton(930, 318, 50, "AddPathButton", "+"))
                     .add(dialogButton(930, 348, 50, "RemovePathButton", "-"))
                     .add(view("CTextLabel")
                              .at(20, 452)
                              .size(700, 20)
                              .attr("uidesc-label", "StatusLabel")
                              .attr("font-color", "_DarkPanelTextColor")
                              .attr("back-color", "~ TransparentCColor")
                              .attr("frame-color", "~ TransparentCColor"))
                     .add(dialogButton(840, 476, 140, "ActionButton", "START SEARCH"));
    return overlay(view("CViewContainer")
                       .at(0, 0)
                       .size(kEditorWidth, kEditorHeight)
                       .attr("uidesc-label", "MissingFilesDialog")
                       .add(std::move(panel)));
}

}  // namespace

UIViewNode& dressEnvelopeDisplay(UIViewNode& display)
{
    display.attr("bitmap", "panel_lfo_shape")
        .attr("cursorBmp1", "cursorBmp1")
        .attr("cursorBmp2", "cursorBmp2")
        .attr("cursorBmp3", "cursorBmp3")
        .attr("fontA", "Barlow-Condensed-13")
        .attr("fontB", "Barlow-Condensed-13");
    for (const auto& [attribute, colour] : kEnvelopeDisplayColourAttributes)
        display.attr(attribute, colour);
    return display;
}

void addEnvelopeRoutingAndMissingFilesTemplates(UIDescriptionBuilder& builder)
{
    // The envelope parameters the panel shows (the graph edits the others).
    for (int tag : {0, 1, 2, 3, 4, 11, 12})
        builder.tag(kEnvTagNames[tag], tag);
    for (int tag = 0; tag < 5; ++tag)
        builder.tag(kRoutingTagNames[tag], tag);
    builder.tag("UI::ModSources::kUIParamEnvZoom", 445000029)
        .tag("UI::ModSources::kUIParamEnvZoomNormalizing", 445000030)
        .color("EnvelopePanelBackground", kEnvelopePanelBackground)
        .color("RoutingPopoverBackground", kPopoverBackground)
        .color("RoutingBackdropColor", kBackdropColor)
        .color("MiniRoutingColor", kMiniRoutingColor)
        .color("_DarkPanelTextColor", kDarkPanelText)
        .color("_DarkPanelTextColorInactive", kDarkPanelTextInactive)
        .color("PresetBrowserRowbackSelected", kRowSelected)
        .color("kMyTransparentCColor", CColor(0, 0, 0, 0))
        .color("ScrollHandle", kScrollHandle)
        .font("Barlow-Condensed-13", "Barlow Condensed", 13.)
        .font("Barlow-Condensed-11", "Barlow Condensed", 11.)
        .font("Barlow-Condensed-9", "Barlow Condensed", 9.);
    for (const EnvelopePanelColour& named : kEnvelopePanelColours)
        builder.color(named.name, named.colour);
    builder.tpl("EnvelopePanel", envelopeTemplate());
    for (int slot = 0; slot < 7; ++slot)
        builder.tpl("RoutingSlot" + std::to_string(slot), routingSlotTemplate(slot));
    builder.tpl("RoutingSlotOverlay", routingPopoverTemplate());
    builder.tpl("RoutingPopover_Osc", routingEditorTemplate(true));
    builder.tpl("RoutingPopover_Filter", routingEditorTemplate(false));
    builder.tpl("MissingFilesOverlay", missingFilesTemplate());
}

std::vector<std::string> pageTemplateNamesUsedByCode()
{
    return {"_DarkPanelTextColor",
            "_DarkPanelTextColorInactive",
            "PresetBrowserRowbackSelected",
            "kMyTransparentCColor",
            "ScrollHandle",
            "Barlow-Condensed-13"};
}
