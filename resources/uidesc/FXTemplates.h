#pragma once

#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

#include <string>
#include <vector>

// The FX rack page (bus tabs, preset name and save button, the sidebar and the rack, plain and
// expanded), its sidebar row templates, the mixer's effect row and the module pages of the
// flanger, phaser, chorus and utility, with the tags they use.
void addFXTemplates(vgui::UIDescriptionBuilder& builder);

// The colours the rack lists ask for by name: the drop line and the splitter bracket.
std::vector<std::string> fxTemplateNamesUsedByCode();

// The start of a module page: the enable switch, the preset menu and (withMix) the wet knob with
// its mix-or-gain switch; and the pair of level meters that ends it.
vgui::UIViewNode fxModulePageFrame(bool withMix);
vgui::UIViewNode addFXModuleMeters(vgui::UIViewNode& page);
