/*
 * Builds the wavetable editor page as a tree of view nodes and registers it with a
 * UIDescriptionBuilder, together with the numeric tags and colours it refers to by name. The small
 * helpers turn a class name, a rectangle and a parameter name into a node, and the two template
 * functions chain these nodes into pages. Views, tags, colours and nested templates are tied
 * together only by strings, so a name has to be spelt the same where it is registered and where it
 * is used. A tag's number comes from the position of its name in the parameter list, which makes
 * the order of that list part of the contract.
 */
#include "resources/uidesc/WTEditorTemplates.h"

#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

#include <string>

using namespace vgui;

namespace {

// Tag of the first entry in kWTEditorParams; the others count up from it. With 39 names the block
// spans 465000000 to 465000038, far above the 0 to 1011 used by the wavetable panel's tags, so
// both sets can live in one builder.
constexpr int kFirstWTEditorTag = 465000000;

// One row of the colour table, which feeds both the registration in the builder and the list
// returned by wtEditorNamesUsedByCode(), so the two cannot drift apart.
struct WTEditorColour
{
    // Points at a string literal, so nothing is owned or freed and the table can be constexpr.
    const char* name;
    // Red, green, blue, alpha. The octave marks get their faintness from the last byte: 0x30 is 48
    // of 255, about 19 percent opaque.
    CColor colour;
};
// The spectrum bars: magnitudes in the waveform's greens, phases in amber, and the octave marks as
// faint guides behind them (the bars draw over them).
constexpr WTEditorColour kWTEditorColours[] = {
    {"FFTGradientBottom", {0x00, 0x88, 0x7d, 0xff}},
    {"FFTGradientMiddle", {0x2a, 0xa8, 0x6a, 0xff}},
    {"FFTGradientTop", {0x9b, 0xee, 0x5e, 0xff}},
    {"FFTPhaseGradientBottom", {0x8a, 0x52, 0x10, 0xff}},
    {"FFTPhaseGradientMiddle", {0xc0, 0x80, 0x20, 0xff}},
    {"FFTPhaseGradientTop", {0xff, 0xd6, 0x50, 0xff}},
    {"FFTOctave", {0xbc, 0xde, 0xff, 0x30}},
};

// The "WTEditor" block's parameters by index (undo and redo are tagged with the main page's).
constexpr const char* kWTEditorParams[] = {
    "kUIParamWaveformEdit",
    "kUIParamWaveformFFTEdit",
    "kUIParamWaveformFFTPhasesEdit",
    "kUIParamFFTZoomWidth",
    "kUIParamTableSelect",
    "kUIParamShapeDrawSel",
    "kUIParamGridSizeX",
    "kUIParamGridSizeY",
    "kUIParamNudgeBothZooms",
    "kUIParamNudgeTime",
    "kUIParamNudgeAmp",
    "kUIParamCloseWTEditor",
    "kUIParamWTThumbs",
    "kUIParamRecalcWTThumbs",
    "kUIParamCaptureInput",
    "kUIParamCaptureCurrentTable",
    "kUIParamCopy",
    "kUIParamPaste",
    "kUIParamUndo",
    "kUIParamRedo",
    "kUIParamIncOrDecTables",
    "kUIParamMirror",
    "kUIParamWaveToFFT",
    "kUIParamRepeatFFTMenuFunction",
    "kUIParamTitleBar",
    "kUIParamActionMenu",
    "kUIParamActionMenuB",
    "kUIParamActionMenuC",
    "kUIParamActionMenuD",
    "kUIParamActionMenuE",
    "kUIParamActionMenuF",
    "kUIParamActionMenuG",
    "kUIParamActionMenuLast",
    "kUIParamFormulaMenu",
    "kUIParamFormulaParse",
    "kUIParamFocusOsc",
    "kUIParamFFTContextMenu",
    "kUIParamFFTPhaseContextMenu",
    "kUIParamTotalNumTables",
};

// Gives the full tag name under which a parameter is registered and looked up: "kUIParamCopy"
// becomes "UI::WTEditor::kUIParamCopy". Registration and controls both go through here, so the
// prefix cannot differ between them.
std::string tagOf(const char* name)
{
    return std::string("UI::WTEditor::") + name;
}

// Makes a positioned view bound to one of the editor's own parameters. The tag argument is the
// bare name from kWTEditorParams; a name that addWTEditorTemplates() leaves out would get a
// control-tag with no number registered here. Views using another block's tag must set the
// attribute themselves.
UIViewNode control(const char* className, double x, double y, double width, double height, const char* tag)
{
    return view(className).at(x, y).size(width, height).attr("control-tag", tagOf(tag));
}

UIViewNode menu(double x, double y, double width, double height, const char* tag)
{
    return control("VellAdvancedOptionMenu", x, y, width, height, tag).attr("font-color", "~ WhiteCColor");
}

// Stacks the magnitude bars over the phase bars, told apart by isPhaseDisplay. The upper view
// covers y -1 to 111 and the lower one 111 to 160, so they meet without a gap and each reaches one
// pixel past the 159 pixel high container.
UIViewNode spectrumTemplate()
{
    return view("CViewContainer")
        .size(1032, 159)
        .attr("transparent", true)
        .add(control("QMEQMulti", 0, -1, 1032, 112, "kUIParamWaveformFFTEdit").attr("isPhaseDisplay", false))
        .add(control("QMEQMulti", 0, 111, 1032, 49, "kUIParamWaveformFFTPhasesEdit")
                 .attr("isPhaseDisplay", true));
}

UIViewNode editorTemplate()
{
    // Kept in a variable because the loop below adds its buttons to the page in place, before the
    // long chain adds the rest.
    auto page = view("CViewContainer")
                    .size(1190, 652)
                    .attr("bitmap", "panel_osc_wavetable_editor")
                    .attr("uidesc-label", "WTEditorContainer")
                    .sub("WTEditorController");
    // Two spellings of the same letters, since the view labels use capitals and the bitmap names
    // lower case: "BtnOscASelect" goes with "button_wt_osc_a".
    const char* letters[] = {"A", "B", "C"};
    const char* lowerLetters[] = {"a", "b", "c"};
    // The three buttons share one tag and differ in clickValue, so the parameter holds the chosen
    // oscillator as 0, 1 or 2. They are 22 pixels high and 22 apart, which puts them edge to edge
    // at y 64, 86 and 108.
    for (int osc = 0; osc < 3; ++osc)
        page.add(control("VellRadioButton", 11, 64 + 22 * osc, 57, 22, "kUIParamFocusOsc")
                     .attr("uidesc-label", std::string("BtnOsc") + letters[osc] + "Select")
                     .attr("bitmap", std::string("button_wt_osc_") + lowerLetters[osc])
                     .attr("clickValue", double(osc)));
    // Later views lie over earlier ones, so the drop target has to follow the waveform display
    // whose rectangle it repeats. The table menu and its rocker are built with view() rather than
    // control() because their tags belong to the "UI::WTOsc" block, whose numbers
    // addWavetableTemplates() registers.
    page.add(control("VellOnOffButton", 11, 149, 57, 30, "kUIParamWaveToFFT")
                 .attr("uidesc-label", "BtnUpdateFFT")
                 .attr("bitmap", "button_wt_follow"))
        .add(view("NorvaScrollView")
                 .at(79, 36)
                 .size(1032, 170)
                 .attr("uidesc-label", "FFT ScrollContainer")
                 .attr("container-size", "1032, 159")
                 .add(view("CViewContainer").size(1032, 159).attr("template", "WTEditorFFTs")))
        .add(control("BitmapTextParamDisp", 1123, 47, 56, 22, "kUIParamFFTZoomWidth")
                 .attr("uidesc-label", "ZoomParam"))
        .add(control("VellKickButton", 1122, 149, 57, 30, "kUIParamRepeatFFTMenuFunction")
                 .attr("uidesc-label", "BtnRepeat")
                 .attr("bitmap", "button_wt_repeat"))
        .add(control("GridSwitch", 17, 251, 122, 192, "kUIParamShapeDrawSel")
                 .attr("uidesc-label", "CtrlBrushes")
                 .attr("grid-size", "2, 6")
                 .attr("bitmap", "button_wt_brushes"))
        .add(
            control("VellOnOffButton", 17, 463, 122, 32, "kUIParamMirror").attr("bitmap", "button_wt_mirror"))
        .add(control("WTDisplay2D", 156, 209, 878, 302, "kUIParamWaveformEdit")
                 .attr("uidesc-label", "WaveformEditor")
                 .attr("isTiny", false))
        .add(view("WavetableDropTarget").at(156, 209).size(878, 302))
        .add(view("VellAdvancedOptionMenu")
                 .at(1036, 209)
                 .size(112, 26)
                 .attr("control-tag", "UI::WTOsc::kUIParamTableMenu")
                 .attr("uidesc-label", "WTMenu"))
        .add(view("VellRockerSwitch")
                 .at(1154, 211)
                 .size(30, 23)
                 .attr("control-tag", "UI::WTOsc::kUIParamTableRockerSwitch")
                 .attr("uidesc-label", "BtnWTRocker")
                 .attr("bitmap", "control_rocker_table"))
        .add(menu(1051, 247, 61, 28, "kUIParamActionMenuF"))
        .add(menu(1112, 247, 61, 28, "kUIParamActionMenuG"))
        .add(menu(1051, 308, 122, 28, "kUIParamActionMenu"))
        .add(menu(1051, 338, 122, 28, "kUIParamActionMenuB"))
        .add(menu(1051, 379, 122, 28, "kUIParamActionMenuC"))
        .add(control("BitmapTextParamDisp", 1052, 452, 56, 22, "kUIParamGridSizeX")
                 .attr("uidesc-label", "GridLinesX"))
        .add(control("BitmapTextParamDisp", 1116, 452, 56, 22, "kUIParamGridSizeY")
                 .attr("uidesc-label", "GridLinesY"))
        .add(control("VellAnimKnob", 1108, 448, 8, 22, "kUIParamNudgeBothZooms")
                 .attr("uidesc-label", "GridLinesBoth")
                 .attr("bitmap", "control_nudge_both")
                 .attr("height-of-one-image", 22.))
        .add(control("COneShotRockerSwitch", 1051, 479, 58, 20, "kUIParamNudgeTime")
                 .attr("bitmap", "control_rocker_wt_nudge"))
        .add(control("COneShotRockerSwitch", 1116, 479, 58, 20, "kUIParamNudgeAmp")
                 .attr("bitmap", "control_rocker_wt_nudge"))
        .add(view("CScrollThumbContainer")
                 .at(2, 512)
                 .size(1186, 80)
                 .attr("uidesc-label", "Thumbnails")
                 .attr("container-size", "12800, 64")
                 .attr("addButtonBitmap", "button_wt_add"))
        .add(control("BitmapTextParamDisp", 17, 604, 45, 22, "kUIParamTableSelect")
                 .attr("uidesc-label", "WTPos"))
        .add(control("DraggableParamDisplay", 64, 604, 39, 22, "kUIParamTotalNumTables")
                 .attr("uidesc-label", "WTPosTotal"))
        .add(control("VellRockerSwitch", 103, 604, 46, 23, "kUIParamIncOrDecTables")
                 .attr("bitmap", "control_rocker_wt_count"))
        .add(control("VellKickButton", 182, 603, 64, 27, "kUIParamCopy").attr("bitmap", "button_wt_copy"))
        .add(control("VellKickButton", 262, 603, 64, 27, "kUIParamPaste").attr("bitmap", "button_wt_paste"))
        .add(menu(342, 603, 64, 27, "kUIParamActionMenuD"))
        .add(menu(422, 603, 64, 27, "kUIParamActionMenuE"))
        .add(control("CTextEdit", 520, 602, 629, 24, "kUIParamFormulaParse")
                 .attr("font-color", "~ WhiteCColor"))
        .add(menu(1150, 604, 24, 23, "kUIParamFormulaMenu"))
        .add(control("VellOnOffButton", 11, 190, 57, 30, "kUIParamCaptureInput")
                 .attr("bitmap", "button_wt_capture"))
        .add(control("VellTextLabel", 156, 186, 300, 20, "kUIParamCaptureCurrentTable"))
        .add(control("VellKickButton", 1156, 1, 33, 33, "kUIParamCloseWTEditor")
                 .attr("uidesc-label", "BtnClose")
                 .attr("bitmap", "button_wt_close"));
    return page;
}

}  // namespace

void addWTEditorTemplates(UIDescriptionBuilder& builder)
{
    // Counts every name in the list, registered or not.
    int index = 0;
    for (const char* name : kWTEditorParams) {
        // A std::string makes the comparisons below compare text; on the plain pointers they would
        // compare addresses.
        const std::string text(name);
        // Undo and redo are tagged with the main page; the others here are not controls of the
        // templates (the page's menus and thumbnails are made in code).
        if (text != "kUIParamUndo" && text != "kUIParamRedo" && text != "kUIParamActionMenuLast" &&
            text != "kUIParamFFTContextMenu" && text != "kUIParamFFTPhaseContextMenu" &&
            text != "kUIParamRecalcWTThumbs" && text != "kUIParamTitleBar" && text != "kUIParamWTThumbs")
            builder.tag(tagOf(name), kFirstWTEditorTag + index);
        // Stands outside the condition so that a skipped name still uses up its number. Undo and
        // redo sit at 18 and 19, and kUIParamIncOrDecTables after them keeps 465000020. Inserting
        // a name in the middle of the list therefore shifts the tags of those behind it.
        ++index;
    }
    for (const WTEditorColour& named : kWTEditorColours)
        builder.color(named.name, named.colour);
    // The page's scroll view asks for this template through its "template" attribute, so the name
    // here and the one in editorTemplate() must change together.
    builder.tpl("WTEditorFFTs", spectrumTemplate());
    builder.tpl("WTEditor", editorTemplate());
}

// Copies the names out of the colour table in its order. It needs no builder, so it can be called
// before or without addWTEditorTemplates().
std::vector<std::string> wtEditorNamesUsedByCode()
{
    std::vector<std::string> names;
    for (const WTEditorColour& named : kWTEditorColours)
        names.emplace_back(named.name);
    return names;
}
