#pragma once

#include "source/Parameters/ParamIds.h"

#include <string>
#include <vector>

// The editor's frame: every main template has exactly this size.
inline constexpr double kEditorWidth = 1190.;
inline constexpr double kEditorHeight = 740.;

// The in-editor dialog panel, centred in the frame.
inline constexpr double kDialogLeft = 191.;
inline constexpr double kDialogTop = 168.;
inline constexpr double kDialogWidth = 808.;
inline constexpr double kDialogHeight = 404.;

// UI template parameters: their template numbers and the ids built from them.
inline constexpr ParamID kNorvaGUITemplate = 59;
inline constexpr ParamID uiTemplateParamID(ParamID templateNumber, ParamID index)
{
    return kUITemplateParamBase + templateNumber * 1000000u + index;
}
inline constexpr ParamID kUIParamPage = uiTemplateParamID(kNorvaGUITemplate, 0);
inline constexpr ParamID kMainUITemplate = 38;
inline constexpr ParamID kUIParamProcessTimeout = uiTemplateParamID(kMainUITemplate, 36);
inline constexpr ParamID kUIParamDragResizeTag = uiTemplateParamID(kNorvaGUITemplate, 2);
inline constexpr ParamID kUIParamPresetOptionsMenu = uiTemplateParamID(kMainUITemplate, 2);

// The header's controls and the voice panel page.
inline constexpr ParamID kUIParamWindowZoomSizeMenu = uiTemplateParamID(kMainUITemplate, 4);
inline constexpr ParamID kUIParamDragExport = uiTemplateParamID(kMainUITemplate, 5);
// The preset bar.
inline constexpr ParamID kUIParamPresetMenu = uiTemplateParamID(kMainUITemplate, 0);
inline constexpr ParamID kUIParamPresetRockerSwitch = uiTemplateParamID(kMainUITemplate, 1);
inline constexpr ParamID kUIParamSavePresetButton = uiTemplateParamID(kMainUITemplate, 3);
inline constexpr ParamID kUIParamPatchAuthor = uiTemplateParamID(kMainUITemplate, 6);
inline constexpr ParamID kUIParamPatchDescription = uiTemplateParamID(kMainUITemplate, 7);
inline constexpr ParamID kWTEditorTemplate = 65;
inline constexpr ParamID kUIParamUndo = uiTemplateParamID(kWTEditorTemplate, 18);
inline constexpr ParamID kUIParamRedo = uiTemplateParamID(kWTEditorTemplate, 19);
inline constexpr ParamID kVoicePanelTemplate = 64;
inline constexpr ParamID kUIParamStyleMenu = uiTemplateParamID(kVoicePanelTemplate, 0);
inline constexpr ParamID kUIParamSaveStyleButton = uiTemplateParamID(kVoicePanelTemplate, 1);
inline constexpr ParamID kUIParamSelectedModulator = uiTemplateParamID(kVoicePanelTemplate, 2);
inline constexpr double kHeaderHeight = 40.;
inline constexpr double kVoicePanelWidth = 540.;
inline constexpr double kVoicePanelHeight = 220.;
// A row of the modulation matrix, and the matrix page (options menu and list).
inline constexpr double kModSlotWidth = 880.;
inline constexpr double kModSlotHeight = 34.;
inline constexpr double kModMatrixHeight = 500.;
// The floating curve editor, its 25-pixel border included.
inline constexpr double kCurveEditorWidth = 580.;
inline constexpr double kCurveEditorHeight = 400.;

// The LFO page and the large floating LFO editor (its 25-pixel border included).
inline constexpr double kLFOPageWidth = 460.;
inline constexpr double kLFOPageHeight = 300.;
inline constexpr double kLFOEditorWidth = 980.;
inline constexpr double kLFOEditorHeight = 500.;
// The floating panels' close buttons: one frame of the close art ("control_hover_close") each.
inline constexpr double kCloseButtonSize = 24.;

// The floating pole-zero editor (its 25-pixel border included) and its graph.
inline constexpr double kPZEditorWidth = 670.;
inline constexpr double kPZEditorHeight = 460.;
inline constexpr double kPZGraphWidth = 600.;
inline constexpr double kPZGraphHeight = 300.;

// The editor's resize corner, at the frame's lower right.
inline constexpr double kResizeCornerSize = 20.;

// The editor's UI description, written from the constants above and the skin art's names.
std::string writeNorvaDescription();

// The resource names the code asks for by name rather than through a template.
std::vector<std::string> norvaNamesUsedByCode();
