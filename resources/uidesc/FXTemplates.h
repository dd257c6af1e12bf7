#pragma once

#include <string>
#include <vector>

namespace vgui {
class UIDescriptionBuilder;
}

// The FX rack page (bus tabs, preset name and save button, the sidebar and the rack, plain and
// expanded), its sidebar row templates, the mixer's effect row and the module pages of the
// flanger, phaser, chorus and utility and of the three splitters, with the tags they use.
void addFXTemplates(vgui::UIDescriptionBuilder& builder);

// The colours the rack lists ask for by name: the drop line and the splitter bracket.
std::vector<std::string> fxTemplateNamesUsedByCode();
