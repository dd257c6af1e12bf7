/*
 * Builds the keyboard strip at the foot of the interface and the overlay for editing key and
 * velocity zones, and registers both with the tags, colours and font they name. The strip is laid
 * out from left to right in panel coordinates, with the playing controls as a nested container
 * that has its own origin and controller. The overlay is a full-size click area with a dialog on
 * top, whose switch rows are generated in a loop. Views find their parameters by tag name and
 * their controllers by sub-controller name, so these strings have to agree with the registrations
 * at the end.
 */
#include "resources/uidesc/KeyboardTemplates.h"

#include "resources/uidesc/TemplateParts.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

#include <string>

using namespace vgui;

namespace {

constexpr double kKeyboardPanelWidth = 1190;
constexpr double kKeyboardPanelHeight = 84;
constexpr double kKeyboardKeysTop = 22;
constexpr double kZoneOverlayWidth = 1190;
constexpr double kZoneOverlayHeight = 740;
// The dialog is centred in the overlay: (1190 - 680) / 2 = 255 across and (740 - 340) / 2 = 200
// down. A change to either size needs new values here, as they are not computed.
constexpr double kZoneDialogLeft = 255;
constexpr double kZoneDialogTop = 200;
constexpr double kZoneDialogWidth = 680;
constexpr double kZoneDialogHeight = 340;
constexpr double kZoneDisplayLeft = 20;
constexpr double kZoneDisplayTop = 44;
constexpr double kZoneDisplayWidth = 512;
// Six rows of 40 from the display's top at 44 put the last row at 244, and its 16-pixel switch
// ends at 260, above the display's lower edge at 288.
constexpr double kZoneRowPitch = 40;
// The columns of the rows' fold and warp switches, right of the rows' names.
constexpr double kFoldLeft = kZoneDisplayLeft + kZoneDisplayWidth + 64;
// With the present numbers the fold switches stand at 20 + 512 + 64 = 596 and the warp switches at
// 20 + 512 + 106 = 638, which leaves the 16-pixel warp switch inside the dialog's 680.
constexpr double kWarpLeft = kZoneDisplayLeft + kZoneDisplayWidth + 106;

// The label ignores the mouse, so it cannot take clicks meant for a control it overlaps. Callers
// that need another height than 14 or another alignment chain size() or attr() on the result.
UIViewNode keyboardLabel(const char* text, double x, double y, double width)
{
    return view("VellTextLabel")
        .at(x, y)
        .size(width, 14)
        .attr("title", text)
        .attr("font-color", "kBasicFontCColor")
        .attr("transparent", true)
        .attr("style-no-frame", true)
        .attr("mouse-enabled", false);
}

// The keys at rest, drawn beneath a keyboard control.
UIViewNode keyBed(const char* bitmap, double x, double width)
{
    // Has to be added before the keyboard it belongs to, with the same left edge and width, so
    // that the keys are drawn over it in register. Top and height, 22 and 56, match the keyboards
    // in keyboardPanel().
    return view("CView")
        .at(x, kKeyboardKeysTop)
        .size(width, 56)
        .attr("bitmap", bitmap)
        .attr("mouse-enabled", false);
}

// The playing controls beside the keys, served by the main page: the pitch bend (back to the
// middle when let go) and the mod wheel through their proxies, portamento, swing and its division.
// They begin below the KEY and SCALE menus, one caption row over the knobs.
UIViewNode keyboardPlayingControls()
{
    constexpr double kControlsLeft = 976;
    // 22 + 20 = 42 is the lower edge of the KEY and SCALE menus.
    constexpr double kControlsTop = kKeyboardKeysTop + 20;
    // Places the 32-pixel knobs flush with the panel's lower edge: 84 - 42 - 32 = 10, measured
    // inside this container. Those 10 pixels are also all the height the captions have.
    constexpr double kKnobTop = kKeyboardPanelHeight - kControlsTop - 32;
    constexpr double kKnobPitch = 42;
    // Positions of the children count from this container's corner, not the panel's. Its own
    // sub-controller is needed because the panel around it is served by KeyboardController, while
    // these controls belong to the main page.
    auto controls = view("CViewContainer")
                        .at(kControlsLeft, kControlsTop)
                        .size(kKeyboardPanelWidth - kControlsLeft, kKeyboardPanelHeight - kControlsTop)
                        .attr("transparent", true)
                        .sub("GlobalController");
    const char* captions[] = {"BEND", "MOD", "GLIDE", "SWING"};
    // The second size() replaces the label's usual height of 14 with the 10 pixels above the
    // knobs. The captions follow the order of the controls below, one per 42-pixel column.
    for (int n = 0; n < 4; ++n)
        controls.add(keyboardLabel(captions[n], n * kKnobPitch, 0, kKnobPitch).size(kKnobPitch, kKnobTop));
    // The bender is written out instead of made with knob(), since it needs its own view class; it
    // therefore names the strip and the frame height of 32 itself. The offset of 5 centres a
    // 32-pixel knob in its 42-pixel column, so the swing knob stands at 5 + 3 * 42 = 131.
    controls
        .add(view("PitchBender")
                 .at(5, kKnobTop)
                 .size(32, 32)
                 .attr("control-tag", "MIDI::kPitchBendProxy")
                 .attr("bitmap", "control_knob_strip")
                 .attr("height-of-one-image", 32.))
        .add(knob(5 + kKnobPitch, kKnobTop, "MIDI::kModWheelProxy"))
        .add(knob(5 + 2 * kKnobPitch, kKnobTop, "Global::kParamPortamentoTime"))
        .add(knob(5 + 3 * kKnobPitch, kKnobTop, "Global::kParamSwing"));
    // The menu takes the fifth column, 168 to 210 of the container's 214 pixels, and 6 pixels down
    // centres its height of 20 on the knobs. The result is returned by value, so it does not
    // depend on the local node.
    return controls.add(view("VellOptionMenu")
                            .at(4 * kKnobPitch, kKnobTop + 6)
                            .size(42, 20)
                            .attr("control-tag", "Global::kParamSwingDiv")
                            .attr("menu-check-style", true)
                            .attr("font-color", "kMyGreyCColor"));
}

// The three keyboards cover adjoining note ranges without overlap: 0 to 11 for the clips, 12 to 23
// for the arpeggiator and 24 to 96 for playing, as 24 + 73 - 1 = 96. When one baseNote or numKeys
// changes, its neighbours have to follow.
UIViewNode keyboardPanel()
{
    // The order of the children is the drawing order. Each key bed goes before its keyboard, and
    // at the scale's place three views share one rectangle: the name display, which ignores the
    // mouse, then the menu with a transparent back so that the name shows through, then the cover.
    // The display reads PitchQuantizer::kParamScale while the menu has a tag of its own. Views
    // that belong to another part name their own sub-controller.
    return view("CViewContainer")
        .size(kKeyboardPanelWidth, kKeyboardPanelHeight)
        .sub("KeyboardController")
        .attr("background-color", "KeyboardPanelBackground")
        .add(keyboardLabel("CLIPS", 10, 4, 104))
        .add(keyBed("keyboard_trigger_bed", 10, 104))
        .add(view("ClipTriggerKeyboard")
                 .sub("ClipPlayerKeysController")
                 .at(10, kKeyboardKeysTop)
                 .size(104, 56)
                 .attr("bitmap", "keyboard_trigger_keys")
                 .attr("spanKeyboardHighlightColor", "KeyboardSpanHighlightColor")
                 .attr("baseNote", "0")
                 .attr("numKeys", "12"))
        .add(keyboardLabel("ARP", 124, 4, 104))
        .add(keyBed("keyboard_trigger_bed", 124, 104))
        .add(view("ClipTriggerKeyboard")
                 .sub("ArpKeysController")
                 .at(124, kKeyboardKeysTop)
                 .size(104, 56)
                 .attr("bitmap", "keyboard_trigger_keys")
                 .attr("spanKeyboardHighlightColor", "KeyboardSpanHighlightColor")
                 .attr("baseNote", "12")
                 .attr("numKeys", "12"))
        .add(keyBed("keyboard_bed", 240, 646))
        .add(view("PianoKeyboard")
                 .sub("KeyboardController")
                 .at(240, kKeyboardKeysTop)
                 .size(646, 56)
                 .attr("bitmap", "keyboard_keys")
                 .attr("baseNote", "24")
                 .attr("numKeys", "73")
                 .attr("font", "KeyboardLabelFont")
                 .attr("fontColor", "kMyGreyCColor")
                 .attr("inScaleHighlightColor", "KeyboardInScaleHighlightColor")
                 .attr("clipTrigOctaveShade", "KeyboardClipTrigOctaveShade")
                 .attr("arpTrigOctaveShade", "KeyboardArpTrigOctaveShade"))
        .add(keyboardLabel("TRANSPOSE", 896, 4, 78))
        .add(view("BitmapTextParamDisp")
                 .sub("KeyboardController")
                 .at(900, kKeyboardKeysTop)
                 .size(70, 20)
                 .attr("control-tag", "Global::kParamTranspose"))
        .add(keyboardLabel("KEY", 980, 4, 40))
        .add(view("VellOptionMenu")
                 .sub("PitchQuantizerController")
                 .at(980, kKeyboardKeysTop)
                 .size(40, 20)
                 .attr("control-tag", "PitchQuantizer::kParamKey")
                 .attr("menu-check-style", true))
        .add(keyboardLabel("SCALE", 1030, 4, 150))
        .add(view("VellParamDisplay")
                 .sub("PitchQuantizerController")
                 .at(1030, kKeyboardKeysTop)
                 .size(150, 20)
                 .attr("control-tag", "PitchQuantizer::kParamScale")
                 .attr("mouse-enabled", false))
        .add(view("VellAdvancedOptionMenu")
                 .sub("PitchQuantizerController")
                 .at(1030, kKeyboardKeysTop)
                 .size(150, 20)
                 .attr("control-tag", "UI::Keyboard::kUIParamScaleMenuMouseWheel")
                 .attr("back-color", "kMyTransparentCColor"))
        // While no key is chosen the scale's name and menu are covered: the name shows dimmed
        // under the cover, so the SCALE caption still stands over it.
        .add(view("CViewContainer")
                 .sub("PitchQuantizerController")
                 .at(1030, kKeyboardKeysTop)
                 .size(150, 20)
                 .attr("uidesc-label", "HideScaleOverlay")
                 .attr("background-color", "KeyboardScaleCover"))
        .add(view("VellKickButton")
                 .sub("KeyboardController")
                 .at(900, 56)
                 .size(70, 20)
                 .attr("uidesc-label", "OscMapping")
                 .attr("bitmap", "button_key_zones")
                 .attr("tooltip", "Key and velocity zones"))
        .add(keyboardPlayingControls());
}

UIViewNode zoneEditorOverlay()
{
    // The FOLD and WARP captions are 40 wide and begin 12 left of their column, which centres them
    // on the 16-pixel switches: 596 - 12 + 20 = 604 = 596 + 8. They end at 30 + 12 = 42, just
    // above the first row at 44.
    auto dialog =
        view("CViewContainer")
            .at(kZoneDialogLeft, kZoneDialogTop)
            .size(kZoneDialogWidth, kZoneDialogHeight)
            .attr("background-color", "ZoneEditorPanel")
            .add(keyboardLabel("KEY & VELOCITY ZONES", 20, 12, 300))
            .add(keyboardLabel("FOLD", kFoldLeft - 12, 30, 40).size(40, 12))
            .add(keyboardLabel("WARP", kWarpLeft - 12, 30, 40).size(40, 12))
            // The mode: two cells that name the ranges they edit.
            .add(view("GridSwitch")
                     .at(400, 10)
                     .size(120, 20)
                     .attr("control-tag", "UI::ZoneEditor::kUIParamSelectedZone")
                     .attr("grid-size", "2, 1")
                     .attr("bitmap", "button_zone_mode"))
            .add(view("VellKickButton")
                     .at(540, 10)
                     .size(60, 20)
                     .attr("uidesc-label", "ResetButton")
                     .attr("bitmap", "button_zone_reset"))
            .add(view("VellKickButton")
                     .at(kZoneDialogWidth - 30, 10)
                     .size(20, 20)
                     .attr("control-tag", "UI::ZoneEditor::kUIParamClose")
                     .attr("bitmap", "button_fx_remove"))
            .add(
                view("ZoneEditorDisplay").at(kZoneDisplayLeft, kZoneDisplayTop).size(kZoneDisplayWidth, 244));
    // The position in this list is the row number that ends up in the switch labels, so reordering
    // the names without the code that uses those labels would attach a switch to the wrong source.
    const char* rows[] = {"SUB", "OSC A", "OSC B", "OSC C", "NOISE", "ARP"};
    for (int row = 0; row < 6; ++row) {
        const double y = kZoneDisplayTop + row * kZoneRowPitch;
        // Each row's name right beside its switches.
        dialog.add(keyboardLabel(rows[row], kFoldLeft - 54, y, 50).attr("text-alignment", "right"));
        // The switches have no control-tag and are told apart by label alone, Fold0 for SUB up to
        // Fold5 for ARP.
        dialog.add(view("VellOnOffButton")
                       .at(kFoldLeft, y)
                       .size(16, 16)
                       .attr("uidesc-label", "Fold" + std::to_string(row))
                       .attr("bitmap", "control_led_16"));
        // The last row, ARP, gets no warp switch, so the labels run from Warp0 to Warp4 and there
        // is no Warp5.
        if (row < 5)
            dialog.add(view("VellOnOffButton")
                           .at(kWarpLeft, y)
                           .size(16, 16)
                           .attr("uidesc-label", "Warp" + std::to_string(row))
                           .attr("bitmap", "control_led_16"));
    }
    // The full-size button has to come before the dialog: it lies beneath, so the dialog's
    // controls get their clicks first. It shares its tag with the dialog's own close button, so
    // both act through one parameter. The dialog is moved in last, once its rows are complete, and
    // must not be used afterwards.
    return view("CViewContainer")
        .size(kZoneOverlayWidth, kZoneOverlayHeight)
        .sub("ZoneEditorController")
        .attr("uidesc-label", "ZoneEditor")
        .attr("transparent", true)
        // A click outside the dialog panel closes the overlay.
        .add(view("VellKickButton")
                 .size(kZoneOverlayWidth, kZoneOverlayHeight)
                 .attr("control-tag", "UI::ZoneEditor::kUIParamClose"))
        .add(std::move(dialog));
}

}  // namespace

void addKeyboardTemplates(UIDescriptionBuilder& builder)
{
    // The tag numbers identify parameters and have to stay as they are; only the names are free to
    // change, together with the views that use them. KeyboardScaleCover repeats the panel
    // background's 28, 30, 36 with alpha 180, so the covered scale name fades towards the
    // background at about 70 percent. The two trigger octave shades have alpha 0x40, a quarter,
    // which keeps the keys visible through them.
    builder.tag("Global::kParamTranspose", 16)
        .tag("Global::kParamPortamentoTime", 3)
        .tag("Global::kParamSwing", 14)
        .tag("Global::kParamSwingDiv", 15)
        .tag("MIDI::kModWheelProxy", 516000000)
        .tag("MIDI::kPitchBendProxy", 516000001)
        .tag("PitchQuantizer::kParamKey", 14000000)
        .tag("PitchQuantizer::kParamScale", 14000001)
        .tag("UI::Keyboard::kUIParamScaleMenuMouseWheel", 432000000)
        .tag("UI::ZoneEditor::kUIParamClose", 470000001)
        .tag("UI::ZoneEditor::kUIParamSelectedZone", 470000002)
        .font("KeyboardLabelFont", "Arial", 10)
        .color("KeyboardPanelBackground", CColor(28, 30, 36, 255))
        .color("KeyboardScaleCover", CColor(28, 30, 36, 180))
        .color("ZoneEditorPanel", CColor(36, 39, 46, 250))
        .color("KeyboardInScaleHighlightColor", CColor(0xc3, 0xb0, 0x8a, 0x83))
        .color("KeyboardClipTrigOctaveShade", CColor(0x75, 0xea, 0xcd, 0x40))
        .color("KeyboardArpTrigOctaveShade", CColor(0xa5, 0x5f, 0xf4, 0x40))
        .color("KeyboardSpanHighlightColor", CColor(0xff, 0xff, 0xff, 0xff))
        .color("kMyGreyCColor", CColor(0x7f, 0x7f, 0x7f, 0xff));
    builder.tpl("Keyboard", keyboardPanel());
    builder.tpl("ZoneEditorOverlay", zoneEditorOverlay());
}
