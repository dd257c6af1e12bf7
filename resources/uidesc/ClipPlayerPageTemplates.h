#pragma once

#include <string>
#include <vector>

namespace vgui {
class UIDescriptionBuilder;
}

// The clip player panel ("ClipPlayer"): the clip and bank file menus with their rockers, the
// clip-name field, the length box, the thirteen slot settings, "edit all" and the record switch
// and buttons, with the tags and colours they use.
void addClipPlayerPageTemplates(vgui::UIDescriptionBuilder& builder);

// The names the two clip panels' pages ask for in code.
std::vector<std::string> clipPlayerPageNamesUsedByCode();
