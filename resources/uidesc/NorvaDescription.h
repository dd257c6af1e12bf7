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

// The editor's resize corner, at the frame's lower right.
inline constexpr double kResizeCornerSize = 20.;

// The editor's UI description, written from the constants above and the skin art's names.
std::string writeNorvaDescription();

// The resource names the code asks for by name rather than through a template.
std::vector<std::string> norvaNamesUsedByCode();
