#include "resources/uidesc/NorvaDescription.h"

#include "resources/skin/SkinArt.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

using namespace vgui;

namespace {

constexpr CColor kEditorBackground{18, 19, 23, 255};
constexpr CColor kDialogBackground{32, 34, 40, 255};
constexpr CColor kDialogText{226, 229, 235, 255};

constexpr double kButtonWidth = 100.;
constexpr double kButtonHeight = 28.;
constexpr double kDialogMargin = 24.;

void addResources(UIDescriptionBuilder& builder)
{
    for (const auto& piece : skinArtPieces())
        builder.bitmap(piece.name, std::string(piece.name) + ".png");
    builder.font("DialogTitleFont", "Arial", 16, true)
        .font("DialogFont", "Arial", 13)
        .color("EditorBackground", kEditorBackground)
        .color("DialogBackground", kDialogBackground)
        .color("DialogText", kDialogText)
        .tag("UI::NorvaGUI::kUIParamPage", static_cast<int32_t>(kUIParamPage))
        .tag("UI::MainUI::kUIParamProcessTimeout", static_cast<int32_t>(kUIParamProcessTimeout))
        .custom("FocusDrawing")
        .custom("VellVST3Editor");
}

UIViewNode fullFrame(const char* className)
{
    return view(className).at(0, 0).size(kEditorWidth, kEditorHeight);
}

UIViewNode dialogButton(const char* title, double left)
{
    return view("CTextButton")
        .at(left, kDialogHeight - kDialogMargin - kButtonHeight)
        .size(kButtonWidth, kButtonHeight)
        .attr("title", title)
        .attr("font", "DialogFont")
        .attr("kick-style", true);
}

// The alert and question panel: a title, a message and the OK and Cancel buttons over a
// transparent full-frame container that keeps clicks away from the page beneath.
UIViewNode dialogTemplate()
{
    const double textWidth = kDialogWidth - 2 * kDialogMargin;
    auto panel = view("CViewContainer")
                     .at(kDialogLeft, kDialogTop)
                     .size(kDialogWidth, kDialogHeight)
                     .attr("opacity", 0.99)
                     .attr("background-color", "DialogBackground")
                     .add(view("CTextLabel")
                              .at(kDialogMargin, kDialogMargin)
                              .size(textWidth, 24)
                              .attr("font", "DialogTitleFont")
                              .attr("font-color", "DialogText")
                              .attr("text-alignment", "left")
                              .attr("style-no-frame", true)
                              .attr("transparent", true))
                     .add(view("CMultiLineTextLabel")
                              .at(kDialogMargin, kDialogMargin + 36)
                              .size(textWidth, kDialogHeight - 2 * kDialogMargin - 36 - kButtonHeight - 12)
                              .attr("font", "DialogFont")
                              .attr("font-color", "DialogText")
                              .attr("text-alignment", "left")
                              .attr("line-layout", "wrap")
                              .attr("style-no-frame", true)
                              .attr("transparent", true))
                     .add(dialogButton("OK", kDialogWidth - kDialogMargin - 2 * kButtonWidth - 12))
                     .add(dialogButton("Cancel", kDialogWidth - kDialogMargin - kButtonWidth));
    return fullFrame("CViewContainer").attr("transparent", true).add(std::move(panel));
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
                    .add(fullFrame("UIViewSwitchContainer")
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
    return builder.write();
}

std::vector<std::string> norvaNamesUsedByCode()
{
    std::vector<std::string> names;
    for (const auto& piece : skinArtPieces())
        names.emplace_back(piece.name);
    return names;
}
