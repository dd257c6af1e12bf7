#include "resources/uidesc/PianoRollTemplates.h"

#include "resources/uidesc/TemplateParts.h"

#include <cmath>
#include <iterator>
#include <string>
#include <utility>

using namespace vgui;

namespace {

constexpr double kPianoRollWidth = 1190;
// The keyboard column at the left; the grid, the ruler and the lanes right of it.
constexpr double kPianoRollKeysWidth = 40;
constexpr double kPianoRollGridWidth = kPianoRollWidth - kPianoRollKeysWidth;
// The button row, the ruler and the marker bar above the note grid.
constexpr double kPianoRollToolbarHeight = 18;
constexpr double kPianoRollTimelineTop = 18;
constexpr double kPianoRollTimelineHeight = 16;
constexpr double kPianoRollMarkerTop = 34;
constexpr double kPianoRollMarkerHeight = 14;
constexpr double kPianoRollGridTop = 48;
// The lane tab strip between the note grid and the lanes.
constexpr double kPianoRollTabStripHeight = 18;
constexpr double kPianoRollMacroStripHeight = 56;
constexpr double kPianoRollLaneTabWidth = 68;
// The keyboard panel every page shows at the editor's bottom.
constexpr double kPianoRollPageKeyboardHeight = 84;
// The clip player's piano roll lies under its macro strip; the arpeggiator's has none.
constexpr double kClipPlayerPianoRollHeight = 432;
constexpr double kArpPianoRollHeight = 402;
// The lane-height parameters' defaults: the share of the lanes when the page opens.
constexpr double kClipPlayerLaneFraction = 0.213992;
constexpr double kArpLaneFraction = 0.338762;

constexpr template_parts::NamedTag kPianoRollTags[] = {
    {"UI::ClipPlayer::kUIParamGridDivision", 408000005},
    {"UI::ClipPlayer::kUIParamPianoRollScroll", 408000006},
    {"UI::ClipPlayer::kUIParamPianoRollScrollLeft", 408000007},
    {"UI::ClipPlayer::kUIParamPianoRollScrollRight", 408000008},
    {"UI::ClipPlayer::kUIParamPianoRollZoomToFit", 408000009},
    {"UI::ClipPlayer::kUIParamPianoRollNoteFold", 408000010},
    {"UI::ClipPlayer::kUIParamPianoRollNotePreview", 408000011},
    {"UI::ClipPlayer::kUIParamPitchExpressionEdit", 408000012},
    {"UI::ClipPlayer::kUIParamShowMacros", 408000021},
    {"UI::ClipPlayer::kUIParamShowMacroAutomation", 408000028},
    {"UI::ClipPlayer::kUIParamFocusMacro", 408000029},
    {"UI::Arp::kUIParamGridDivision", 400000002},
    {"UI::Arp::kUIParamPianoRollScroll", 400000003},
    {"UI::Arp::kUIParamPianoRollScrollLeft", 400000004},
    {"UI::Arp::kUIParamPianoRollScrollRight", 400000005},
    {"UI::Arp::kUIParamPianoRollZoomToFit", 400000006},
    {"UI::Arp::kUIParamPianoRollNoteFold", 400000007},
    {"UI::Arp::kUIParamPitchExpressionEdit", 400000015},
};

// The colours the views ask for by name, and the page's own.
constexpr template_parts::NamedColour kPianoRollColours[] = {
    {"AutomationLaneBackground", {32, 34, 40, 255}},
    {"AutomationLaneHandle", {220, 224, 232, 255}},
    {"PianoRollBarBeatStepColorA", {90, 94, 104, 255}},
    {"PianoRollBarBeatStepColorB", {64, 68, 76, 255}},
    {"PianoRollBarBeatStepColorC", {48, 51, 58, 255}},
    {"PianoRollBeatOrBarShadeAlpha", {255, 255, 255, 16}},
    {"PianoRollPlayheadColor", {255, 204, 0, 255}},
    {"PianoRollShadePastRegionEndAlphaColor", {0, 0, 0, 96}},
    {"PianoRollLassoFillColor", {64, 128, 255, 64}},
    {"PianoRollLassoBorderColor", {64, 128, 255, 255}},
    {"PianoRollLassoZoomBorderColor", {255, 176, 46, 255}},
    {"PianoRollBackgroundLines", {21, 22, 26, 255}},
    {"PianoRollBackgroundRowBlackKey", {37, 39, 45, 255}},
    {"PianoRollBackgroundRowWhiteKey", {46, 49, 56, 255}},
    {"PianoRollBackgroundRowRootKey", {62, 68, 82, 255}},
    {"PianoRollBackgroundRowNotInScale", {28, 29, 34, 255}},
    {"PianoRollNoteBaseColor", {95, 176, 255, 255}},
    {"PianoRollNoteActiveColor", {255, 255, 255, 255}},
    {"PianoRollNoteSelectedFill", {255, 210, 95, 255}},
    {"PianoRollNoteSelectedBorder", {255, 255, 255, 255}},
    {"PianoRollNoteHighlightBorderColor", {200, 230, 255, 255}},
    {"PianoRollNoteInsetAdditiveAmount", {36, 36, 36, 255}},
    {"PianoRollNoteText", {16, 16, 16, 255}},
    {"PianoRollNoteGateShading", {0, 0, 0, 112}},
    {"PianoRollNoteMutedColor", {112, 112, 112, 255}},
    {"PianoRollNoteMutedFrameColor", {80, 80, 80, 255}},
    {"PianoRollNoteRecordingBorder", {255, 72, 72, 255}},
    {"PianoRollPitchExpressionColor", {120, 230, 160, 255}},
    {"PianoRollVeloStalkInNoteBackground", {0, 0, 0, 64}},
    {"PianoRollVeloStalkInNote", {255, 255, 255, 160}},
    {"PianoRollKeyboardKeyWhite", {232, 232, 232, 255}},
    {"PianoRollKeyboardKeyBlack", {32, 32, 32, 255}},
    {"PianoRollKeyboardKeyActive", {95, 176, 255, 255}},
    {"PianoRollKeyboardBetweenKeys", {144, 144, 144, 255}},
    {"PianoRollKeyboardText", {32, 32, 32, 255}},
    {"PianoRollTimelineBackground", {27, 29, 35, 255}},
    {"PianoRollTimelineText", {192, 192, 192, 255}},
    {"PianoRollTimelineMarker", {255, 176, 46, 255}},
    {"PianoRollTimelineMarkerHighlight", {255, 220, 140, 255}},
    {"PianoRollTimelineSelectionBorder", {255, 255, 255, 160}},
    {"PianoRollTimelineSelectionFill", {255, 255, 255, 40}},
    {"PianoRollScrollButtonBackground", {40, 43, 51, 255}},
    {"PianoRollScrollButtonIcon", {200, 206, 216, 255}},
    {"PianoRollButtonFrame", {90, 94, 104, 255}},
    {"PianoRollButtonFrameHighlight", {255, 176, 46, 255}},
    {"PianoRollScrollbarBackground", {24, 26, 31, 255}},
    {"PianoRollScrollbarScroller", {90, 94, 104, 255}},
};

// What differs between the two piano rolls.
struct PianoRollFlavour
{
    const char* templateName;
    const char* frameController;
    const char* noteController;
    const char* laneController;
    const char* gridClass;
    const char* keyboardClass;
    const char* tagPrefix;  // "UI::ClipPlayer::" or "UI::Arp::"
    double height;
    double laneFraction;
    bool clipPlayer;  // note preview, the macro strip and its switches
};

constexpr PianoRollFlavour kClipPlayerPianoRoll{"ClipPlayerPianoRoll",
                                                "ClipPlayerPianoRollController",
                                                "ClipPlayerNoteGridController",
                                                "ClipPlayerAutomationLaneController",
                                                "NoteGrid",
                                                "PianoRollKeyboard",
                                                "UI::ClipPlayer::",
                                                kClipPlayerPianoRollHeight,
                                                kClipPlayerLaneFraction,
                                                true};
constexpr PianoRollFlavour kArpPianoRoll{"ArpPianoRoll",
                                         "ArpPianoRollController",
                                         "ArpNoteGridController",
                                         "ArpAutomationLaneController",
                                         "ArpNoteGrid",
                                         "ArpPianoRollKeyboard",
                                         "UI::Arp::",
                                         kArpPianoRollHeight,
                                         kArpLaneFraction,
                                         false};

std::string pianoRollTag(const PianoRollFlavour& flavour, const char* enumerator)
{
    return std::string(flavour.tagPrefix) + enumerator;
}

// A two-state switch of the page's art.
UIViewNode pianoRollSwitch(double x, double y, double width, const std::string& tag, const char* bitmap)
{
    return view("VellOnOffButton").at(x, y).size(width, 16).attr("control-tag", tag).attr("bitmap", bitmap);
}

// The buttons, the grid division and the scroll bar along the top of the container.
void addPianoRollToolbar(UIViewNode& container, const PianoRollFlavour& flavour)
{
    container
        .add(view("SimpleDraggableParamDisplay")
                 .at(4, 1)
                 .size(56, 16)
                 .attr("control-tag", pianoRollTag(flavour, "kUIParamGridDivision"))
                 .attr("font-color", "PianoRollTimelineText")
                 .attr("back-color", "PianoRollScrollButtonBackground")
                 .attr("frame-color", "PianoRollButtonFrame")
                 .attr("tooltip", "Grid"))
        .add(view("NoteFoldButton")
                 .at(64, 1)
                 .size(16, 16)
                 .attr("control-tag", pianoRollTag(flavour, "kUIParamPianoRollNoteFold"))
                 .attr("bitmap", "button_note_fold")
                 .attr("tooltip", "Fold Notes"))
        .add(view("ZoomToFitButton")
                 .at(84, 1)
                 .size(16, 16)
                 .attr("control-tag", pianoRollTag(flavour, "kUIParamPianoRollZoomToFit"))
                 .attr("tooltip", "Zoom to Fit"));
    if (flavour.clipPlayer)
        container
            .add(pianoRollSwitch(104, 1, 16, pianoRollTag(flavour, "kUIParamPianoRollNotePreview"),
                                 "button_note_preview")
                     .attr("tooltip", "Preview Notes"))
            .add(pianoRollSwitch(124, 1, 16, pianoRollTag(flavour, "kUIParamShowMacros"),
                                 "button_macro_lanes_small")
                     .attr("tooltip", "Show Macros"));
    container
        .add(view("PianoRollScrollButton")
                 .at(148, 1)
                 .size(16, 16)
                 .attr("control-tag", pianoRollTag(flavour, "kUIParamPianoRollScrollLeft"))
                 .attr("scrollLeft", true))
        .add(view("PianoRollScrollbar")
                 .at(166, 3)
                 .size(kPianoRollWidth - 166 - 20, 12)
                 .attr("control-tag", pianoRollTag(flavour, "kUIParamPianoRollScroll")))
        .add(view("PianoRollScrollButton")
                 .at(kPianoRollWidth - 18, 1)
                 .size(16, 16)
                 .attr("control-tag", pianoRollTag(flavour, "kUIParamPianoRollScrollRight")));
}

// The container the page controller finds by its name: the frame's views, the note grid with its
// keyboard and the lane area. Each view of the grid and of the lanes names its own controller, as
// the lane controller lays them out together in this one container.
UIViewNode pianoRollContainer(const PianoRollFlavour& flavour, double height)
{
    const auto lanes = pianoRollLaneLayout(height, flavour.laneFraction);
    const double gridHeight = lanes.stripTop - 1 - kPianoRollGridTop;
    auto container = view("CViewContainer")
                         .size(kPianoRollWidth, height)
                         .attr("custom-view-name", "PianoRollContainer")
                         .attr("background-color", "PianoRollTimelineBackground");
    addPianoRollToolbar(container, flavour);
    container
        .add(view("PianoRollTimeline")
                 .at(kPianoRollKeysWidth, kPianoRollTimelineTop)
                 .size(kPianoRollGridWidth, kPianoRollTimelineHeight))
        .add(view("PianoRollMarkerBar")
                 .at(kPianoRollKeysWidth, kPianoRollMarkerTop)
                 .size(kPianoRollGridWidth, kPianoRollMarkerHeight));
    // The lane controller splits the container between the note grid and the lanes whenever its
    // size changes (the clip player's hidden macros give it their room), so none of these views
    // sizes itself with the container.
    container
        .add(view(flavour.keyboardClass)
                 .sub(flavour.noteController)
                 .at(0, kPianoRollGridTop)
                 .size(kPianoRollKeysWidth, gridHeight))
        .add(view(flavour.gridClass)
                 .sub(flavour.noteController)
                 .at(kPianoRollKeysWidth, kPianoRollGridTop)
                 .size(kPianoRollGridWidth, gridHeight))
        .add(view("CView")
                 .sub(flavour.noteController)
                 .attr("custom-view-name", "NoteGridKeyboardFocusOverlay")
                 .attr("bitmap", "overlay_keyboard_focus")
                 .at(kPianoRollWidth - 18, kPianoRollGridTop + 4)
                 .size(14, 10));
    // The read-out box over the grid's bottom right corner, and the pitch editing switch beside
    // the tab strip. The strip itself (the lane tabs and the add-lane menu) takes the rest of the
    // row right of the switch.
    container
        .add(view("PianoRollInfoText")
                 .at(kPianoRollWidth - 164, lanes.stripTop - 3 - 16)
                 .size(160, 16)
                 .attr("font-color", "PianoRollTimelineText")
                 .attr("back-color", "PianoRollScrollButtonBackground")
                 .attr("frame-color", "PianoRollButtonFrame"))
        .add(pianoRollSwitch(2, lanes.stripTop, 36, pianoRollTag(flavour, "kUIParamPitchExpressionEdit"),
                             "button_pitch_edit")
                 .attr("tooltip", "Edit Pitch Expression"));
    const double laneHeight = height - lanes.laneTop;
    container.add(view("AutomationLaneRuler")
                      .sub(flavour.laneController)
                      .at(0, lanes.stripTop + kPianoRollTabStripHeight)
                      .size(kPianoRollKeysWidth, height - lanes.stripTop - kPianoRollTabStripHeight));
    for (const char* lane : {"AttributeLane", "AutomationLane", "ExpressionLane"})
        container.add(view(lane)
                          .sub(flavour.laneController)
                          .at(kPianoRollKeysWidth, lanes.laneTop)
                          .size(kPianoRollGridWidth, laneHeight));
    // The clip player's eight macro lanes, one above the other over the note grid while the macro
    // automation view is on (the lane controller shows and stacks them).
    if (flavour.clipPlayer) {
        const double macroHeight = std::floor(gridHeight / 8);
        for (int macro = 0; macro < 8; ++macro)
            container.add(view("AutomationLane")
                              .sub(flavour.laneController)
                              .attr("custom-view-name", "Macro" + std::to_string(macro + 1))
                              .at(kPianoRollKeysWidth, kPianoRollGridTop + macroHeight * macro)
                              .size(kPianoRollGridWidth, macroHeight - 1));
    }
    // The tab strip comes after the lanes: the controller fills it once it knows them.
    container.add(view("AutomationLaneTabContainer")
                      .sub(flavour.laneController)
                      .at(kPianoRollKeysWidth, lanes.stripTop)
                      .size(kPianoRollGridWidth, kPianoRollTabStripHeight)
                      .attr("textColor", "PianoRollTimelineText")
                      .attr("textSelectedColor", "PianoRollTimelineMarker")
                      .attr("background-color", "PianoRollTimelineBackground"));
    container.add(view("CView")
                      .sub(flavour.laneController)
                      .attr("custom-view-name", "AutomationLaneKeyboardFocusOverlay")
                      .attr("bitmap", "overlay_keyboard_focus")
                      .at(kPianoRollWidth - 18, lanes.laneTop + 2)
                      .size(14, 10));
    return container;
}

// The clip player's macro strip: the macro knobs and the switch of the macro lanes. The piano
// roll's container takes its room when the macros are hidden.
UIViewNode clipPlayerMacroStrip()
{
    return view("CViewContainer")
        .size(kPianoRollWidth, kPianoRollMacroStripHeight)
        .attr("custom-view-name", "ClipPlayerMacroContainer")
        .attr("background-color", "EditorBackground")
        .add(view("CViewContainer")
                 .at(kPianoRollKeysWidth, 2)
                 .size(400, 52)
                 .attr("transparent", true)
                 .add(view("CViewContainer").attr("template", "Macros")))
        .add(view("CTextLabel")
                 .at(442, 8)
                 .size(100, 12)
                 .attr("title", "MACRO LANES")
                 .attr("font-color", "PianoRollTimelineText")
                 .attr("back-color", "~ TransparentCColor")
                 .attr("frame-color", "~ TransparentCColor"))
        .add(pianoRollSwitch(474, 24, 36, pianoRollTag(kClipPlayerPianoRoll, "kUIParamShowMacroAutomation"),
                             "button_macro_lanes")
                 .sub(kClipPlayerPianoRoll.laneController)
                 .attr("tooltip", "Show Macro Automation"))
        // Which macro the lanes edit: all eight together, or one alone in the single lane. The
        // lane controller fills it and shows it while the macro lanes are.
        .add(view("VellOptionMenu")
                 .sub(kClipPlayerPianoRoll.laneController)
                 .at(516, 24)
                 .size(96, 16)
                 .attr("control-tag", pianoRollTag(kClipPlayerPianoRoll, "kUIParamFocusMacro"))
                 .attr("font-color", "PianoRollTimelineText")
                 .attr("back-color", "PianoRollScrollButtonBackground")
                 .attr("frame-color", "PianoRollButtonFrame")
                 .attr("tooltip", "Focus Macro Lane"));
}

// One tab of the lane tab strip; the lane controller makes one per open lane.
UIViewNode automationLaneTabTemplate()
{
    return view("CViewContainer")
        .size(kPianoRollLaneTabWidth, kPianoRollTabStripHeight)
        .attr("transparent", true)
        .add(view("AutomationLaneTab")
                 .size(kPianoRollLaneTabWidth, kPianoRollTabStripHeight)
                 .attr("bitmap", "button_lane_tab")
                 .attr("font", "PianoRollLaneTabFont")
                 .attr("textColor", "PianoRollTimelineText"));
}

UIViewNode pianoRollTemplate(const PianoRollFlavour& flavour)
{
    auto root = view("CViewContainer")
                    .size(kPianoRollWidth, flavour.height)
                    .attr("background-color", "EditorBackground")
                    .sub(flavour.frameController);
    if (!flavour.clipPlayer)
        return root.add(pianoRollContainer(flavour, flavour.height));
    return root.add(clipPlayerMacroStrip())
        .add(pianoRollContainer(flavour, flavour.height - kPianoRollMacroStripHeight)
                 .at(0, kPianoRollMacroStripHeight));
}

// A template placed at (x, y) in a page.
UIViewNode pianoRollPagePart(const char* templateName, double x, double y, double width, double height)
{
    return view("CViewContainer")
        .at(x, y)
        .size(width, height)
        .attr("transparent", true)
        .add(view("CViewContainer").attr("template", templateName));
}

// The body of one of the editor's pages, below the compact bar its page wrapper puts on top: the
// module's panel and slot strip (the clip player's with the MIDI-out box beside them), its piano
// roll, and the keyboard panel that every page shows at the editor's bottom.
UIViewNode pianoRollPage(const char* panel, double panelHeight, const char* strip,
                         const PianoRollFlavour& flavour)
{
    constexpr double kStripWidth = 12 * 56;
    constexpr double kStripHeight = 64;
    constexpr double kMidiOutWidth = 240;
    constexpr double kMidiOutHeight = 112;
    auto page =
        view("CViewContainer").size(kPianoRollWidth, 700).attr("background-color", "EditorBackground");
    if (flavour.clipPlayer)
        page.add(
            pianoRollPagePart("MidiOut", kPianoRollWidth - kMidiOutWidth, 4, kMidiOutWidth, kMidiOutHeight));
    return page.add(pianoRollPagePart(panel, 0, 0, 560, panelHeight))
        .add(pianoRollPagePart(strip, 0, panelHeight, kStripWidth, kStripHeight))
        .add(pianoRollPagePart(flavour.templateName, 0, panelHeight + kStripHeight, kPianoRollWidth,
                               flavour.height))
        .add(pianoRollPagePart("Keyboard", 0, panelHeight + kStripHeight + flavour.height, kPianoRollWidth,
                               kPianoRollPageKeyboardHeight));
}

}  // namespace

PianoRollLaneLayout pianoRollLaneLayout(double containerHeight, double fraction)
{
    const double lanes = std::round((containerHeight * 0.5 - kPianoRollTabStripHeight) * fraction);
    return {containerHeight - lanes - kPianoRollTabStripHeight, containerHeight - lanes + 1};
}

void addPianoRollTemplates(UIDescriptionBuilder& builder)
{
    template_parts::addTags(builder, kPianoRollTags);
    template_parts::addColours(builder, kPianoRollColours);
    builder.font("PianoRollLaneTabFont", "Arial", 10);
    builder.tpl("AutomationLaneTab", automationLaneTabTemplate());
    builder.tpl(kClipPlayerPianoRoll.templateName, pianoRollTemplate(kClipPlayerPianoRoll));
    builder.tpl(kArpPianoRoll.templateName, pianoRollTemplate(kArpPianoRoll));
    builder.tpl("ClipPlayer", pianoRollPage("ClipPlayerPanel", 120, "ClipSlotStrip", kClipPlayerPianoRoll));
    builder.tpl("Arp", pianoRollPage("ArpPanel", 150, "ArpSlotStrip", kArpPianoRoll));
}

std::vector<std::string> pianoRollNamesUsedByCode()
{
    std::vector<std::string> names;
    for (const template_parts::NamedColour& named : kPianoRollColours)
        names.emplace_back(named.name);
    return names;
}
