#include "resources/uidesc/MainPageTemplates.h"

#include "resources/uidesc/FilterPageTemplates.h"
#include "resources/uidesc/NorvaDescription.h"
#include "resources/uidesc/TemplateParts.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

using namespace vgui;

namespace {

// The editor's areas: the header over the main area, the synth page's upper page, lower page and
// keyboard strip, and the box of the voicing and MIDI-out panels over the lower page's right.
constexpr double kMainAreaTop = kHeaderHeight;
constexpr double kMainAreaHeight = kEditorHeight - kHeaderHeight;
constexpr double kUpperPageHeight = 320.;
constexpr double kKeyboardStripHeight = 84.;
constexpr double kLowerPageHeight = kMainAreaHeight - kUpperPageHeight - kKeyboardStripHeight;
constexpr double kVoicingBoxWidth = 240.;
constexpr double kVoicingBoxHeight = 112.;
// The arpeggiator page's MIDI-out box ends above the voicing box.
constexpr double kArpMiniMidiOutTop = 60.;
constexpr double kScalarCurvePanelLeft = 950.;
constexpr double kScalarCurvePanelTop = 38.;
constexpr double kPreferenceRowHeight = 34.;
// The upper page selector starts right of the main menu; its last cell lies under the tab buttons.
constexpr double kPageSelectorLeft = 584.;

constexpr CColor kMainPageCaption{130, 134, 144, 255};
constexpr CColor kMainPageBoxBackground{26, 28, 33, 255};
constexpr CColor kMidiOutBackground{14, 15, 18, 255};
constexpr CColor kMidiOutNote{143, 184, 232, 255};
constexpr CColor kMidiOutNoteActive{255, 176, 46, 255};
constexpr CColor kMidiOutArpNote{165, 95, 244, 255};
constexpr CColor kActivityMeterColour{120, 220, 140, 255};

constexpr template_parts::NamedTag kMainPageTags[] = {
    {"UI::NorvaGUI::kUIParamIsFXVersion", 459000006},
    {"UI::NorvaGUI::kUIParamShowMidiOut", 459000009},
    {"UI::NorvaGUI::kUIParamShowAbout", 459000012},
    {"UI::MainUI::kUIParamShowPresetBrowser", 438000008},
    {"UI::MainUI::kUIParamMainArea", 438000033},
    {"UI::MainUI::kUIParamExpandedTopPanel", 438000034},
    {"UI::SynthUI::kUIParamSynthUIUpperPage", 462000000},
    {"UI::SynthUI::kUIParamSynthUILowerPage", 462000001},
    {"UI::ModSources::kUIParamSelectedScalarCurve", 445000002},
    {"UI::ModSources::kUIParamSelectedModSource", 445000003},
    {"UI::ModSources::kUIParamVoiceCountDisplay", 445000041},
    {"UI::GlobalPage::kUIParamLockPoly", 430000017},
    {"UI::ClipPlayer::kUIParamShowClipPlayer", 408000003},
    {"UI::Arp::kUIParamShowArp", 400000001},
    {"Global::kParamMasterVolume", 0},
    {"Global::kParamMonoToggle", 10},
    {"Global::kParamLegato", 11},
    {"Global::kParamPolyCount", 21},
    {"Global::kParamNoteLatch", 24},
    {"Global::kParamMidiOut", 25},
};

// The level meters' pairs in the order of their editor parameters (438,000,009 on).
constexpr const char* kMeterPairNames[] = {"",       "2",       "OscA",    "OscB",   "OscC",   "Noise",
                                           "SubOsc", "Filter1", "Filter2", "FXBus1", "FXBus2", "Direct"};
constexpr int32_t kFirstMeterParam = 438000009;
constexpr int kNumMeterPairs = 12;

std::string meterTagName(int pair, bool right)
{
    return std::string("UI::MainUI::kUIParamsVU") + (right ? "Right" : "Left") + kMeterPairNames[pair];
}

// The preferences the list shows, by their index among the boolean preferences, with their names
// (the platform-specific ones are left out).
struct PreferenceRow
{
    int32_t index;
    const char* label;
};
constexpr PreferenceRow kPreferenceRows[] = {
    {1, "Show Help Tips"},
    {2, "Show Value Tips"},
    {5, "DoubleClick for Text Entry"},
    {7, "Enable Mousewheel To Controls"},
    {17, "Enable Keyboard Shortcuts"},
    {15, "Display Higher Value Precision"},
    {3, "Mod Assignments AutoRange"},
    {8, "Safe Preset Changes"},
    {13, "Ask Before Preset Load"},
    {16, "Preview Preset on Load"},
    {14, "Load MIDI Map from Presets"},
    {10, "MPE Enabled By Default"},
    {11, "MPE Pitch Bend (also) maps to Expr X"},
    {12, "Expr Y acts BiDirectional"},
    {0, "Default Overview Type Is 3D"},
    {9, "Do Not Normalize Single Cycles on Import"},
    {6, "ModWheel Override In WT Editor"},
    {4, "Clear FX On Stop"},
    {19, "Enable Clip/Arp Host Pitch Names"},
    {18, "Automatically Check for Updates"},
    {23, "Enable CPU Graph"},
    {24, "Use Ultra on Render"},
};
constexpr int32_t kFirstBoolPreference = 471000000;

std::string preferenceTagName(int32_t index)
{
    return "Prefs::kBool" + std::to_string(index);
}

UIViewNode mainPageCaption(double x, double y, double width, const char* text)
{
    return view("CTextLabel")
        .at(x, y)
        .size(width, 14)
        .attr("title", text)
        .attr("font-color", "MainPageCaption")
        .attr("back-color", "~ TransparentCColor")
        .attr("frame-color", "~ TransparentCColor");
}

UIViewNode mainPageFullFrame(const char* className)
{
    return view(className).at(0, 0).size(kEditorWidth, kEditorHeight);
}

// A switch container over a parameter: one template per integer plain value.
UIViewNode mainPageSwitch(double x, double y, double width, double height, const std::string& names,
                          const char* tag)
{
    return view("VellUIViewSwitchContainer")
        .at(x, y)
        .size(width, height)
        .attr("template-names", names)
        .attr("template-switch-control", tag)
        .attr("animation-time", 0.);
}

// Another template at a place.
UIViewNode mainPageTemplateAt(const char* name, double x, double y, double width, double height)
{
    return template_parts::templateAt(name, x, y, width, height);
}

UIViewNode mainPageMeter(double x, double y, double width, double height, int pair, bool right)
{
    return view("VellVuMeter")
        .at(x, y)
        .size(width, height)
        .attr("control-tag", meterTagName(pair, right))
        .attr("vertical", true)
        .attr("bitmap", "control_vu_on")
        .attr("offBitmap", "control_vu_off");
}

// A tab button with its MIDI activity meter, served by the tab's page.
UIViewNode mainPageProcessorTab(double x, double y, const char* page, const char* tag, const char* bitmap)
{
    return view("CViewContainer")
        .at(x, y)
        .size(56, 24)
        .attr("transparent", true)
        .sub(page)
        .add(view("VellOnOffButton").at(0, 0).size(44, 24).attr("control-tag", tag).attr("bitmap", bitmap))
        .add(view("MidiActivityMeter").at(47, 2).size(6, 20).attr("color", "MidiActivityColour"));
}

UIViewNode upperPageSelector(double x, double y)
{
    // Seven cells for the seven values of the upper page parameter; the last ("none") lies under
    // the tab buttons.
    return view("GridSwitch")
        .at(x, y)
        .size(364, 24)
        .attr("control-tag", "UI::SynthUI::kUIParamSynthUIUpperPage")
        .attr("grid-size", "7, 1")
        .attr("bitmap", "page_selector_tabs")
        .attr("tooltip", "Alt+1 to Alt+6 switch the pages");
}

void addProcessorTabs(UIViewNode& bar, double x, double y)
{
    bar.add(mainPageProcessorTab(x, y, "ClipPlayerTabController", "UI::ClipPlayer::kUIParamShowClipPlayer",
                                 "button_tab_clip"))
        .add(mainPageProcessorTab(x + 60, y, "ArpTabController", "UI::Arp::kUIParamShowArp",
                                  "button_tab_arp"));
}

// The compact bar of the wavetable editor, clip player and arpeggiator pages: the main menu, the
// page selector that leads back to the synth page, the processor tabs and undo and redo.
UIViewNode miniNavBarTemplate()
{
    auto bar = view("CViewContainer")
                   .size(kEditorWidth, kHeaderHeight)
                   .attr("background-color", "HeaderBackground")
                   .sub("GlobalController")
                   .add(view("VellAdvancedOptionMenu")
                            .at(521, 0)
                            .size(41, 33)
                            .attr("sub-controller", "MainMenuController")
                            .attr("uidesc-label", "BtnMainMenu")
                            .attr("control-tag", "UI::MainUI::kUIParamPresetOptionsMenu")
                            .attr("bitmap", "button_main_menu"))
                   .add(upperPageSelector(kPageSelectorLeft, 8));
    addProcessorTabs(bar, 896, 8);
    return bar.add(view("CViewContainer")
                       .at(1040, 8)
                       .size(54, 24)
                       .attr("transparent", true)
                       .sub("UndoController")
                       .add(view("VellKickButton")
                                .at(0, 0)
                                .size(24, 24)
                                .attr("control-tag", "UI::WTEditor::kUIParamUndo")
                                .attr("bitmap", "button_undo"))
                       .add(view("VellKickButton")
                                .at(30, 0)
                                .size(24, 24)
                                .attr("control-tag", "UI::WTEditor::kUIParamRedo")
                                .attr("bitmap", "button_redo")));
}

// An editor page other than the synth page: the compact bar over the page's own template.
UIViewNode editorPageWrapper(const char* content, double height)
{
    return mainPageFullFrame("CViewContainer")
        .attr("background-color", "EditorBackground")
        .sub("GlobalController")
        .add(mainPageTemplateAt("MiniNavBar", 0, 0, kEditorWidth, kHeaderHeight))
        .add(mainPageTemplateAt(content, 0, kMainAreaTop, kEditorWidth, height));
}

// Every editor page under the page switch; the about page replaces all of them.
UIViewNode editorPagesTemplate()
{
    return mainPageFullFrame("CViewContainer")
        .attr("transparent", true)
        .sub("GlobalController")
        .add(mainPageSwitch(0, 0, kEditorWidth, kEditorHeight,
                            "MainUI,EditorPage_WTEditor,EditorPage_ClipPlayer,EditorPage_Arp",
                            "UI::NorvaGUI::kUIParamPage"));
}

// The editor's skeleton: the about page or the editor pages, the resize corner, and on top the
// cover the page shows while the processor stands still.
UIViewNode norvaGUITemplate()
{
    return mainPageFullFrame("CViewContainer")
        .attr("background-color", "EditorBackground")
        .sub("GlobalController")
        .attr("uidesc-label", "NorvaGUI")
        .add(mainPageSwitch(0, 0, kEditorWidth, kEditorHeight, "NorvaGUIPages,Splash",
                            "UI::NorvaGUI::kUIParamShowAbout")
                 .attr("uidesc-label", "NorvaGUI_Splash"))
        .add(view("ResizeControl")
                 .at(kEditorWidth - kResizeCornerSize, kEditorHeight - kResizeCornerSize)
                 .size(kResizeCornerSize, kResizeCornerSize)
                 .attr("control-tag", "UI::NorvaGUI::kUIParamDragResizeTag")
                 .attr("bitmap", "control_resize_corner"))
        .add(mainPageFullFrame("Blackout")
                 .attr("uidesc-label", "ProcessTimeoutBlackout")
                 .attr("control-tag", "UI::MainUI::kUIParamProcessTimeout")
                 .attr("title", "The host is not processing audio")
                 .attr("font", "Barlow-Condensed-13")
                 .attr("font-color", "kBasicFontCColor")
                 .attr("shade-color", "ProcessTimeoutShade")
                 .attr("back-color", "HeaderBackground"));
}

// The header's controls of the synth page: the upper page selector, the processor tabs, the master
// meters and the preset browser button.
void addMainHeaderControls(UIViewNode& header)
{
    header.add(upperPageSelector(kPageSelectorLeft, 8));
    addProcessorTabs(header, 896, 8);
    header
        .add(mainPageSwitch(1012, 4, 26, 32, "MasterGainVU,MasterGainVUFX",
                            "UI::NorvaGUI::kUIParamIsFXVersion"))
        .add(view("VellOnOffButton")
                 .at(1146, 8)
                 .size(44, 24)
                 .attr("control-tag", "UI::MainUI::kUIParamShowPresetBrowser")
                 .attr("bitmap", "button_browser")
                 .attr("tooltip", "Preset browser (Alt+0)"));
}

// The synth page's frame: the header over the four main areas, and the expand button of the FX
// and matrix pages.
UIViewNode mainUITemplate()
{
    auto page = mainPageFullFrame("CViewContainer")
                    .attr("transparent", true)
                    .sub("GlobalController")
                    .add(mainPageTemplateAt("Header", 0, 0, kEditorWidth, kHeaderHeight))
                    .add(mainPageSwitch(0, kMainAreaTop, kEditorWidth, kMainAreaHeight,
                                        "SynthUI,FXPageExpanded,MatrixPageExpanded,PresetBrowser",
                                        "UI::MainUI::kUIParamMainArea"))
                    .add(view("VellOnOffButton")
                             .at(kEditorWidth - 30, kMainAreaTop + 4)
                             .size(24, 20)
                             .attr("control-tag", "UI::MainUI::kUIParamExpandedTopPanel")
                             .attr("bitmap", "button_expand")
                             .attr("tooltip", "Expand the page (Alt+F)"));
    addMainHeaderControls(page);
    return page;
}

// The synth page: the upper page, the lower page, the keyboard strip, and the voicing box over
// the lower page's right.
UIViewNode synthUITemplate()
{
    return view("CViewContainer")
        .size(kEditorWidth, kMainAreaHeight)
        .attr("background-color", "EditorBackground")
        .sub("GlobalController")
        .add(mainPageTemplateAt("SynthUIUpperPage", 0, 0, kEditorWidth, kUpperPageHeight))
        .add(mainPageSwitch(0, kUpperPageHeight, kEditorWidth, kLowerPageHeight, "ModSources,ArpMini",
                            "UI::SynthUI::kUIParamSynthUILowerPage"))
        .add(mainPageTemplateAt("VoicingMidiOutSwitch", kEditorWidth - kVoicingBoxWidth,
                                kUpperPageHeight + kLowerPageHeight - kVoicingBoxHeight, kVoicingBoxWidth,
                                kVoicingBoxHeight))
        .add(mainPageTemplateAt("Keyboard", 0, kMainAreaHeight - kKeyboardStripHeight, kEditorWidth,
                                kKeyboardStripHeight));
}

UIViewNode upperPageTemplate()
{
    return view("CViewContainer")
        .size(kEditorWidth, kUpperPageHeight)
        .attr("transparent", true)
        .sub("GlobalController")
        .add(mainPageSwitch(
            0, 0, kEditorWidth, kUpperPageHeight,
            "OscPage,RoutingMatrix,FXPage,MatrixPage,GlobalPage,FilterPage,SynthUIUpperPageNone",
            "UI::SynthUI::kUIParamSynthUIUpperPage"));
}

// An upper page's plain background.
UIViewNode upperPageBackground(const char* label)
{
    return view("CViewContainer")
        .size(kEditorWidth, kUpperPageHeight)
        .attr("background-color", "EditorBackground")
        .attr("uidesc-label", label)
        .sub("GlobalController");
}

// The routing page: the seven routing slots with the level meters of their oscillator or filter,
// and the meters of the two buses and the direct output.
UIViewNode routingMatrixTemplate()
{
    auto page = upperPageBackground("RoutingMatrix");
    for (int slot = 0; slot < 7; ++slot) {
        const double left = 10 + 165 * slot;
        page.add(mainPageTemplateAt(("RoutingSlot" + std::to_string(slot)).c_str(), left, 20, 150, 60))
            .add(mainPageMeter(left + 60, 100, 8, 100, 2 + slot, false))
            .add(mainPageMeter(left + 72, 100, 8, 100, 2 + slot, true));
    }
    const char* busCaptions[] = {"BUS 1", "BUS 2", "DIRECT"};
    for (int bus = 0; bus < 3; ++bus) {
        const double left = 10 + 120 * bus;
        page.add(mainPageCaption(left, 214, 60, busCaptions[bus]))
            .add(mainPageMeter(left, 230, 8, 80, 9 + bus, false))
            .add(mainPageMeter(left + 12, 230, 8, 80, 9 + bus, true));
    }
    return page;
}

// The voice filter page: the panel of the two filters, the one the selector picks shown with its
// response display.
UIViewNode filterUpperPageTemplate()
{
    return upperPageBackground("FilterPage")
        .add(mainPageCaption(20, 14, 120, "VOICE FILTERS"))
        .add(mainPageTemplateAt("Filter", 20, 36, kFilterPageWidth, kFilterPageHeight));
}

// The matrix page shows the first rows of the matrix; expanded, the whole list.
UIViewNode matrixPageTemplate(double height)
{
    return view("CViewContainer")
        .size(kEditorWidth, height)
        .attr("background-color", "EditorBackground")
        .sub("GlobalController")
        .add(mainPageTemplateAt("ModMatrix", 0, 0, kModSlotWidth, std::min(height, kModMatrixHeight)));
}

// The modulation-source page: the source tabs over the macro knobs, the selected envelope or LFO,
// and the scalar curve panel.
UIViewNode modSourcesLowerPage()
{
    // The LFO sources (6 to 15) show the LFO page, every other source the envelope page.
    std::string sourcePages;
    for (int source = 0; source < 60; ++source)
        sourcePages +=
            std::string(source ? "," : "") + (source >= 6 && source <= 15 ? "LFO" : "EnvelopePanel");
    return view("CViewContainer")
        .size(kEditorWidth, kLowerPageHeight)
        .attr("background-color", "EditorBackground")
        .sub("GlobalController")
        .add(mainPageTemplateAt("ModSourceTabs", 0, 0, 400, 140))
        .add(mainPageTemplateAt("Macros", 0, 146, 400, 52))
        .add(mainPageSwitch(404, 0, 540, kLowerPageHeight, sourcePages,
                            "UI::ModSources::kUIParamSelectedModSource"))
        .add(mainPageTemplateAt("ScalarCurve", kScalarCurvePanelLeft, kScalarCurvePanelTop, 152, 136));
}

// The velocity or note curve (the selected one) in its panel.
UIViewNode scalarCurveTemplate()
{
    return view("CViewContainer")
        .size(152, 136)
        .attr("background-color", "MainPageBoxBackground")
        .sub("ScalarCurveController")
        .add(view("ScalarCurveDisplay")
                 .at(2, 0)
                 .size(148, 136)
                 .attr("control-tag", "UI::ModSources::kUIParamSelectedScalarCurve"));
}

// The lower page of the arpeggiator: its pattern slots over its panel, and the MIDI-out box with
// the notes the arpeggiator plays, above the voicing box.
UIViewNode arpMiniTemplate()
{
    return view("CViewContainer")
        .size(kEditorWidth, kLowerPageHeight)
        .attr("background-color", "EditorBackground")
        .sub("GlobalController")
        .add(mainPageTemplateAt("ArpSlotStrip", 0, 4, 672, 64))
        .add(mainPageTemplateAt("ArpPanel", 0, 72, 560, 150))
        .add(mainPageTemplateAt("MidiOut", kEditorWidth - kVoicingBoxWidth, kArpMiniMidiOutTop,
                                kVoicingBoxWidth, kVoicingBoxHeight));
}

// The voicing panel: poly count with its lock and the cover mono puts over it, mono, legato, note
// latch (effect variant), the voice count text and the load graph.
UIViewNode voicingTemplate()
{
    return view("CViewContainer")
        .size(kVoicingBoxWidth, kVoicingBoxHeight)
        .attr("background-color", "MainPageBoxBackground")
        .sub("GlobalController")
        .add(mainPageCaption(10, 4, 50, "POLY"))
        .add(view("BitmapTextParamDisp")
                 .at(10, 20)
                 .size(50, 20)
                 .attr("control-tag", "Global::kParamPolyCount")
                 .attr("font-color", "~ WhiteCColor")
                 .attr("back-color", "~ BlackCColor"))
        .add(view("Blackout")
                 .at(10, 20)
                 .size(50, 20)
                 .attr("uidesc-label", "PolyBlackout")
                 .attr("bitmap", "control_cover_value"))
        .add(mainPageCaption(58, 4, 40, "LOCK"))
        .add(toggle(62, 14, "UI::GlobalPage::kUIParamLockPoly"))
        .add(mainPageCaption(102, 4, 40, "MONO"))
        .add(toggle(106, 14, "Global::kParamMonoToggle"))
        .add(mainPageCaption(145, 4, 50, "LEGATO"))
        .add(toggle(154, 14, "Global::kParamLegato"))
        .add(mainPageCaption(200, 4, 40, "LATCH").attr("uidesc-label", "NoteLatch"))
        .add(toggle(204, 14, "Global::kParamNoteLatch").attr("uidesc-label", "NoteLatch"))
        .add(mainPageCaption(10, 52, 80, "VOICES"))
        .add(view("BitmapTextParamDisp")
                 .at(10, 68)
                 .size(120, 20)
                 .attr("control-tag", "UI::ModSources::kUIParamVoiceCountDisplay")
                 .attr("font-color", "~ WhiteCColor")
                 .attr("back-color", "~ BlackCColor")
                 .attr("mouse-enabled", false))
        .add(mainPageCaption(140, 52, 90, "MAIN VOL"))
        .add(view("DraggableParamDisplay")
                 .at(140, 68)
                 .size(90, 20)
                 .attr("control-tag", "Global::kParamMasterVolume"))
        .add(view("CPUGraph").at(10, 92).size(120, 16));
}

// The MIDI output panel: the notes going out and the output mode.
UIViewNode midiOutTemplate()
{
    return view("CViewContainer")
        .size(kVoicingBoxWidth, kVoicingBoxHeight)
        .attr("background-color", "MainPageBoxBackground")
        .sub("GlobalController")
        .add(mainPageCaption(10, 4, 60, "MIDI OUT"))
        .add(view("MidiOutputDisplay")
                 .at(10, 22)
                 .size(220, 60)
                 .attr("backgroundColor", "MidiOutBackground")
                 .attr("noteColor", "MidiOutNote")
                 .attr("noteActiveColor", "MidiOutNoteActive")
                 .attr("arpNoteColor", "MidiOutArpNote")
                 .attr("tooltip", "Click to change the scroll speed"))
        .add(view("VellOptionMenu")
                 .at(10, 88)
                 .size(100, 18)
                 .attr("control-tag", "Global::kParamMidiOut")
                 .attr("menu-check-style", true)
                 .attr("font-color", "~ WhiteCColor"));
}

UIViewNode voicingMidiOutSwitchTemplate()
{
    return view("CViewContainer")
        .size(kVoicingBoxWidth, kVoicingBoxHeight)
        .attr("transparent", true)
        .sub("GlobalController")
        .add(mainPageSwitch(0, 0, kVoicingBoxWidth, kVoicingBoxHeight, "Voicing,MidiOut",
                            "UI::NorvaGUI::kUIParamShowMidiOut"))
        .add(view("VellOnOffButton")
                 .at(kVoicingBoxWidth - 68, kVoicingBoxHeight - 22)
                 .size(64, 18)
                 .attr("control-tag", "UI::NorvaGUI::kUIParamShowMidiOut")
                 .attr("bitmap", "button_show_midi_out"));
}

// The master meters: the main pair; the effect variant shows its second pair beside it.
UIViewNode masterMetersTemplate(bool effectVariant)
{
    auto meters = view("CViewContainer")
                      .size(24, 32)
                      .attr("transparent", true)
                      .sub("GlobalController")
                      .add(mainPageMeter(2, 0, 8, 32, 0, false))
                      .add(mainPageMeter(12, 0, 8, 32, 0, true));
    if (effectVariant)
        meters.size(48, 32)
            .add(mainPageMeter(26, 0, 8, 32, 1, false))
            .add(mainPageMeter(36, 0, 8, 32, 1, true))
            .add(view("CViewContainer")
                     .at(46, 0)
                     .size(2, 32)
                     .attr("uidesc-label", "FXLogo")
                     .attr("background-color", "MidiActivityColour"));
    return meters;
}

// The preferences: one switch and its label per boolean preference.
UIViewNode preferencesTemplate()
{
    auto list = view("CViewContainer")
                    .size(250, kPreferenceRowHeight * static_cast<double>(std::size(kPreferenceRows)))
                    .attr("background-color", "MainPageBoxBackground");
    double y = 0;
    for (const PreferenceRow& row : kPreferenceRows) {
        list.add(toggle(4, y + 1, preferenceTagName(row.index).c_str()))
            .add(view("CTextLabel")
                     .at(38, y + 9)
                     .size(210, 16)
                     .attr("title", row.label)
                     .attr("text-alignment", "left")
                     .attr("font", "Barlow-Condensed-11")
                     .attr("font-color", "~ WhiteCColor")
                     .attr("back-color", "~ TransparentCColor")
                     .attr("frame-color", "~ TransparentCColor"));
        y += kPreferenceRowHeight;
    }
    return list;
}

}  // namespace

UIViewNode versionUpdateContainer()
{
    return view("NorvaScrollView")
        .at(243, 288)
        .size(703, 166)
        .attr("uidesc-label", "VersionUpdateContainer")
        .attr("sub-controller", "MainMenuController")
        .attr("container-size", "703, 166")
        .attr("transparent", true);
}

void addMainPageTemplates(UIDescriptionBuilder& builder)
{
    template_parts::addTags(builder, kMainPageTags);
    for (int pair = 0; pair < kNumMeterPairs; ++pair)
        for (const bool right : {false, true})
            builder.tag(meterTagName(pair, right), kFirstMeterParam + 2 * pair + (right ? 1 : 0));
    for (const PreferenceRow& row : kPreferenceRows)
        builder.tag(preferenceTagName(row.index), kFirstBoolPreference + row.index);
    builder.color("MainPageCaption", kMainPageCaption)
        .color("MainPageBoxBackground", kMainPageBoxBackground)
        .color("MidiOutBackground", kMidiOutBackground)
        .color("MidiOutNote", kMidiOutNote)
        .color("MidiOutNoteActive", kMidiOutNoteActive)
        .color("MidiOutArpNote", kMidiOutArpNote)
        .color("MidiActivityColour", kActivityMeterColour);
    builder.tpl("NorvaGUI", norvaGUITemplate());
    builder.tpl("NorvaGUIPages", editorPagesTemplate());
    builder.tpl("MainUI", mainUITemplate());
    builder.tpl("MiniNavBar", miniNavBarTemplate());
    builder.tpl("EditorPage_WTEditor", editorPageWrapper("WTEditor", 652));
    builder.tpl("EditorPage_ClipPlayer", editorPageWrapper("ClipPlayer", kMainAreaHeight));
    builder.tpl("EditorPage_Arp", editorPageWrapper("Arp", kMainAreaHeight));
    builder.tpl("SynthUI", synthUITemplate());
    builder.tpl("SynthUIUpperPage", upperPageTemplate());
    builder.tpl("SynthUIUpperPageNone",
                view("CViewContainer").size(kEditorWidth, kUpperPageHeight).attr("transparent", true));
    builder.tpl("RoutingMatrix", routingMatrixTemplate());
    builder.tpl("FilterPage", filterUpperPageTemplate());
    builder.tpl("MatrixPage", matrixPageTemplate(kUpperPageHeight));
    builder.tpl("MatrixPageExpanded", matrixPageTemplate(kMainAreaHeight));
    builder.tpl("ModSources", modSourcesLowerPage());
    builder.tpl("ScalarCurve", scalarCurveTemplate());
    builder.tpl("ArpMini", arpMiniTemplate());
    builder.tpl("Voicing", voicingTemplate());
    builder.tpl("MidiOut", midiOutTemplate());
    builder.tpl("VoicingMidiOutSwitch", voicingMidiOutSwitchTemplate());
    builder.tpl("MasterGainVU", masterMetersTemplate(false));
    builder.tpl("MasterGainVUFX", masterMetersTemplate(true));
    builder.tpl("Preferences", preferencesTemplate());
}
