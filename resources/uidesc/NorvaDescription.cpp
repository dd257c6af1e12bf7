#include "resources/uidesc/NorvaDescription.h"

#include "resources/skin/SkinArt.h"
#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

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
    return builder.write();
}

std::vector<std::string> norvaNamesUsedByCode()
{
    std::vector<std::string> names;
    for (const auto& piece : skinArtPieces())
        names.emplace_back(piece.name);
    return names;
}
