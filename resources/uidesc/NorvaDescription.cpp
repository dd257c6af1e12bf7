#include "resources/uidesc/NorvaDescription.h"

#include "resources/skin/SkinArt.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

#include <string>

using namespace vgui;

namespace {

constexpr CColor kEditorBackground{18, 19, 23, 255};

void addResources(UIDescriptionBuilder& builder)
{
    for (const auto& piece : skinArtPieces())
        builder.bitmap(piece.name, std::string(piece.name) + ".png");
    builder.color("EditorBackground", kEditorBackground)
        .tag("UI::NorvaGUI::kUIParamPage", static_cast<int32_t>(kUIParamPage))
        .tag("UI::MainUI::kUIParamProcessTimeout", static_cast<int32_t>(kUIParamProcessTimeout))
        .custom("FocusDrawing")
        .custom("VellVST3Editor");
}

UIViewNode fullFrame(const char* className)
{
    return view(className).at(0, 0).size(kEditorWidth, kEditorHeight);
}

// The in-editor dialog: the panel centred over a transparent full-frame container that keeps
// clicks away from the page beneath.
UIViewNode dialogTemplate()
{
    auto panel = view("RuskDialog")
                     .at(kDialogLeft, kDialogTop)
                     .size(kDialogWidth, kDialogHeight)
                     .attr("opacity", 0.99);
    return fullFrame("CViewContainer")
        .attr("transparent", true)
        .sub("DialogController")
        .add(std::move(panel));
}

// The modulation-source strip's editor parameters, 445,000,000 + index.
constexpr int32_t kModSourcesParamBase = 445000000;
constexpr int32_t kMacroValueBase = 7000000;
constexpr const char* kTabNames[] = {
    "Env1",   "Env2",   "Env3",   "Env4",   "LFO1",   "LFO2",      "LFO3",      "LFO4",   "LFO5",
    "LFO6",   "LFO7",   "LFO8",   "LFO9",   "LFO10",  "VeloCurve", "NoteCurve", "Macro1", "Macro2",
    "Macro3", "Macro4", "Macro5", "Macro6", "Macro7", "Macro8",    "Wheel"};
constexpr int kNumTabs = 25;
constexpr int kFirstMacroTab = 16;
constexpr CCoord kTabHeight = 24.;

std::string tabTagName(int tab)
{
    return std::string("UI::ModSources::kUIParam") + kTabNames[tab] + "Drag";
}

void addModSourceTags(UIDescriptionBuilder& builder)
{
    for (int tab = 0; tab < kNumTabs; ++tab) {
        const int index = tab < kFirstMacroTab ? 4 + tab : 20 + (tab - kFirstMacroTab);
        builder.tag(tabTagName(tab), kModSourcesParamBase + index);
    }
    for (int macro = 0; macro < 8; ++macro) {
        builder.tag("UI::ModSources::kUIParamMacro" + std::to_string(macro + 1) + "Name",
                    kModSourcesParamBase + 33 + macro);
        builder.tag("Macro" + std::to_string(macro + 1) + "::kParamValue", kMacroValueBase + 1000 * macro);
    }
}

UIViewNode tabView(int tab, CCoord left, CCoord width)
{
    return view("ModSourceView")
        .at(left, 0)
        .size(width, kTabHeight)
        .attr("control-tag", tabTagName(tab))
        .attr("dragNumAssigns", "overlay_mod_drag");
}

// The strip of source tabs: envelopes, LFOs (laid out again by the page), the two curves, the
// macros with their name fields, and the mod wheel.
UIViewNode modSourcesTemplate()
{
    auto envs = view("CViewContainer")
                    .at(0, 0)
                    .size(300, kTabHeight)
                    .attr("transparent", true)
                    .attr("uidesc-label", "EnvDragArea");
    for (int env = 0; env < 4; ++env)
        envs.add(tabView(env, env * 75, 75));
    auto lfos = view("CViewContainer")
                    .at(0, 28)
                    .size(300, kTabHeight)
                    .attr("transparent", true)
                    .attr("uidesc-label", "LFODragArea");
    for (int lfo = 0; lfo < 10; ++lfo)
        lfos.add(tabView(4 + lfo, lfo * 30, 30));
    auto curves = view("CViewContainer")
                      .at(0, 56)
                      .size(150, kTabHeight)
                      .attr("transparent", true)
                      .attr("uidesc-label", "ScalarCurveDragArea");
    for (int curve = 0; curve < 2; ++curve)
        curves.add(tabView(14 + curve, curve * 75, 75));
    auto macros = view("CViewContainer").at(0, 84).size(400, 48).attr("transparent", true);
    for (int macro = 0; macro < 8; ++macro) {
        macros.add(tabView(kFirstMacroTab + macro, macro * 50, 50));
        macros.add(
            view("CBitmapTextEdit")
                .at(macro * 50, 26)
                .size(50, 18)
                .attr("control-tag", "UI::ModSources::kUIParamMacro" + std::to_string(macro + 1) + "Name")
                .attr("font-color", "~ WhiteCColor")
                .attr("back-color", "~ TransparentCColor")
                .attr("frame-color", "~ TransparentCColor"));
    }
    return view("CViewContainer")
        .size(400, 140)
        .attr("background-color", "EditorBackground")
        .sub("ModSourceController")
        .add(std::move(envs))
        .add(std::move(lfos))
        .add(std::move(curves))
        .add(tabView(kNumTabs - 1, 160, 60).at(160, 56))
        .add(std::move(macros));
}

// The eight macro knobs.
UIViewNode macrosTemplate()
{
    auto knobs = view("CViewContainer")
                     .size(400, 52)
                     .attr("background-color", "EditorBackground")
                     .sub("MacrosController");
    for (int macro = 0; macro < 8; ++macro)
        knobs.add(view("VellKnob")
                      .at(10 + macro * 48, 10)
                      .size(32, 32)
                      .attr("control-tag", "Macro" + std::to_string(macro + 1) + "::kParamValue")
                      .attr("corona-color", "#ffb02eff")
                      .attr("handle-line-width", "2"));
    return knobs;
}

}  // namespace

std::string writeNorvaDescription()
{
    UIDescriptionBuilder builder;
    addResources(builder);
    builder.tpl("Empty", fullFrame("CViewContainer").attr("background-color", "~ BlackCColor"));
    builder.tpl("Dialog", dialogTemplate());
    // The editor's skeleton: the page switch under the main page parameter, the resize corner,
    // and on top the cover the page shows while the processor stands still. Pages are added to
    // the switch's template names as they are written.
    builder.tpl("NorvaGUI",
                fullFrame("CViewContainer")
                    .attr("background-color", "EditorBackground")
                    .sub("GlobalController")
                    .add(fullFrame("VellUIViewSwitchContainer")
                             .attr("template-names", "MainUI")
                             .attr("template-switch-control", "UI::NorvaGUI::kUIParamPage")
                             .attr("animation-time", 0.))
                    .add(view("ResizeControl")
                             .at(kEditorWidth - kResizeCornerSize, kEditorHeight - kResizeCornerSize)
                             .size(kResizeCornerSize, kResizeCornerSize))
                    .add(fullFrame("Blackout")
                             .attr("uidesc-label", "ProcessTimeoutBlackout")
                             .attr("control-tag", "UI::MainUI::kUIParamProcessTimeout")));
    builder.tpl("MainUI", fullFrame("CViewContainer").attr("transparent", true));
    addModSourceTags(builder);
    builder.tpl("ModSources", modSourcesTemplate());
    builder.tpl("Macros", macrosTemplate());
    return builder.write();
}

std::vector<std::string> norvaNamesUsedByCode()
{
    std::vector<std::string> names;
    for (const auto& piece : skinArtPieces())
        names.emplace_back(piece.name);
    return names;
}
