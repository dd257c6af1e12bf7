/*
 * Assembles the description of the whole editor as text. One UIDescriptionBuilder collects
 * bitmaps, colours, fonts, tags and view templates, some from the functions here and the rest from
 * the other template sources, and its written form is the result. Each template function returns a
 * tree of view nodes that refers to tags, colours, bitmaps and other templates by string, so the
 * compiler can't notice a misspelled or unregistered name. Apart from the builder that is passed
 * along, there is no shared state, only constant tables. A separate function lists names that code
 * looks up itself, drawn largely from the same tables, so a new table may need adding in both
 * places.
 */
#include "resources/uidesc/NorvaDescription.h"

#include "resources/skin/ModMatrixArt.h"
#include "resources/skin/SkinArt.h"
#include "resources/uidesc/ArpPageTemplates.h"
#include "resources/uidesc/ClipPlayerPageTemplates.h"
#include "resources/uidesc/PianoRollTemplates.h"
#include "resources/uidesc/ClipStripTemplates.h"
#include "resources/uidesc/KeyboardTemplates.h"
#include "resources/uidesc/MainPageTemplates.h"
#include "resources/uidesc/FXTemplates.h"
#include "resources/uidesc/FXGraphTemplates.h"
#include "resources/uidesc/FilterPageTemplates.h"
#include "resources/uidesc/PageTemplates.h"
#include "resources/uidesc/SampleOscTemplates.h"
#include "resources/uidesc/SubOscTemplates.h"
#include "resources/uidesc/SpectralOscTemplates.h"
#include "resources/uidesc/GranularOscTemplates.h"
#include "resources/uidesc/MultiSampleOscTemplates.h"
#include "resources/uidesc/OscPageTemplates.h"
#include "resources/uidesc/WavetableTemplates.h"
#include "resources/uidesc/PresetBrowserTemplates.h"
#include "resources/uidesc/WTEditorTemplates.h"
#include "resources/uidesc/TemplateParts.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"
#include "source/GUI/Views/MyCToolTip.h"

#include <string>
#include <string_view>

using namespace vgui;

namespace {

// The process timeout shade below repeats these red, green and blue values with an alpha of 180,
// about 71 percent. A change to this colour has to be made there as well, or the dimmed editor
// takes on a different tint.
constexpr CColor kEditorBackground{18, 19, 23, 255};
constexpr CColor kHeaderBackground{30, 32, 38, 255};
constexpr CColor kVoicePanelBackground{26, 28, 33, 255};
// The editor's background over everything while the processor stands still: the editor shows
// through, dimmed.
constexpr CColor kProcessTimeoutShade{18, 19, 23, 180};

// The colours the voice bars ask for by name: the oscillator rows' and the modulation rows'.
struct NamedColor
{
    // This is the lookup key, so it has to match the string used by the views character for
    // character, including a leading underscore.
    const char* name;
    CColor color;
};
// Both groups use one hue in three strengths: alpha 110 for a resting fill, 190 for an active one
// and 255 for the parameter colour. Changing a hue means editing its three rows together.
constexpr NamedColor kVoiceDisplayColors[] = {
    {"_VoicePanelDisplayFillOSC", {63, 167, 214, 110}},
    {"_VoicePanelDisplayFillActiveOSC", {63, 167, 214, 190}},
    {"_OSCParamColor", {63, 167, 214, 255}},
    {"_VoicePanelDisplayFillMOD", {255, 176, 46, 110}},
    {"_VoicePanelDisplayFillActiveMOD", {255, 176, 46, 190}},
    {"_MODSParamColor", {255, 176, 46, 255}},
};

// The colours the LFO shape displays and graphs ask for by name.
constexpr NamedColor kLFODisplayColors[] = {
    {"LFO_BG_G1", {24, 26, 32, 255}},
    {"LFO_BG_G2", {30, 33, 40, 255}},
    {"BgLinesDark", {44, 47, 56, 255}},
    {"LFOBgLinesBright", {70, 75, 88, 255}},
    {"LFOLineColor", {255, 176, 46, 255}},
    {"LFOSmoothLine", {255, 214, 140, 160}},
    {"LFOPhaseLine", {120, 200, 255, 200}},
    {"LFOPositionBar", {255, 255, 255, 90}},
    {"LFOPointsFillColor", {255, 176, 46, 255}},
    {"LFOPointHoverBorderFill", {255, 255, 255, 220}},
    {"LFO_LoopPointColor", {120, 220, 140, 255}},
    {"ModulatorCColor", {63, 167, 214, 255}},
    {"TransFillColor", {255, 176, 46, 40}},
    {"VeloHiliter", {255, 176, 46, 255}},
    {"VeloHiliterDark", {150, 100, 30, 255}},
    {"VeloHiliterTrans", {255, 176, 46, 90}},
    {"kBasicFontCColor", {220, 222, 228, 255}},
    {"kMyBlackCColor", {0, 0, 0, 255}},
    {"kMyGreenCColor", {120, 220, 140, 255}},
    {"kMyWhiteCColor", {255, 255, 255, 255}},
    {"kMyYellowCColor", {255, 214, 80, 255}},
};

// The colours a vector knob asks for by name: its value dot and its modulation ring (the ring's
// wide stroke, its bright line rising or falling, and both while the modulation is bypassed).
constexpr NamedColor kVectorKnobColors[] = {
    {"PointBlue", {120, 200, 255, 255}},   {"ArcBlu", {63, 167, 214, 255}},
    {"ArcByp", {110, 114, 124, 255}},      {"ArcWht", {255, 255, 255, 255}},
    {"ArcOtherWht", {200, 206, 216, 255}},
};

// The voice panel module's parameters the page shows, by their indices (the page's tags).
struct NamedTag
{
    // A control's "control-tag" attribute has to hold exactly this string; the number beside it is
    // never written in the templates.
    const char* name;
    int32_t tag;
};
// These indices run from 0 to 9 and continue at 58, so they can't be counted from the row. They
// also repeat those of other modules: 0 is the detune here, the amount in a mod slot and the rate
// in an LFO. A number therefore identifies a parameter only together with the module whose
// controller surrounds the view.
constexpr NamedTag kVoicePanelTags[] = {
    {"VoicePanel::kParamGlobalRandomOscDetune", 0},
    {"VoicePanel::kParamGlobalRandomOscPan", 1},
    {"VoicePanel::kParamGlobalRandomEnvTime", 2},
    {"VoicePanel::kParamGlobalRandomFilterCutoff", 3},
    {"VoicePanel::kParamOscAEnable", 4},
    {"VoicePanel::kParamOscBEnable", 5},
    {"VoicePanel::kParamOscCEnable", 6},
    {"VoicePanel::kParamOscNEnable", 7},
    {"VoicePanel::kParamOscSEnable", 8},
    {"VoicePanel::kParamVoiceCount", 9},
    {"VoicePanel::kParamGlobalScalingEnvTime", 58},
    {"VoicePanel::kParamGlobalScalingLfoTime", 59},
    {"VoicePanel::kParamGlobalScalingLfoTimeSnap", 60},
    {"VoicePanel::kParamGlobalRandomOscDetune10x", 61},
};

// The colours of the curve knobs: the A colours for a straight curve, the B colours for a bent one.
constexpr NamedColor kMiniCurveColors[] = {
    {"MiniCurveLineColorA", {120, 124, 132, 255}}, {"MiniCurveLineColorB", {255, 176, 46, 255}},
    {"MiniCurveGradientAA", {120, 124, 132, 90}},  {"MiniCurveGradientBA", {120, 124, 132, 10}},
    {"MiniCurveGradientAB", {255, 176, 46, 110}},  {"MiniCurveGradientBB", {255, 176, 46, 10}},
};

// The matrix rows' value meters: the amount meter's trail in the modulation orange, the final
// meter's in the oscillator blue, both fading to their oldest entry; the empty track they draw at
// rest.
constexpr NamedColor kValueMeterColors[] = {
    {"ShadeOutG0A", {255, 176, 46, 255}},    {"ShadeOutG0B", {255, 176, 46, 40}},
    {"ShadeOutG1A", {63, 167, 214, 255}},    {"ShadeOutG1B", {63, 167, 214, 40}},
    {"ValueMeterTrack", {90, 94, 104, 255}},
};

// A mod slot row's tags: the slot's parameters by index, then the row template's own parameters
// (the editable-curve switches and the curve editor's open buttons have no control of their own).
constexpr NamedTag kModSlotTags[] = {
    {"ModSlot::kParamAmount", 0},
    {"ModSlot::kParamOut", 1},
    {"ModSlot::kParamCurveIn", 2},
    {"ModSlot::kParamAuxCurve", 3},
    {"ModSlot::kParamBipolar", 4},
    {"ModSlot::kParamAuxInverted", 5},
    {"ModSlot::kParamBypass", 6},
    {"ModSlot::kParamDelayOffset", 9},
    {"ModSlot::kParamDelayBeatSync", 10},
    {"ModSlot::kParamSmoothRise", 11},
    {"ModSlot::kParamSmoothFall", 12},
    {"ModSlot::kParamSmoothLink", 13},
    {"UI::ModSlot::kUIParamMainSourceMenu", 1000},
    {"UI::ModSlot::kUIParamAuxSourceMenu", 1001},
    {"UI::ModSlot::kUIParamDestMenu", 1002},
    {"UI::ModSlot::kUIParamReset", 1005},
    {"UI::ModMatrix::kUIParamMatrixOptionsMenu", 441000000},
    {"UI::CurveEditor::kUIParamClose", 409000000},
    {"UI::CurveEditor::kUIParamGrid", 409000001},
    {"UI::CurveEditor::kUIParamShapeMenu", 409000002},
};

// Registers what several pages share: the skin's bitmaps, the background colours, the two custom
// sections, and the tags whose numbers exist as constants in code. Tags with literal numbers are
// kept in tables and added by other functions.
void addResources(UIDescriptionBuilder& builder)
{
    // The tooltip's panel is tiled in nine parts around the tooltip's text area.
    const CNinePartTiledDescription tooltipInsets(MyCToolTip::kLeft, MyCToolTip::kTop, MyCToolTip::kRight,
                                                  MyCToolTip::kBottom);
    // Every art piece is registered, whether or not a template names it, so new art needs no
    // change here.
    for (const auto& piece : skinArtPieces()) {
        // The bitmap's name and its file differ only by the extension: "overlay_tooltip" is stored
        // as "overlay_tooltip.png".
        const std::string path = std::string(piece.name) + ".png";
        // The comparison goes through a string_view so that characters are compared, where == on
        // two char pointers would compare addresses. Only this piece gets the nine-part insets;
        // the others are registered as plain bitmaps.
        if (std::string_view(piece.name) == "overlay_tooltip")
            builder.bitmap(piece.name, path, tooltipInsets);
        else
            builder.bitmap(piece.name, path);
    }
    // These numbers come from the constants that code uses too, so the description can't drift
    // away from them. The casts turn the constants into the tag's 32-bit type.
    builder.color("EditorBackground", kEditorBackground)
        .tag("UI::NorvaGUI::kUIParamPage", static_cast<int32_t>(kUIParamPage))
        .tag("UI::MainUI::kUIParamProcessTimeout", static_cast<int32_t>(kUIParamProcessTimeout))
        .tag("UI::NorvaGUI::kUIParamDragResizeTag", static_cast<int32_t>(kUIParamDragResizeTag))
        .tag("UI::MainUI::kUIParamPresetOptionsMenu", static_cast<int32_t>(kUIParamPresetOptionsMenu))
        .color("HeaderBackground", kHeaderBackground)
        .color("ProcessTimeoutShade", kProcessTimeoutShade)
        .color("VoicePanelBackground", kVoicePanelBackground)
        .tag("UI::MainUI::kUIParamWindowZoomSizeMenu", static_cast<int32_t>(kUIParamWindowZoomSizeMenu))
        .tag("UI::MainUI::kUIParamDragExport", static_cast<int32_t>(kUIParamDragExport))
        .tag("UI::WTEditor::kUIParamUndo", static_cast<int32_t>(kUIParamUndo))
        .tag("UI::WTEditor::kUIParamRedo", static_cast<int32_t>(kUIParamRedo))
        .tag("UI::VoicePanel::kUIParamStyleMenu", static_cast<int32_t>(kUIParamStyleMenu))
        .tag("UI::VoicePanel::kUIParamSaveStyleButton", static_cast<int32_t>(kUIParamSaveStyleButton))
        .tag("UI::VoicePanel::kUIParamSelectedModulator", static_cast<int32_t>(kUIParamSelectedModulator))
        .custom("FocusDrawing")
        .custom("VellVST3Editor");
    // These five tags serve the controls of presetAreaTemplate: the menu, the rocker, the save
    // button and the two text fields.
    builder.tag("UI::MainUI::kUIParamPresetMenu", static_cast<int32_t>(kUIParamPresetMenu))
        .tag("UI::MainUI::kUIParamPresetRockerSwitch", static_cast<int32_t>(kUIParamPresetRockerSwitch))
        .tag("UI::MainUI::kUIParamSavePresetButton", static_cast<int32_t>(kUIParamSavePresetButton))
        .tag("UI::MainUI::kUIParamPatchAuthor", static_cast<int32_t>(kUIParamPatchAuthor))
        .tag("UI::MainUI::kUIParamPatchDescription", static_cast<int32_t>(kUIParamPatchDescription));
}

// The settings column's parameters: the "GlobalPage" editor parameters and Global module indices.
constexpr NamedTag kGlobalPageTags[] = {
    {"UI::GlobalPage::kUIParamLoadTuning", 430000004},
    {"UI::GlobalPage::kUIParamTuningFileName", 430000005},
    {"UI::GlobalPage::kUIParamTuningMenu", 430000006},
    {"UI::GlobalPage::kUIParamLockTuning", 430000007},
    {"UI::GlobalPage::kUIParamLockOversampling", 430000008},
    {"UI::GlobalPage::kUIParamBuildString", 430000015},
    {"UI::GlobalPage::kUIParamDateString", 430000016},
    {"Global::kParamOversampling", 22},
    {"Global::kParamGlobalTuning", 23},
    {"Global::kParamN1Compatibility", 26},
    {"Global::kParamSmoothingDisable", 29},
};

// Registers the tables of the global page, the voice panel, the mod slots and the colours that
// views look up. The LFO, pole-zero and modulation-source names are left to their own functions,
// which add them beside their templates.
void addPageResources(UIDescriptionBuilder& builder)
{
    // This table mixes two kinds of number: the editor's own parameters count up from 430000000,
    // while the Global module's are small plain indices such as 22 for oversampling.
    for (const auto& named : kGlobalPageTags)
        builder.tag(named.name, named.tag);
    for (const auto& named : kVoiceDisplayColors)
        builder.color(named.name, named.color);
    for (const auto& named : kLFODisplayColors)
        builder.color(named.name, named.color);
    for (const auto& named : kVectorKnobColors)
        builder.color(named.name, named.color);
    for (const auto& named : kVoicePanelTags)
        builder.tag(named.name, named.tag);
    for (const auto& named : kMiniCurveColors)
        builder.color(named.name, named.color);
    // The mod slot table also carries the matrix's options menu and the curve editor's close, grid
    // and shape tags, so modMatrixTemplate and curveEditorTemplate depend on this loop too.
    for (const auto& named : kModSlotTags)
        builder.tag(named.name, named.tag);
    for (const auto& named : kValueMeterColors)
        builder.color(named.name, named.color);
}

// Gives a view the editor's full rectangle from the constants, so that pages and covers built on
// it follow a change of the editor's size. The node is returned for the caller to chain its
// colours, controller and children.
UIViewNode fullFrame(const char* className)
{
    return view(className).at(0, 0).size(kEditorWidth, kEditorHeight);
}

// The in-editor dialog: the panel centred over a transparent full-frame container that keeps
// clicks away from the page beneath.
UIViewNode dialogTemplate()
{
    // The position is absolute within the full frame, so the panel stays centred only while the
    // dialog constants are kept in step with the editor's width and height.
    auto panel = view("RuskDialog")
                     .at(kDialogLeft, kDialogTop)
                     .size(kDialogWidth, kDialogHeight)
                     .attr("opacity", 0.99);
    // The panel goes in before the update notes' scroll view, so the notes lie over it. Moving the
    // panel into the container avoids copying its node.
    return fullFrame("CViewContainer")
        .attr("transparent", true)
        .sub("DialogController")
        .add(std::move(panel))
        .add(versionUpdateContainer());
}

// The modulation-source strip's editor parameters, 445,000,000 + index.
constexpr int32_t kModSourcesParamBase = 445000000;
// Each macro occupies a block of 1000 numbers and its value is the first of them, so Macro1 has
// 7000000 and Macro8 has 7007000.
constexpr int32_t kMacroValueBase = 7000000;
// The position in this list is the tab number used throughout the strip: 0 to 3 are the envelopes,
// 4 to 13 the LFOs, 14 and 15 the curves, 16 to 23 the macros and 24 the wheel. Inserting a name
// shifts all later tabs, and with them their tag numbers and the offsets in modSourcesTemplate.
constexpr const char* kTabNames[] = {
    "Env1",   "Env2",   "Env3",   "Env4",   "LFO1",   "LFO2",      "LFO3",      "LFO4",   "LFO5",
    "LFO6",   "LFO7",   "LFO8",   "LFO9",   "LFO10",  "VeloCurve", "NoteCurve", "Macro1", "Macro2",
    "Macro3", "Macro4", "Macro5", "Macro6", "Macro7", "Macro8",    "Wheel"};
// Has to equal the number of names above, since the loop over the tabs reads the list up to this
// count and the wheel is taken as the last tab.
constexpr int kNumTabs = 25;
// Four envelopes, ten LFOs and two curves come first, which puts the first macro at 16.
constexpr int kFirstMacroTab = 16;
constexpr CCoord kTabHeight = 24.;
// The tabs' text: the skin's light text colour on the dark tab frames, in the bold condensed face.
constexpr CColor kModTabText{226, 229, 235, 255};
// The colour and font names are constants because they are used twice, for the registration and in
// norvaNamesUsedByCode, and no template attribute here mentions them.
constexpr const char* kModTabTextColour = "TextModTabs";
constexpr const char* kModTabFont = "Barlow-Condensed-Bold-13";

// Registration and tabView both build the name here, so the two always agree: tab 4 gives
// "UI::ModSources::kUIParamLFO1Drag". The tab is used as an array index without a check, so it has
// to be from 0 to 24.
std::string tabTagName(int tab)
{
    return std::string("UI::ModSources::kUIParam") + kTabNames[tab] + "Drag";
}

// Adds the strip's colour, font and tags. It covers both modSourcesTemplate and macrosTemplate,
// since the macro values' tags are added here along with those of the tabs and name fields.
void addModSourceTags(UIDescriptionBuilder& builder)
{
    builder.color(kModTabTextColour, kModTabText).font(kModTabFont, "Barlow Condensed", 13., true);
    for (int tab = 0; tab < kNumTabs; ++tab) {
        // The tabs take one unbroken run of indices: tab 0 gets 4, the last curve tab gets 19, the
        // first macro tab 20 and the wheel 28. Added to the base, LFO1 (tab 4) becomes 445000008.
        const int index = tab < kFirstMacroTab ? 4 + tab : 20 + (tab - kFirstMacroTab);
        builder.tag(tabTagName(tab), kModSourcesParamBase + index);
    }
    // The macro number in a name counts from 1 while the arithmetic counts from 0. Macro1's name
    // field gets 445000033 and Macro8's 445000040, which stays clear of the tabs' run up to 28 and
    // of the LFO page's 31 and 42 to 49.
    for (int macro = 0; macro < 8; ++macro) {
        builder.tag("UI::ModSources::kUIParamMacro" + std::to_string(macro + 1) + "Name",
                    kModSourcesParamBase + 33 + macro);
        // macrosTemplate builds the same "MacroN::kParamValue" string for its knobs, so the
        // pattern has to be changed in both places.
        builder.tag("Macro" + std::to_string(macro + 1) + "::kParamValue", kMacroValueBase + 1000 * macro);
    }
}

// The label of a tab that draws none itself (the macros and the mod wheel): over the tab's left
// part, clear of its badge, and letting the mouse through to the tab.
UIViewNode tabLabel(CCoord left, CCoord top, CCoord width, const char* text)
{
    // The label begins 5 pixels in and is 28 narrower than its tab. On a macro tab 50 wide it runs
    // from 5 to 27 and leaves 23 pixels for the badge; on the wheel's 60 pixels it is 32 wide. A
    // tab of 28 pixels or less would leave it no width.
    return view("CTextLabel")
        .at(left + 5, top + 5)
        .size(width - 28, 14)
        .attr("title", text)
        .attr("text-alignment", "left")
        .attr("mouse-enabled", false)
        .attr("font-color", "~ WhiteCColor")
        .attr("back-color", "~ TransparentCColor")
        .attr("frame-color", "~ TransparentCColor");
}

// The view is placed at the top of its container, so only the horizontal position is passed in.
// The frame art is read as four images, each as high as the tab, which means kTabHeight can't
// change without new art. "dragNumAssigns" names a second bitmap, for the badges.
UIViewNode tabView(int tab, CCoord left, CCoord width)
{
    return view("ModSourceView")
        .at(left, 0)
        .size(width, kTabHeight)
        .attr("control-tag", tabTagName(tab))
        .attr("bitmap", "mod_tab_frames")
        .attr("height-of-one-image", kTabHeight)
        .attr("sub-pixmaps", "4")
        .attr("dragNumAssigns", "mod_tab_badges");
}

// The strip of source tabs: envelopes, LFOs (laid out again by the page), the two curves, the
// macros with their name fields, and the mod wheel.
UIViewNode modSourcesTemplate()
{
    // The rows start at 0, 28, 56 and 84, which is the tab height of 24 plus a gap of 4. Here four
    // tabs of 75 fill the 300 pixels exactly.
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
    // The first LFO is tab 4, after the envelopes. Ten tabs of 30 pixels fill the same 300 as the
    // row above.
    for (int lfo = 0; lfo < 10; ++lfo)
        lfos.add(tabView(4 + lfo, lfo * 30, 30));
    auto curves = view("CViewContainer")
                      .at(0, 56)
                      .size(150, kTabHeight)
                      .attr("transparent", true)
                      .attr("uidesc-label", "ScalarCurveDragArea");
    // Tabs 14 and 15 are the velocity and note curves. Their row is only 150 wide, which leaves
    // room for the wheel's tab at 160.
    for (int curve = 0; curve < 2; ++curve)
        curves.add(tabView(14 + curve, curve * 75, 75));
    // The height of 48 holds two lines per macro: the tab from 0 to 24 and the name field from 26
    // to 44. Eight columns of 50 give the width of 400.
    auto macros = view("CViewContainer").at(0, 84).size(400, 48).attr("transparent", true);
    for (int macro = 0; macro < 8; ++macro) {
        // The tab has to be added before its label, or it would be drawn over the text.
        macros.add(tabView(kFirstMacroTab + macro, macro * 50, 50));
        macros.add(tabLabel(macro * 50, 0, 50, ("M" + std::to_string(macro + 1)).c_str()));
        // The name field's tag is built from the macro's number counted from 1, exactly as
        // addModSourceTags registers it.
        macros.add(
            view("CBitmapTextEdit")
                .at(macro * 50, 26)
                .size(50, 18)
                .attr("control-tag", "UI::ModSources::kUIParamMacro" + std::to_string(macro + 1) + "Name")
                .attr("font-color", "~ WhiteCColor")
                .attr("back-color", "~ TransparentCColor")
                .attr("frame-color", "~ TransparentCColor"));
    }
    // The wheel's tab is added straight to the strip and not to a row container. tabView places it
    // at the top, so the at() chained behind it moves it down to 56, and its label has to be given
    // the same 160 and 56.
    return view("CViewContainer")
        .size(400, 140)
        .attr("background-color", "EditorBackground")
        .sub("ModSourceController")
        .add(std::move(envs))
        .add(std::move(lfos))
        .add(std::move(curves))
        .add(tabView(kNumTabs - 1, 160, 60).at(160, 56))
        .add(tabLabel(160, 56, 60, "M.W."))
        .add(std::move(macros));
}

// The eight macro knobs in the skin's knob art, each under its macro's tab of the strip.
UIViewNode macrosTemplate()
{
    // The width of 400 and the step of 50 are those of the strip's macro row. They have to change
    // together, or the knobs no longer stand under their tabs.
    auto knobs = view("CViewContainer")
                     .size(400, 52)
                     .attr("background-color", "EditorBackground")
                     .sub("MacrosController");
    for (int macro = 0; macro < 8; ++macro) {
        const std::string tag = "Macro" + std::to_string(macro + 1) + "::kParamValue";
        const std::string caption = "MACRO " + std::to_string(macro + 1);
        // The wide caption is centred on the knob through its own width of 48, which stays within
        // the 50-pixel column so that neighbouring captions don't meet.
        knobs.add(wideKnobCaption(9 + macro * 50, 10, 48., caption.c_str(), true, true))
            .add(knob(9 + macro * 50, 10, tag.c_str()));
    }
    return knobs;
}

// A kick button whose bitmap holds the image at rest above the pressed one.
UIViewNode kickButton(double x, double y, const char* tag, const char* bitmap)
{
    // The size is fixed at 24 by 24, so the art needs images of that size. The result can be
    // extended, as the preset bar does with a tooltip.
    return view("VellKickButton").at(x, y).size(24, 24).attr("control-tag", tag).attr("bitmap", bitmap);
}

// The preset bar: the save button, the preset menu showing the preset's name, the rocker that
// steps through the presets, and the author and description fields.
UIViewNode presetAreaTemplate()
{
    // Placed at 100 with a width of 426, the bar ends at 526, just before the main menu at 532 in
    // the header. The author and description lines, each 15 high at 2 and 19, share the height of
    // the other controls. Both require a double-click, so a single click doesn't start editing the
    // preset's texts.
    return view("CViewContainer")
        .at(100, 2)
        .size(426, 36)
        .attr("transparent", true)
        .attr("uidesc-label", "PresetArea")
        .sub("PresetController")
        .add(kickButton(0, 6, "UI::MainUI::kUIParamSavePresetButton", "button_save_preset")
                 .attr("tooltip",
                       "Save preset - a file dialog will appear asking for preset file and location."))
        .add(view("VellAdvancedOptionMenu")
                 .at(30, 6)
                 .size(190, 24)
                 .attr("control-tag", "UI::MainUI::kUIParamPresetMenu")
                 .attr("font-color", "~ WhiteCColor"))
        .add(view("COneShotRockerSwitch")
                 .at(224, 6)
                 .size(36, 24)
                 .attr("control-tag", "UI::MainUI::kUIParamPresetRockerSwitch")
                 .attr("bitmap", "control_rocker_preset")
                 .attr("tooltip", "This advances through the presets in the last selected submenu"))
        .add(view("CBitmapTextEdit")
                 .at(266, 2)
                 .size(160, 15)
                 .attr("control-tag", "UI::MainUI::kUIParamPatchAuthor")
                 .attr("font-color", "~ WhiteCColor")
                 .attr("requiresDoubleClick", true)
                 .attr("tooltip", "double-click to edit."))
        .add(view("CBitmapTextEdit")
                 .at(266, 19)
                 .size(160, 15)
                 .attr("control-tag", "UI::MainUI::kUIParamPatchDescription")
                 .attr("font-color", "~ WhiteCColor")
                 .attr("requiresDoubleClick", true)
                 .attr("tooltip", "double-click to edit."));
}

// The pack authoring dialog over a blackout of the whole editor: the pack's texts, artwork and
// flags, the log area and the two buttons.
UIViewNode presetPackAuthoringTemplate()
{
    // The label is the handle by which code finds the field, not text on the screen; the visible
    // text comes from caption. Both take the same y, which is what keeps a row together.
    const auto field = [](double y, const char* label) {
        return view("CTextEdit")
            .at(150, y)
            .size(330, 22)
            .attr("uidesc-label", label)
            .attr("font-color", "~ WhiteCColor")
            .attr("back-color", "~ BlackCColor");
    };
    // The position and size are those of the left column. The one caption that stands beside a
    // flag button replaces them with a chained at() and size(), moving from 20, 232 to 320, 232
    // and growing to 200 by 18.
    const auto caption = [](double y, const char* text) {
        return view("CTextLabel")
            .at(20, y)
            .size(120, 22)
            .attr("title", text)
            .attr("font-color", "~ WhiteCColor")
            .attr("transparent", true);
    };
    // These buttons carry no control tag, so the label is what identifies them, and "Cancel" keeps
    // that label although its title reads "CLOSE".
    const auto button = [](double x, const char* label, const char* title) {
        return view("CTextButton")
            .at(x, 420)
            .size(140, 28)
            .attr("uidesc-label", label)
            .attr("title", title)
            .attr("kick-style", true);
    };
    // The blackout comes first so that the dialog's panel is drawn over it. Coordinates inside the
    // panel are relative to its own corner at 220, 137. The log's scrolled content is 600 high in
    // a window of 150, and its text is 690 wide in 710, which leaves 20 pixels free at the right.
    return view("CViewContainer")
        .size(kEditorWidth, kEditorHeight)
        .attr("transparent", true)
        .attr("uidesc-label", "PresetPackAuthoringDialog")
        .sub("PresetPackAuthoringController")
        .add(view("Blackout").size(kEditorWidth, kEditorHeight))
        .add(view("CViewContainer")
                 .at(220, 137)
                 .size(750, 466)
                 .attr("background-color", "HeaderBackground")
                 .add(view("CTextLabel")
                          .at(20, 10)
                          .size(710, 28)
                          .attr("title", "PRESET PACK AUTHORING")
                          .attr("font-color", "~ WhiteCColor")
                          .attr("transparent", true))
                 .add(caption(50, "Name"))
                 .add(field(50, "Name"))
                 .add(caption(80, "Author"))
                 .add(field(80, "Author"))
                 .add(caption(110, "URL"))
                 .add(field(110, "URL"))
                 .add(caption(140, "Description"))
                 .add(view("MultiLineTextEdit")
                          .at(150, 140)
                          .size(330, 60)
                          .attr("uidesc-label", "Description")
                          .attr("line-layout", "wrap")
                          .attr("text-alignment", "left")
                          .attr("font-color", "~ WhiteCColor")
                          .attr("back-color", "~ BlackCColor"))
                 .add(view("ImageView").at(500, 50).size(230, 150).attr("uidesc-label", "Bitmap"))
                 .add(view("CTextButton")
                          .at(500, 206)
                          .size(230, 22)
                          .attr("uidesc-label", "BitmapEditButton")
                          .attr("title", "Artwork...")
                          .attr("kick-style", true))
                 .add(view("VellOnOffButton")
                          .at(150, 210)
                          .size(160, 20)
                          .attr("uidesc-label", "AuthorLocked")
                          .attr("bitmap", "button_lock_author")
                          .attr("tooltip", "Prevent users from modifying the Author field"))
                 .add(view("VellOnOffButton")
                          .at(320, 210)
                          .size(160, 20)
                          .attr("uidesc-label", "InitDisabledOscs")
                          .attr("bitmap", "button_init_disabled_oscs")
                          .attr("tooltip",
                                "Resets disabled Oscillators, removing associated parameters and samples."))
                 .add(caption(232, "Init disabled oscillators").at(320, 232).size(200, 18))
                 .add(view("CScrollView")
                          .at(20, 260)
                          .size(710, 150)
                          .attr("container-size", "710, 600")
                          .attr("background-color", "~ BlackCColor")
                          .add(view("CMultiLineTextLabel")
                                   .size(690, 600)
                                   .attr("title", "Log messages here")
                                   .attr("line-layout", "wrap")
                                   .attr("font-color", "~ WhiteCColor")
                                   .attr("transparent", true)))
                 .add(button(440, "OK", "CREATE PACK"))
                 .add(button(590, "Cancel", "CLOSE")));
}

// The editor's header strip: the logo with the zoom and skin menu, the main menu, the undo and
// redo buttons and the drag-export button.
UIViewNode headerTemplate()
{
    // Controllers are attached at the narrowest level that works: a single control names its own
    // in the "sub-controller" attribute, while undo and redo share one through the small container
    // around them. That container is 54 wide, two buttons of 24 with a gap of 6. The undo and redo
    // tags carry a WTEditor name but are used here for the header's buttons.
    return view("CViewContainer")
        .size(kEditorWidth, kHeaderHeight)
        .attr("background-color", "HeaderBackground")
        .add(view("VellAdvancedOptionMenu")
                 .at(10, 8)
                 .size(80, 24)
                 .attr("sub-controller", "LogoMenuController")
                 .attr("control-tag", "UI::MainUI::kUIParamWindowZoomSizeMenu")
                 .attr("bitmap", "logo_menu"))
        .add(view("VellAdvancedOptionMenu")
                 .at(532, 0)
                 .size(51, 33)
                 .attr("sub-controller", "MainMenuController")
                 .attr("uidesc-label", "BtnMainMenu")
                 .attr("control-tag", "UI::MainUI::kUIParamPresetOptionsMenu")
                 .attr("bitmap", "button_main_menu"))
        .add(presetAreaTemplate())
        .add(view("CViewContainer")
                 .at(1040, 8)
                 .size(54, 24)
                 .attr("transparent", true)
                 .sub("UndoController")
                 .add(kickButton(0, 0, "UI::WTEditor::kUIParamUndo", "button_undo"))
                 .add(kickButton(30, 0, "UI::WTEditor::kUIParamRedo", "button_redo")))
        .add(view("DragExportButton")
                 .at(1110, 8)
                 .size(32, 24)
                 .attr("sub-controller", "DragExportController")
                 .attr("control-tag", "UI::MainUI::kUIParamDragExport")
                 .attr("bitmap", "drag_export")
                 .attr("activeBitmap", "drag_export_active"));
}

// The voice panel: the style menu and its save button, the row selector over the voice buttons
// and bars, and the randomisation, oscillator and scaling controls beside them.
UIViewNode voicePanelTemplate()
{
    // The selector, the voice buttons and the bars share the left edge at 10 and the width of 240,
    // so they line up as one block; moving or resizing one means changing all three. The style's
    // save button uses the redo button's art.
    auto page = view("CViewContainer")
                    .size(kVoicePanelWidth, kVoicePanelHeight)
                    .attr("background-color", "VoicePanelBackground")
                    .sub("VoicePanelController")
                    .add(view("VellAdvancedOptionMenu")
                             .at(10, 8)
                             .size(200, 20)
                             .attr("control-tag", "UI::VoicePanel::kUIParamStyleMenu"))
                    .add(kickButton(216, 6, "UI::VoicePanel::kUIParamSaveStyleButton", "button_redo"))
                    .add(view("VellHorizontalSwitch")
                             .at(10, 36)
                             .size(240, 20)
                             .attr("control-tag", "UI::VoicePanel::kUIParamSelectedModulator")
                             .attr("bitmap", "voice_row_selector")
                             .attr("height-of-one-image", 20.))
                    .add(view("VoiceModButtons")
                             .at(10, 60)
                             .size(240, 20)
                             .attr("control-tag", "VoicePanel::kParamVoiceCount")
                             .attr("bitmap", "voice_buttons"))
                    .add(view("VoiceModDisplay").at(10, 86).size(240, 124));
    // The parameters and captions are two lists matched by index, with the columns at 280, 330,
    // 380 and 430. A parameter added to one list needs a caption in the other and a higher loop
    // bound.
    const char* randoms[] = {"VoicePanel::kParamGlobalRandomOscDetune",
                             "VoicePanel::kParamGlobalRandomOscPan", "VoicePanel::kParamGlobalRandomEnvTime",
                             "VoicePanel::kParamGlobalRandomFilterCutoff"};
    const char* randomCaptions[] = {"RND DET", "RND PAN", "RND ENV", "RND CUT"};
    for (int i = 0; i < 4; ++i)
        page.add(knobCaption(280 + 50 * i, 36, randomCaptions[i])).add(knob(280 + 50 * i, 36, randoms[i]));
    // The same pairing with five entries, using the same 50-pixel step, so the first four
    // oscillator switches stand under the four random knobs.
    const char* oscillators[] = {"VoicePanel::kParamOscAEnable", "VoicePanel::kParamOscBEnable",
                                 "VoicePanel::kParamOscCEnable", "VoicePanel::kParamOscNEnable",
                                 "VoicePanel::kParamOscSEnable"};
    const char* oscillatorCaptions[] = {"OSC A", "OSC B", "OSC C", "NOISE", "SUB"};
    for (int i = 0; i < 5; ++i)
        page.add(knobCaption(280 + 50 * i, 90, oscillatorCaptions[i]))
            .add(toggle(280 + 50 * i, 90, oscillators[i]));
    // The LFO time is a text display 70 wide, not a knob. From 324 its centre is at 359, so its
    // caption is placed at 343, where a 32-pixel control with that centre would start.
    page.add(knobCaption(280, 150, "ENV TIME"))
        .add(knobCaption(343, 156, "LFO TIME"))
        .add(knobCaption(412, 150, "SNAP"))
        .add(knobCaption(456, 150, "DET x10"))
        .add(knob(280, 150, "VoicePanel::kParamGlobalScalingEnvTime"))
        .add(view("BitmapTextParamDisp")
                 .at(324, 156)
                 .size(70, 20)
                 .attr("control-tag", "VoicePanel::kParamGlobalScalingLfoTime"))
        .add(toggle(412, 150, "VoicePanel::kParamGlobalScalingLfoTimeSnap"))
        .add(toggle(456, 150, "VoicePanel::kParamGlobalRandomOscDetune10x"));
    return page;
}

// The about page over the whole editor: the version, three credit columns, and a button over all
// of it that closes the page when released.
UIViewNode splashTemplate()
{
    // The background is opaque, so the page hides the editor completely while it is shown.
    auto page =
        fullFrame("CViewContainer").attr("background-color", "EditorBackground").sub("SplashController");
    // No title is given here. The label "Version" is how code finds the view to fill in the text.
    page.add(view("CTextLabel")
                 .at(445, 168)
                 .size(300, 22)
                 .attr("uidesc-label", "Version")
                 .attr("font-color", "~ WhiteCColor")
                 .attr("frame-color", "~ TransparentCColor")
                 .attr("transparent", true));
    const char* headings[] = {"DEVELOPMENT TEAM", "SPECIAL ASSISTANCE", "FACTORY MULTISAMPLES"};
    // The columns start at 145, 445 and 745 and touch each other at 300 wide. The middle one lines
    // up with the version text above it.
    for (int column = 0; column < 3; ++column)
        page.add(view("CTextLabel")
                     .at(145 + 300 * column, 226)
                     .size(300, 200)
                     .attr("title", headings[column])
                     .attr("font-color", "~ WhiteCColor")
                     .attr("text-alignment", "center")
                     .attr("frame-color", "~ TransparentCColor")
                     .attr("transparent", true));
    // The button has to be added last to lie over all the texts and receive the click wherever it
    // lands. It has no control tag, so it is found by its label.
    return page.add(fullFrame("CHoverKickButton").attr("uidesc-label", "Close"));
}

// Shortens the long settings list to one line per control. Only the class, rectangle and tag are
// set; art and menu style are chained by the caller, because they differ from control to control.
UIViewNode settingsControl(const char* className, double x, double y, double width, double height,
                           const char* tag)
{
    return view(className).at(x, y).size(width, height).attr("control-tag", tag);
}

// The fifth upper synth page: its settings column (quality, compatibility, smoothing, tuning and
// the build texts) at the right.
UIViewNode globalPageTemplate()
{
    // The tuning file's text field and the tuning menu occupy the same rectangle at 217, 142. The
    // menu is added second and has a transparent background, so it takes the click while the file
    // name beneath it stays readable. The two lock switches override the size and bitmap that
    // toggle() gives them.
    auto column =
        view("CViewContainer")
            .at(818, 0)
            .size(371, 318)
            .attr("transparent", true)
            .add(smallCaption(37, 19, 33, "LOCK"))
            .add(smallCaption(67, 19, 93, "OVERSAMPLING"))
            .add(toggle(42, 32, "UI::GlobalPage::kUIParamLockOversampling")
                     .size(23, 23)
                     .attr("bitmap", "control_led_23"))
            .add(settingsControl("VellOptionMenu", 67, 32, 93, 23, "Global::kParamOversampling")
                     .attr("menu-check-style", true))
            .add(settingsControl("VellOnOffButton", 37, 67, 126, 21, "Global::kParamN1Compatibility")
                     .attr("bitmap", "button_v1_compatible"))
            .add(settingsControl("VellOnOffButton", 204, 67, 115, 21, "Global::kParamSmoothingDisable")
                     .attr("bitmap", "button_no_smoothing"))
            .add(smallCaption(37, 129, 33, "LOCK"))
            .add(smallCaption(67, 129, 83, "TUNING"))
            .add(smallCaption(217, 129, 110, "TUNING FILE"))
            .add(toggle(42, 142, "UI::GlobalPage::kUIParamLockTuning")
                     .size(23, 23)
                     .attr("bitmap", "control_led_23"))
            .add(settingsControl("BitmapTextParamDisp", 67, 142, 83, 23, "Global::kParamGlobalTuning"))
            .add(settingsControl("CBitmapTextEdit", 217, 142, 110, 23,
                                 "UI::GlobalPage::kUIParamTuningFileName"))
            .add(settingsControl("VellAdvancedOptionMenu", 217, 142, 110, 23,
                                 "UI::GlobalPage::kUIParamTuningMenu")
                     .attr("back-color", "kMyTransparentCColor"))
            .add(settingsControl("VellKickButton", 10, 142, 23, 23, "UI::GlobalPage::kUIParamLoadTuning")
                     .attr("bitmap", "button_load_tuning"))
            .add(settingsControl("VellTextLabel", 206, 226, 134, 21, "UI::GlobalPage::kUIParamBuildString"))
            .add(settingsControl("VellTextLabel", 206, 246, 134, 21, "UI::GlobalPage::kUIParamDateString"));
    // The voice panel and the preferences are pulled in by template name, each through an inner
    // view without an offset inside one that sets the place. The preferences are 748 high in a
    // window of 300, so they scroll, and they are 250 wide in 254. The scroll view ends at 814, 4
    // pixels before the settings column.
    return view("CViewContainer")
        .size(kEditorWidth, 318)
        .attr("background-color", "EditorBackground")
        .sub("GlobalPageController")
        .add(view("CViewContainer")
                 .at(10, 10)
                 .size(kVoicePanelWidth, kVoicePanelHeight)
                 .attr("transparent", true)
                 .add(view("CViewContainer")
                          .size(kVoicePanelWidth, kVoicePanelHeight)
                          .attr("template", "VoicePanel")))
        .add(view("NorvaScrollView")
                 .at(560, 10)
                 .size(254, 300)
                 .attr("container-size", "254, 748")
                 .attr("background-color", "EditorBackground")
                 .add(view("CViewContainer").at(0, 0).size(250, 748).attr("template", "Preferences")))
        .add(std::move(column));
}

// A mod slot's small knob and labelled switch, drawn from the skin's art at the art's own size.
UIViewNode slotKnob(double x, const char* tag)
{
    // The top is half of what the row's height leaves over, so a knob of 22 in a row of 34 would
    // start at 6. The height of one image equals the knob's size, which keeps the art unscaled.
    // The curve editor uses these knobs too, in containers 60 high, where they still take the
    // row's position and so leave space for captions below.
    return view("VellAnimKnob")
        .at(x, (kModSlotHeight - mod_matrix_art::kSlotKnobSize) / 2.)
        .size(mod_matrix_art::kSlotKnobSize, mod_matrix_art::kSlotKnobSize)
        .attr("control-tag", tag)
        .attr("bitmap", "control_knob_mod_slot")
        .attr("height-of-one-image", mod_matrix_art::kSlotKnobSize)
        .attr("allowPopText", true);
}

// The caption under a mod slot knob placed as slotKnob places it.
UIViewNode slotKnobCaption(double x, const char* text)
{
    // Has to repeat slotKnob's formula for the top, or the caption drifts away from its knob.
    const double knobTop = (kModSlotHeight - mod_matrix_art::kSlotKnobSize) / 2.;
    // The caption helper expects the left edge of a knob 32 wide. Half the difference in size is
    // taken off x so that both centres agree: for a knob of 22 the caption moves 5 to the left.
    const double offset = (32. - mod_matrix_art::kSlotKnobSize) / 2.;
    // The helper is given the top of a knob and not of the text, so 30 is subtracted from the
    // wanted place, which is 2 pixels under the small knob.
    return narrowKnobCaptionBelow(x - offset, knobTop + mod_matrix_art::kSlotKnobSize + 2. - 30., text);
}

// Centred in the row in the same way as slotKnob, so knobs and switches of different heights share
// one middle line.
UIViewNode slotSwitch(double x, const char* tag, const char* bitmap)
{
    return view("VellOnOffButton")
        .at(x, (kModSlotHeight - mod_matrix_art::kSlotSwitchHeight) / 2.)
        .size(mod_matrix_art::kSlotSwitchWidth, mod_matrix_art::kSlotSwitchHeight)
        .attr("control-tag", tag)
        .attr("bitmap", bitmap);
}

// One row of the modulation matrix: the drag handle, the source, aux source and destination menus,
// the two curve knobs, the amount, the switches, the delay and smoothing controls, the meters and
// the reset button.
UIViewNode modSlotTemplate()
{
    // The bitmap's name contains the width: 130 gives "panel_menu_field_130". The cast to int
    // matters, since to_string of a double would append decimals. A menu of another width needs
    // art with a matching name; the row uses 130, 110 and 200.
    const auto menu = [](double x, double width, const char* tag) {
        return view("VellAdvancedOptionMenu")
            .at(x, 7)
            .size(width, 20)
            .attr("control-tag", tag)
            .attr("useAltKey", false)
            .attr("bitmap", "panel_menu_field_" + std::to_string(static_cast<int>(width)));
    };
    // One wheel step is 1/128 of the control's range from 0 to 1, written as 0.0078125.
    const auto curve = [](double x, const char* tag) {
        return view("ModSlotMiniCurve")
            .at(x, 4)
            .size(26, 26)
            .attr("control-tag", tag)
            .attr("zoom-factor", 1.5)
            .attr("wheel-inc-value", 0.0078125);
    };
    // The x positions are fixed numbers that addModMatrixHeadings repeats, so a moved control
    // needs its heading moved too. The row sets no controller of its own, unlike the copies of
    // these controls in the curve editor. The two meters have no tags and are told apart by their
    // labels, and the reset button borrows the undo art.
    return view("CViewContainer")
        .size(kModSlotWidth, kModSlotHeight)
        .attr("background-color", "EditorBackground")
        .attr("tooltip", "Mod slot ?")
        .add(view("CViewContainer")
                 .at(0, 0)
                 .size(27, 34)
                 .attr("background-color", "HeaderBackground")
                 .add(view("CView").at(8, 11).size(12, 12).attr("bitmap", "overlay_tab_drag_icon")))
        .add(menu(32, 130, "UI::ModSlot::kUIParamMainSourceMenu"))
        .add(menu(168, 110, "UI::ModSlot::kUIParamAuxSourceMenu"))
        .add(menu(284, 200, "UI::ModSlot::kUIParamDestMenu"))
        .add(curve(492, "ModSlot::kParamCurveIn"))
        .add(curve(522, "ModSlot::kParamAuxCurve"))
        .add(slotKnob(556, "ModSlot::kParamAmount"))
        .add(slotKnob(582, "ModSlot::kParamOut"))
        .add(slotSwitch(608, "ModSlot::kParamBipolar", "button_mod_slot_bipolar"))
        .add(slotSwitch(636, "ModSlot::kParamAuxInverted", "button_mod_slot_aux_invert"))
        .add(slotSwitch(664, "ModSlot::kParamBypass", "button_mod_slot_bypass"))
        .add(slotKnob(692, "ModSlot::kParamDelayOffset"))
        .add(slotSwitch(718, "ModSlot::kParamDelayBeatSync", "button_mod_slot_beat_sync"))
        .add(slotKnob(746, "ModSlot::kParamSmoothRise"))
        .add(slotKnob(772, "ModSlot::kParamSmoothFall"))
        .add(slotSwitch(798, "ModSlot::kParamSmoothLink", "button_mod_slot_smooth_link"))
        .add(view("ValueMeter").at(826, 4).size(8, 26).attr("uidesc-label", "AmountMeter"))
        .add(view("ValueMeter")
                 .at(838, 4)
                 .size(12, 26)
                 .attr("uidesc-label", "FinalMeter")
                 .attr("isFinal", true))
        .add(view("VellKickButton")
                 .at(854, 5)
                 .size(24, 24)
                 .attr("control-tag", "UI::ModSlot::kUIParamReset")
                 .attr("bitmap", "button_undo"));
}

// The headings of the matrix's columns, over the rows' controls.
void addModMatrixHeadings(UIViewNode& page)
{
    // The positions follow modSlotTemplate. The aux source and destination headings have their
    // menus' exact position and width; those over single knobs are 32 wide and start 4 pixels
    // before the knob, as 552 does for the amount at 556. "CURVES" spans both curve knobs and
    // "LEVEL" both meters. "SOURCE" starts at 132, not at its menu's 32, because the options
    // button stands at the left.
    const struct
    {
        double x;
        double width;
        const char* text;
    } headings[] = {{132, 34, "SOURCE"}, {168, 110, "AUX SOURCE"}, {284, 200, "DESTINATION"},
                    {488, 64, "CURVES"}, {552, 32, "AMT"},         {578, 32, "OUT"},
                    {688, 32, "DELAY"},  {742, 32, "RISE"},        {768, 32, "FALL"},
                    {822, 32, "LEVEL"}};
    // Only the destination, 200 wide, exceeds 150 and is aligned left; the aux source at 110 and
    // all narrower headings are centred. The font is replaced with a smaller one so that the texts
    // fit over columns as little as 26 pixels apart.
    for (const auto& heading : headings)
        page.add(smallCaption(heading.x, 12, heading.width, heading.text)
                     .attr("font", "Barlow-Condensed-9")
                     .attr("text-alignment", heading.width > 150 ? "left" : "center"));
}

// The modulation matrix page: the options menu and the columns' headings above the list of the
// 64 rows.
UIViewNode modMatrixTemplate()
{
    // The upper 28 pixels are kept for the button and the headings, and the list takes the rest of
    // the height. The list's offset and the amount subtracted from its height have to stay equal,
    // or its end falls outside the page.
    auto page = view("CViewContainer")
                    .size(kModSlotWidth, kModMatrixHeight)
                    .attr("background-color", "EditorBackground")
                    .sub("ModMatrixController");
    page.add(view("VellAdvancedOptionMenu")
                 .at(8, 4)
                 .size(mod_matrix_art::kOptionsButtonWidth, mod_matrix_art::kOptionsButtonHeight)
                 .attr("control-tag", "UI::ModMatrix::kUIParamMatrixOptionsMenu")
                 .attr("bitmap", "button_matrix_options")
                 .attr("height-of-one-image", mod_matrix_art::kOptionsButtonHeight)
                 .attr("sub-pixmaps", 2.)
                 .attr("style-no-text", true))
        .add(view("ListView").at(0, 28).size(kModSlotWidth, kModMatrixHeight - 28));
    // The headings are added after the list, so they are drawn over it should the two ever meet.
    addModMatrixHeadings(page);
    return page;
}

// The floating curve editor inside its 25-pixel border: the title (also the drag handle), the close
// button, the display, the shape menu, the grid, and the mod slot's delay and smoothing controls.
UIViewNode curveEditorTemplate()
{
    // The outer view is transparent and 25 pixels larger on each side than the visible panel, so
    // all coordinates here include that border. The title covers the full width and is added
    // before the close button; in the reverse order it would take the button's clicks as the start
    // of a drag. The display ends at 312, where the control row begins. The delay and smoothing
    // groups each have a labelled outer view and an inner one with its own ModSlotController,
    // through which the plain ModSlot tags reach a slot.
    return view("CViewContainer")
        .size(kCurveEditorWidth, kCurveEditorHeight)
        .attr("transparent", true)
        .sub("CurveEditorController")
        .add(view("CViewContainer").at(25, 25).size(530, 350).attr("background-color", "HeaderBackground"))
        .add(view("VellTextLabel").at(26, 25).size(528, 26).attr("uidesc-label", "TitleLabel"))
        .add(view("CHoverKickButton")
                 .at(530, 28)
                 .size(kCloseButtonSize, kCloseButtonSize)
                 .attr("control-tag", "UI::CurveEditor::kUIParamClose")
                 .attr("bitmap", "control_hover_close"))
        .add(view("LFODisplay").at(26, 53).size(528, 259))
        .add(view("VellAdvancedOptionMenu")
                 .at(27, 312)
                 .size(50, 20)
                 .attr("control-tag", "UI::CurveEditor::kUIParamShapeMenu")
                 .attr("useAltKey", true))
        .add(view("CViewContainer")
                 .at(79, 311)
                 .size(150, 60)
                 .attr("transparent", true)
                 .attr("uidesc-label", "LFOControls")
                 .add(view("CViewContainer")
                          .size(150, 60)
                          .attr("transparent", true)
                          .sub("ModSlotController")
                          .add(slotKnob(4, "ModSlot::kParamDelayOffset").attr("uidesc-label", "Time"))
                          .add(slotKnobCaption(4, "DELAY"))
                          .add(slotSwitch(34, "ModSlot::kParamDelayBeatSync", "button_mod_slot_beat_sync")
                                   .attr("uidesc-label", "BtnBPM"))))
        .add(view("CViewContainer")
                 .at(231, 311)
                 .size(230, 60)
                 .attr("transparent", true)
                 .attr("uidesc-label", "ModSlotControls")
                 .add(view("CViewContainer")
                          .size(230, 60)
                          .attr("transparent", true)
                          .sub("ModSlotController")
                          .add(slotKnob(4, "ModSlot::kParamSmoothRise"))
                          .add(slotKnobCaption(4, "RISE"))
                          .add(slotSwitch(30, "ModSlot::kParamSmoothLink", "button_mod_slot_smooth_link"))
                          .add(slotKnob(58, "ModSlot::kParamSmoothFall"))
                          .add(slotKnobCaption(58, "FALL"))))
        .add(view("BitmapTextParamDisp")
                 .at(470, 314)
                 .size(60, 20)
                 .attr("uidesc-label", "GridParam")
                 .attr("control-tag", "UI::CurveEditor::kUIParamGrid"));
}

// The LFO page's tags: the LFO module's parameters by index and the editor's own parameters.
constexpr NamedTag kLFOTags[] = {
    {"LFO::kParamRate", 0},
    {"LFO::kParamSmooth", 1},
    {"LFO::kParamPhase", 4},
    {"LFO::kParamMode", 5},
    {"LFO::kParamBeatSync", 6},
    {"LFO::kParamGridX", 10},
    {"LFO::kParamGridY", 11},
    {"LFO::kParamType", 13},
    {"LFO::kParamDirection", 14},
    {"UI::ModSources::kUIParamLFOShapeMenu", 445000031},
    {"UI::ModSources::kUIParamLFOLeftClickTool", 445000042},
    {"UI::ModSources::kUIParamSelectedLFOType", 445000043},
    {"UI::ModSources::kUIParamSNHZoom", 445000044},
    {"UI::ModSources::kUIParamPathLFOIsOpen", 445000045},
    {"UI::ModSources::kUIParamLFOShapeRockerSwitch", 445000046},
    {"UI::ModSources::kUIParamLFOEditorOpen", 445000048},
    {"UI::ModSources::kUIParamLFOEditorClose", 445000049},
};

// Borrows the voice panel's selector art, whose images are 20 high. The switch's height therefore
// has to stay 20 for any width.
UIViewNode lfoSwitch(double x, double y, double width, const char* tag)
{
    return view("VellHorizontalSwitch")
        .at(x, y)
        .size(width, 20)
        .attr("control-tag", tag)
        .attr("bitmap", "voice_row_selector")
        .attr("height-of-one-image", 20.);
}

UIViewNode lfoValue(double x, double y, const char* tag)
{
    // The same tag may appear on a knob as well: the rate has both, so it can be turned as a knob
    // and read or dragged as a value.
    return view("DraggableParamDisplay").at(x, y).size(60, 20).attr("control-tag", tag);
}

// A knob of the LFO's parameters: the vector knob's 36-pixel face strip, which the knob draws 6
// pixels right of and 7 below its corner with its value dot and modulation ring around it, and
// its modulation handle.
UIViewNode lfoKnob(double x, double y, const char* tag)
{
    // The size of 44 leaves a narrow margin around the face: 6 plus 36 ends at 42 and 7 plus 36 at
    // 43. A smaller view would cut off the face, and the ring with it.
    return view("VectorKnob")
        .at(x, y)
        .size(44, 44)
        .attr("control-tag", tag)
        .attr("bitmap", "control_vector_knob")
        .attr("handle-bitmap", "control_vector_knob_handle")
        .attr("allowPopText", true);
}

// A menu of one of the LFO's list parameters. The check style has the page fill it with the
// parameter's value names, so it shows the current one.
UIViewNode lfoParamMenu(double x, double y, double width, const char* tag)
{
    // The font and colours are set here because these menus are drawn as text on a plain dark
    // field, without a bitmap.
    return view("VellOptionMenu")
        .at(x, y)
        .size(width, 20)
        .attr("control-tag", tag)
        .attr("menu-check-style", true)
        .attr("font", "Barlow-Condensed-13")
        .attr("font-color", "kBasicFontCColor")
        .attr("back-color", "~ BlackCColor");
}

// The shape file menu with its previous/next rocker.
UIViewNode lfoShapeMenu(double x, double y, double width)
{
    // The rocker takes the last 26 pixels and the menu ends 4 before it. At a width of 220 the
    // menu is 190 wide and the rocker starts at 194. The width has to be well over 30, since the
    // menu gets what remains.
    return view("CViewContainer")
        .at(x, y)
        .size(width, 20)
        .attr("transparent", true)
        .add(view("VellAdvancedOptionMenu")
                 .at(0, 0)
                 .size(width - 30, 20)
                 .attr("control-tag", "UI::ModSources::kUIParamLFOShapeMenu"))
        .add(view("VellRockerSwitch")
                 .at(width - 26, 0)
                 .size(26, 20)
                 .attr("control-tag", "UI::ModSources::kUIParamLFOShapeRockerSwitch")
                 .attr("bitmap", "control_rocker_lfo_shape"));
}

// One template per LFO type: the curve, the path, the two attractors and sample and hold, each
// with the controls that only it has.
UIViewNode lfoTypeView(const char* prefix, int type, double width, double height)
{
    // Each type's views belong to the LFO page that shows them.
    auto page = view("CViewContainer").size(width, height).attr("transparent", true).sub("LFOController");
    // Reserves a strip under the graph for the type's own controls: 4 pixels of gap, 20 of control
    // and 2 to spare. In a view 200 high the graph gets 174 and the controls start at 178.
    const double graphHeight = height - 26;
    // The number is an index into kLFOTypeNames, not the value of the LFO's type parameter, which
    // counts the two attractors separately.
    switch (type) {
    // The tool switch accompanies the curve in both sizes, the page's and the large editor's.
    case 0:
        page.add(view("LFODisplay").at(0, 0).size(width, graphHeight))
            .add(lfoSwitch(0, graphHeight + 4, 120, "UI::ModSources::kUIParamLFOLeftClickTool"));
        break;
    case 1:
        // The path view in the curve view's colours (it has no colours of its own).
        page.add(view("LFOPathDisplay")
                     .at(0, 0)
                     .size(width, graphHeight)
                     .attr("gridlineMajorColor", "LFOBgLinesBright")
                     .attr("gridlineMinorColor", "BgLinesDark")
                     .attr("lineColor", "LFOLineColor")
                     .attr("pointColor", "LFOPointsFillColor")
                     .attr("pointHoverBorderFillColor", "LFOPointHoverBorderFill")
                     .attr("modulatorColor", "ModulatorCColor")
                     .attr("selectionFillColor", "TransFillColor")
                     .attr("selectionFrameColor", "LFOLineColor")
                     .attr("startPositionColor", "LFOPhaseLine")
                     .attr("dragTargetFrameColor", "kMyWhiteCColor")
                     .attr("textColor", "kMyWhiteCColor")
                     .attr("textShadowColor", "kMyBlackCColor")
                     .attr("playbackPosBitmap", "playbackPosBitmap"))
            .add(view("VellOnOffButton")
                     .at(0, graphHeight + 4)
                     .size(32, 20)
                     .attr("uidesc-label", "BtnPathOpen")
                     .attr("control-tag", "UI::ModSources::kUIParamPathLFOIsOpen")
                     .attr("bitmap", "button_lfo_path_open"));
        break;
    case 2:
        // The text is compared through std::string, since == on the pointers would compare
        // addresses. With another prefix the page stays an empty transparent view.
        if (std::string(prefix) == "LFO")
            page.add(view("ChaosGraph").at(0, 0).size(width, graphHeight));
        break;
    case 3:
        // As with the attractors, the graph and its zoom menu belong to the small page alone; the
        // large editor shows its empty template for this type.
        if (std::string(prefix) == "LFO")
            page.add(view("SNHGraph").at(0, 0).size(width, graphHeight))
                .add(view("VellAdvancedOptionMenu")
                         .at(0, graphHeight + 4)
                         .size(60, 20)
                         .attr("control-tag", "UI::ModSources::kUIParamSNHZoom"));
        break;
    // A number outside 0 to 3 gives an empty page of the requested size and no error.
    default:
        break;
    }
    return page;
}

// The order has to match the cases in lfoTypeView, since the same index picks the views there and
// the template's name here.
constexpr const char* kLFOTypeNames[] = {"Normal", "Path", "Chaos", "SNH"};

// Makes the comma-separated list for a switch container, where an entry's position is the value of
// the type control that shows it. With "LFO" it is
// "LFO_Normal,LFO_Path,LFO_Chaos,LFO_Chaos,LFO_SNH". For the editor, the last three entries are
// all "LFOEditor_Empty". Five entries are needed although there are four views, or the last type
// would have none.
std::string lfoTypeTemplates(const char* prefix, bool editor)
{
    std::string names;
    // The two attractors share one view.
    const int templates[] = {0, 1, 2, 2, 3};
    for (const int t : templates) {
        // The comma goes before each name except the first, so the list has no empty entry at
        // either end.
        if (!names.empty())
            names += ',';
        // && binds more tightly than the conditional, so the empty template is chosen only when
        // both hold: it is the editor's list, and the type is neither the curve nor the path.
        names +=
            editor && t > 1 ? std::string(prefix) + "_Empty" : std::string(prefix) + "_" + kLFOTypeNames[t];
    }
    return names;
}

// The LFO page of the modulation area: the type's view above the rate, phase, mode, grid, tool
// and shape controls, with the covers of the mode controls that the type or mode takes away.
UIViewNode lfoTemplate()
{
    // The container's size has to match the one addLFOTemplates gives to the type views. Those
    // views and this page each name LFOController, so the tags inside them are resolved the same
    // way. The two blackouts come last to lie over what they cover: the first reaches from 220 to
    // 310 over the mode menu, the second covers the beat sync switch right beside it.
    return view("CViewContainer")
        .size(kLFOPageWidth, kLFOPageHeight)
        .attr("background-color", "EditorBackground")
        .sub("LFOController")
        .add(view("VellUIViewSwitchContainer")
                 .at(10, 10)
                 .size(kLFOPageWidth - 20, 200)
                 .attr("template-names", lfoTypeTemplates("LFO", false))
                 .attr("template-switch-control", "UI::ModSources::kUIParamSelectedLFOType")
                 .attr("animation-time", 0.))
        .add(smallCaption(8, 212, 44, "RATE"))
        .add(smallCaption(118, 212, 44, "PHASE"))
        .add(smallCaption(168, 212, 44, "SMOOTH"))
        .add(smallCaption(220, 216, 80, "MODE"))
        .add(smallCaption(310, 212, 32, "BPM"))
        .add(smallCaption(350, 216, 100, "TYPE"))
        .add(lfoKnob(8, 218, "LFO::kParamRate"))
        .add(lfoValue(54, 230, "LFO::kParamRate"))
        .add(lfoKnob(118, 218, "LFO::kParamPhase"))
        .add(lfoKnob(168, 218, "LFO::kParamSmooth"))
        .add(lfoParamMenu(220, 230, 80, "LFO::kParamMode"))
        .add(view("VellOnOffButton")
                 .at(310, 224)
                 .size(32, 32)
                 .attr("control-tag", "LFO::kParamBeatSync")
                 .attr("bitmap", "control_switch"))
        .add(lfoParamMenu(350, 230, 100, "LFO::kParamType"))
        .add(smallCaption(10, 262, 60, "GRID X"))
        .add(smallCaption(74, 262, 60, "GRID Y"))
        .add(lfoValue(10, 274, "LFO::kParamGridX"))
        .add(lfoValue(74, 274, "LFO::kParamGridY"))
        .add(lfoShapeMenu(150, 274, 220))
        .add(view("VellOnOffButton")
                 .at(380, 272)
                 .size(24, 24)
                 .attr("control-tag", "UI::ModSources::kUIParamLFOEditorOpen")
                 .attr("bitmap", "button_redo"))
        .add(view("Blackout")
                 .at(220, 224)
                 .size(90, 32)
                 .attr("uidesc-label", "Env Mode Blackout")
                 .attr("bitmap", "control_cover_mode"))
        .add(view("Blackout")
                 .at(310, 224)
                 .size(32, 32)
                 .attr("uidesc-label", "AnchorBlackout")
                 .attr("bitmap", "control_cover_switch"));
}

// The large floating LFO editor: the title that drags the panel, the close button and a second
// LFO page with a bigger display.
UIViewNode lfoEditorTemplate()
{
    // Two controllers are nested: the outer one has the title and the close button, the inner one
    // the LFO's own controls. The display area is 928 by 398, the size used for the editor's type
    // templates, and the row of menus starts at 400 below it. The container is driven by the same
    // type tag as the small page's. The close button is added after the title it overlaps, so that
    // it gets the clicks there.
    return view("CViewContainer")
        .size(kLFOEditorWidth, kLFOEditorHeight)
        .attr("transparent", true)
        .sub("LFOEditorController")
        .add(view("CViewContainer")
                 .at(25, 25)
                 .size(kLFOEditorWidth - 50, kLFOEditorHeight - 50)
                 .attr("background-color", "HeaderBackground"))
        .add(view("VellTextLabel").at(26, 25).size(926, 26).attr("uidesc-label", "TitleLabel"))
        .add(view("CHoverKickButton")
                 .at(930, 28)
                 .size(kCloseButtonSize, kCloseButtonSize)
                 .attr("control-tag", "UI::ModSources::kUIParamLFOEditorClose")
                 .attr("bitmap", "control_hover_close"))
        .add(view("CViewContainer")
                 .at(26, 52)
                 .size(928, 421)
                 .attr("transparent", true)
                 .sub("LFOController")
                 .add(view("VellUIViewSwitchContainer")
                          .at(0, 0)
                          .size(928, 398)
                          .attr("template-names", lfoTypeTemplates("LFOEditor", true))
                          .attr("template-switch-control", "UI::ModSources::kUIParamSelectedLFOType")
                          .attr("animation-time", 0.))
                 .add(lfoShapeMenu(0, 400, 260))
                 .add(lfoParamMenu(280, 400, 100, "LFO::kParamDirection"))
                 .add(lfoValue(400, 400, "LFO::kParamGridY"))
                 .add(lfoValue(470, 400, "LFO::kParamGridX")));
}

// Registers the LFO's tags and then its templates. The names made here have to be those that
// lfoTypeTemplates puts in its lists, as a switch container knows its pages by name only.
void addLFOTemplates(UIDescriptionBuilder& builder)
{
    for (const auto& named : kLFOTags)
        builder.tag(named.name, named.tag);
    // Makes "LFO_Normal", "LFO_Path", "LFO_Chaos" and "LFO_SNH" at the size of the page's
    // container, which is 20 narrower than the page.
    for (int type = 0; type < 4; ++type)
        builder.tpl(std::string("LFO_") + kLFOTypeNames[type],
                    lfoTypeView("LFO", type, kLFOPageWidth - 20, 200));
    // Only the curve and the path have a large version.
    builder.tpl("LFOEditor_Normal", lfoTypeView("LFOEditor", 0, 928, 398));
    builder.tpl("LFOEditor_Path", lfoTypeView("LFOEditor", 1, 928, 398));
    // One empty view stands in for the three remaining positions of the editor's list, so
    // switching to an attractor or to sample and hold clears the large display.
    builder.tpl("LFOEditor_Empty", view("CViewContainer").size(928, 398).attr("transparent", true));
    builder.tpl("LFO", lfoTemplate());
    builder.tpl("LFOEditor", lfoEditorTemplate());
}

// The colours of the filter displays' curves and spectra: the spectrum's two channels (A, B),
// the gain curve (B, its gradient G1B to G2B) and the phase curve (C, its gradient GC to G2C).
constexpr NamedColor kFilterDisplayColors[] = {
    {"WVF_WavePlotColorA", {63, 167, 214, 255}},  {"WVF_WavePlotColorB", {255, 176, 46, 255}},
    {"WVF_WavePlotColorC", {120, 220, 140, 255}}, {"WVF_WavePlotColorG1B", {255, 176, 46, 90}},
    {"WVF_WavePlotColorG2B", {255, 176, 46, 0}},  {"WVF_WavePlotColorGC", {120, 220, 140, 90}},
    {"WVF_WavePlotColorG2C", {120, 220, 140, 0}},
};

// The pole-zero editor's tags: close, set A-D, gain and preset menu.
constexpr NamedTag kPZEditorTags[] = {
    {"UI::PZEditor::kUIParamClose", 455000000},
    {"UI::PZEditor::kUIParamABCD", 455000001},
    {"UI::PZEditor::kUIParamGain", 455000002},
    {"UI::PZEditor::kUIParamPresetMenu", 455000003},
};

// The pole-zero editor's set buttons A to D.
constexpr const char* kPZSetArt[] = {"button_pz_set_a", "button_pz_set_b", "button_pz_set_c",
                                     "button_pz_set_d"};

// The floating pole-zero editor inside its 25-pixel border: the title that drags the panel, the
// close button, the graph, the A-D selector, the set's gain and the preset menu.
UIViewNode pzEditorTemplate()
{
    // Most positions are derived from the panel's size, so it can be resized through the
    // constants: the body is inset by 25 on each side, the title by 26, and the close button keeps
    // its distance from the right edge. The graph's place and the control row at 360 to 366 are
    // fixed, so the graph's height has to leave that row free.
    auto panel = view("CViewContainer")
                     .size(kPZEditorWidth, kPZEditorHeight)
                     .attr("transparent", true)
                     .sub("PZEditorController")
                     .add(view("CViewContainer")
                              .at(25, 25)
                              .size(kPZEditorWidth - 50, kPZEditorHeight - 50)
                              .attr("background-color", "HeaderBackground"))
                     .add(view("VellTextLabel")
                              .at(26, 25)
                              .size(kPZEditorWidth - 52, 26)
                              .attr("uidesc-label", "TitleLabel"))
                     .add(view("CHoverKickButton")
                              .at(kPZEditorWidth - 50, 28)
                              .size(20, 20)
                              .attr("control-tag", "UI::PZEditor::kUIParamClose")
                              .attr("bitmap", "button_hover_close_small"))
                     .add(view("PZEditorGraph").at(35, 55).size(kPZGraphWidth, kPZGraphHeight));
    // The four buttons share one tag and differ in "clickValue", so pressing one sets the
    // parameter to 0, 1, 2 or 3 for set A to D. They start at 35, 65, 95 and 125, and the art is
    // picked with the same index.
    for (int set = 0; set < 4; ++set)
        panel.add(view("VellRadioButton")
                      .at(35 + 30 * set, 366)
                      .size(26, 20)
                      .attr("control-tag", "UI::PZEditor::kUIParamABCD")
                      .attr("clickValue", static_cast<double>(set))
                      .attr("bitmap", kPZSetArt[set]));
    return panel.add(knob(170, 360, "UI::PZEditor::kUIParamGain"))
        .add(knobCaptionBelow(170, 360, "GAIN"))
        .add(view("VellAdvancedOptionMenu")
                 .at(220, 366)
                 .size(160, 20)
                 .attr("control-tag", "UI::PZEditor::kUIParamPresetMenu"));
}

// Adds the filter display colours as well as the editor's own tags, so this has to run even for
// filter displays outside the pole-zero editor.
void addPZEditorTemplates(UIDescriptionBuilder& builder)
{
    for (const auto& named : kPZEditorTags)
        builder.tag(named.name, named.tag);
    for (const auto& named : kFilterDisplayColors)
        builder.color(named.name, named.color);
    builder.tpl("PZEditorOverlay", pzEditorTemplate());
}

}  // namespace

// Builds everything anew on each call with a builder of its own, so calls don't affect each other.
// All the add functions write into this one builder and so share its names, which is why prefixes
// such as "LFO_" and "LFOEditor_" are used for related templates.
std::string writeNorvaDescription()
{
    UIDescriptionBuilder builder;
    // The shared resources and the page tables go in before the templates that use them.
    addResources(builder);
    addPageResources(builder);
    builder.tpl("Empty", fullFrame("CViewContainer").attr("background-color", "~ BlackCColor"));
    builder.tpl("Dialog", dialogTemplate());
    addMainPageTemplates(builder);
    builder.tpl("Header", headerTemplate());
    builder.tpl("VoicePanel", voicePanelTemplate());
    // Supplies the tags for both the source tabs and the macro knobs that follow.
    addModSourceTags(builder);
    builder.tpl("ModSourceTabs", modSourcesTemplate());
    builder.tpl("Macros", macrosTemplate());
    // This and the calls after it hand the same builder to functions that add their own tags,
    // colours and templates. A new page needs its call somewhere before the description is
    // written.
    addEnvelopeRoutingAndMissingFilesTemplates(builder);
    builder.tpl("Splash", splashTemplate());
    builder.tpl("GlobalPage", globalPageTemplate());
    builder.tpl("ModSlot", modSlotTemplate());
    builder.tpl("ModMatrix", modMatrixTemplate());
    builder.tpl("CurveEditor", curveEditorTemplate());
    addLFOTemplates(builder);
    addPZEditorTemplates(builder);
    addSampleAndNoiseOscTemplates(builder);
    addWavetableTemplates(builder);
    addWTEditorTemplates(builder);
    addPresetBrowserTemplates(builder);
    addFXTemplates(builder);
    addSpectralOscTemplates(builder);
    addClipStripTemplates(builder);
    addClipPlayerPageTemplates(builder);
    addArpPageTemplates(builder);
    addPianoRollTemplates(builder);
    addFXGraphTemplates(builder);
    addFilterPageTemplates(builder);
    addGranularOscTemplates(builder);
    addMultiSampleOscTemplates(builder);
    addSubOscTemplates(builder);
    addOscPageTemplates(builder);
    addKeyboardTemplates(builder);
    builder.tpl("PresetPackAuthoringDialog", presetPackAuthoringTemplate());
    // Nothing can be added after this point: the builder ends with the function and only the
    // written text leaves it.
    return builder.write();
}

// Collects the names that are looked up from code, where a search of the templates' attributes
// wouldn't find them in use. Tags aren't included, nor are colours such as "EditorBackground" that
// the templates name in their attributes. A colour table added for a view's own lookups has to be
// added here too.
std::vector<std::string> norvaNamesUsedByCode()
{
    std::vector<std::string> names;
    // All skin art is listed, including pieces that a template also names.
    for (const auto& piece : skinArtPieces())
        names.emplace_back(piece.name);
    for (const auto& named : kVoiceDisplayColors)
        names.emplace_back(named.name);
    names.emplace_back(kModTabTextColour);
    names.emplace_back(kModTabFont);
    // The function returns a temporary list, which the loop keeps alive until it ends. Its strings
    // can therefore be moved out instead of copied; the loops over the other functions' results
    // below do the same.
    for (auto& name : pageTemplateNamesUsedByCode())
        names.push_back(std::move(name));
    for (const auto& named : kMiniCurveColors)
        names.emplace_back(named.name);
    for (const auto& named : kLFODisplayColors)
        names.emplace_back(named.name);
    for (const auto& named : kVectorKnobColors)
        names.emplace_back(named.name);
    for (const auto& named : kValueMeterColors)
        names.emplace_back(named.name);
    // The filter colours are registered in addPZEditorTemplates and not with the tables above, but
    // they are looked up in the same way.
    for (const auto& named : kFilterDisplayColors)
        names.emplace_back(named.name);
    // From here on each template source reports its own names, so a change to its tables needs no
    // edit in this function.
    for (auto& name : sampleOscNamesUsedByCode())
        names.push_back(std::move(name));
    for (auto& name : wavetableTemplateNamesUsedByCode())
        names.push_back(std::move(name));
    for (auto& name : fxTemplateNamesUsedByCode())
        names.push_back(std::move(name));
    for (auto& name : spectralOscNamesUsedByCode())
        names.push_back(std::move(name));
    for (auto& name : fxGraphTemplateNamesUsedByCode())
        names.push_back(std::move(name));
    for (auto& name : granularOscNamesUsedByCode())
        names.push_back(std::move(name));
    for (auto& name : multiSampleOscNamesUsedByCode())
        names.push_back(std::move(name));
    for (auto& name : clipPlayerPageNamesUsedByCode())
        names.push_back(std::move(name));
    for (auto& name : pianoRollNamesUsedByCode())
        names.push_back(std::move(name));
    for (auto& name : presetBrowserNamesUsedByCode())
        names.push_back(std::move(name));
    for (auto& name : wtEditorNamesUsedByCode())
        names.push_back(std::move(name));
    // The list is neither sorted nor cleared of duplicates, so a name reported by two sources
    // appears twice.
    return names;
}
