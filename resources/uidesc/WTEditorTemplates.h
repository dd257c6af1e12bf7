#pragma once

#include <string>
#include <vector>

namespace vgui {
class UIDescriptionBuilder;
}

// The wavetable editor page ("WTEditor", 1190 x 652) with its spectrum bars ("WTEditorFFTs",
// 1032 x 159) and the tags of the editor's UI parameters.
void addWTEditorTemplates(vgui::UIDescriptionBuilder& builder);

// The colours of the spectrum bars, which the bar views ask for by name.
std::vector<std::string> wtEditorNamesUsedByCode();
