#include "resources/uidesc/KeyboardTemplates.h"

#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

#include <string>

using namespace vgui;

namespace {

constexpr double kPanelWidth = 1190;
constexpr double kPanelHeight = 84;
constexpr double kKeysTop = 22;
constexpr double kOverlayWidth = 1190;
constexpr double kOverlayHeight = 740;
constexpr double kDialogLeft = 255;
constexpr double kDialogTop = 200;
constexpr double kDialogWidth = 680;
constexpr double kDialogHeight = 340;
constexpr double kDisplayLeft = 20;
constexpr double kDisplayTop = 44;
constexpr double kDisplayWidth = 512;
constexpr double kRowPitch = 40;

UIViewNode label(const char* text, double x, double y, double width)
{
    return view("VellTextLabel")
        .at(x, y)
        .size(width, 14)
        .attr("title", text)
        .attr("font-color", "kBasicFontCColor")
        .attr("transparent", true)
        .attr("mouse-enabled", false);
}

UIViewNode keyboardPanel()
{
    return view("CViewContainer")
        .size(kPanelWidth, kPanelHeight)
        .sub("KeyboardController")
        .attr("background-color", "KeyboardPanelBackground")
        .add(label("CLIPS", 10, 4, 104))
        .add(view("ClipTriggerKeyboard")
                 .sub("ClipPlayerKeysController")
                 .at(10, kKeysTop)
                 .size(104, 56)
                 .attr("bitmap", "keyboard_trigger_keys")
                 .attr("baseNote", "0")
                 .attr("numKeys", "12"))
        .add(label("ARP", 124, 4, 104))
        .add(view("ClipTriggerKeyboard")
                 .sub("ArpKeysController")
                 .at(124, kKeysTop)
                 .size(104, 56)
                 .attr("bitmap", "keyboard_trigger_keys")
                 .attr("baseNote", "12")
                 .attr("numKeys", "12"))
        .add(view("PianoKeyboard")
                 .sub("KeyboardController")
                 .at(240, kKeysTop)
                 .size(646, 56)
                 .attr("bitmap", "keyboard_keys")
                 .attr("baseNote", "24")
                 .attr("numKeys", "73")
                 .attr("font", "KeyboardLabelFont")
                 .attr("fontColor", "kMyGreyCColor"))
        .add(label("TRANSPOSE", 900, 4, 70))
        .add(view("BitmapTextParamDisp")
                 .sub("KeyboardController")
                 .at(900, kKeysTop)
                 .size(70, 20)
                 .attr("control-tag", "Global::kParamTranspose"))
        .add(label("KEY", 980, 4, 40))
        .add(view("VellOptionMenu")
                 .sub("PitchQuantizerController")
                 .at(980, kKeysTop)
                 .size(40, 20)
                 .attr("control-tag", "PitchQuantizer::kParamKey"))
        .add(label("SCALE", 1030, 4, 150))
        .add(view("VellParamDisplay")
                 .sub("PitchQuantizerController")
                 .at(1030, kKeysTop)
                 .size(150, 20)
                 .attr("control-tag", "PitchQuantizer::kParamScale")
                 .attr("mouse-enabled", false))
        .add(view("VellAdvancedOptionMenu")
                 .sub("PitchQuantizerController")
                 .at(1030, kKeysTop)
                 .size(150, 20)
                 .attr("control-tag", "UI::Keyboard::kUIParamScaleMenuMouseWheel"))
        .add(view("CViewContainer")
                 .sub("PitchQuantizerController")
                 .at(1030, kKeysTop)
                 .size(150, 20)
                 .attr("uidesc-label", "HideScaleOverlay")
                 .attr("background-color", "KeyboardPanelBackground"))
        .add(view("VellKickButton")
                 .sub("KeyboardController")
                 .at(980, 52)
                 .size(200, 20)
                 .attr("uidesc-label", "OscMapping")
                 .attr("bitmap", "control_switch"));
}

UIViewNode zoneEditorOverlay()
{
    auto dialog = view("CViewContainer")
                      .at(kDialogLeft, kDialogTop)
                      .size(kDialogWidth, kDialogHeight)
                      .attr("background-color", "ZoneEditorPanel")
                      .add(label("KEY & VELOCITY ZONES", 20, 12, 300))
                      .add(view("VellHorizontalSwitch")
                               .at(400, 10)
                               .size(120, 20)
                               .attr("control-tag", "UI::ZoneEditor::kUIParamSelectedZone")
                               .attr("bitmap", "control_switch"))
                      .add(view("VellKickButton")
                               .at(540, 10)
                               .size(60, 20)
                               .attr("uidesc-label", "ResetButton")
                               .attr("bitmap", "control_switch"))
                      .add(view("VellKickButton")
                               .at(kDialogWidth - 30, 10)
                               .size(20, 20)
                               .attr("control-tag", "UI::ZoneEditor::kUIParamClose")
                               .attr("bitmap", "control_switch"))
                      .add(view("ZoneEditorDisplay").at(kDisplayLeft, kDisplayTop).size(kDisplayWidth, 244));
    const char* rows[] = {"SUB", "OSC 1", "OSC 2", "OSC 3", "NOISE", "ARP"};
    for (int row = 0; row < 6; ++row) {
        const double y = kDisplayTop + row * kRowPitch;
        dialog.add(label(rows[row], kDisplayLeft + kDisplayWidth + 10, y, 50));
        dialog.add(view("VellOnOffButton")
                       .at(kDisplayLeft + kDisplayWidth + 64, y)
                       .size(16, 16)
                       .attr("uidesc-label", "Fold" + std::to_string(row))
                       .attr("bitmap", "control_switch"));
        if (row < 5)
            dialog.add(view("VellOnOffButton")
                           .at(kDisplayLeft + kDisplayWidth + 90, y)
                           .size(16, 16)
                           .attr("uidesc-label", "Warp" + std::to_string(row))
                           .attr("bitmap", "control_switch"));
    }
    return view("CViewContainer")
        .size(kOverlayWidth, kOverlayHeight)
        .sub("ZoneEditorController")
        .attr("uidesc-label", "ZoneEditor")
        .attr("transparent", true)
        // A click outside the dialog panel closes the overlay.
        .add(view("VellKickButton")
                 .size(kOverlayWidth, kOverlayHeight)
                 .attr("control-tag", "UI::ZoneEditor::kUIParamClose"))
        .add(std::move(dialog));
}

}  // namespace

void addKeyboardTemplates(UIDescriptionBuilder& builder)
{
    builder.tag("Global::kParamTranspose", 16)
        .tag("PitchQuantizer::kParamKey", 14000000)
        .tag("PitchQuantizer::kParamScale", 14000001)
        .tag("UI::Keyboard::kUIParamScaleMenuMouseWheel", 432000000)
        .tag("UI::ZoneEditor::kUIParamOpen", 470000000)
        .tag("UI::ZoneEditor::kUIParamClose", 470000001)
        .tag("UI::ZoneEditor::kUIParamSelectedZone", 470000002)
        .font("KeyboardLabelFont", "Arial", 10)
        .color("KeyboardPanelBackground", CColor(28, 30, 36, 255))
        .color("ZoneEditorPanel", CColor(36, 39, 46, 250))
        .color("KeyboardInScaleHighlightColor", CColor(0xc3, 0xb0, 0x8a, 0x83))
        .color("KeyboardClipTrigOctaveShade", CColor(0x75, 0xea, 0xcd, 0x40))
        .color("KeyboardArpTrigOctaveShade", CColor(0xa5, 0x5f, 0xf4, 0x40))
        .color("KeyboardSpanHighlightColor", CColor(0xff, 0xff, 0xff, 0xff))
        .color("kMyGreyCColor", CColor(0x7f, 0x7f, 0x7f, 0xff));
    builder.tpl("Keyboard", keyboardPanel());
    builder.tpl("ZoneEditorOverlay", zoneEditorOverlay());
}
