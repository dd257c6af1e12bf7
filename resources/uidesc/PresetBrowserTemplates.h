#pragma once

#include <string>
#include <vector>

namespace vgui {
class UIDescriptionBuilder;
}

// The preset browser page ("PresetBrowser", 1190 x 652): the search field, the filter and
// location areas on the left, the preset list in the middle, the inspector with the preview
// controls on the right; and the tags of the browser's UI parameters.
void addPresetBrowserTemplates(vgui::UIDescriptionBuilder& builder);

// The colours the browser's list, header and chips read by name.
std::vector<std::string> presetBrowserNamesUsedByCode();
