#pragma once

#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

#include <string>
#include <vector>

// The FX rack page (bus tabs, preset name and save button, the sidebar and the rack, plain and
// expanded), its sidebar row templates, the mixer's effect row and the module pages of the
// flanger, phaser, chorus and utility and of the three splitters, with the tags they use.
void addFXTemplates(vgui::UIDescriptionBuilder& builder);

// The colours the rack lists ask for by name: the drop line and the splitter bracket.
std::vector<std::string> fxTemplateNamesUsedByCode();

// A module page's panel with what every page has first: the enable switch (the rack finds the
// page through a row's first control) and the preset menu; the frame adds the wet knob with its
// mix-or-gain switch; the meters stand at the page's right edge.
vgui::UIViewNode fxModulePanel(double width, double height);
vgui::UIViewNode fxModulePageFrame(double width, double height);
// A switch that turns a mix knob into the effect's output gain, captioned "GAIN" over it.
vgui::UIViewNode& addMixOrGainSwitch(vgui::UIViewNode& page, double x, double y, const char* tag);
// The effect's name at the module page's lower left corner.
vgui::UIViewNode fxModuleTitle(const char* title);
vgui::UIViewNode& addFXModuleMeters(vgui::UIViewNode& page, double width);
