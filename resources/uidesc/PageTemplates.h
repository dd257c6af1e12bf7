#pragma once

#include <string>
#include <vector>

namespace vgui {
class UIDescriptionBuilder;
class UIViewNode;
}  // namespace vgui

// Gives an envelope graph ("EnvelopeDisplay") the skin's panel with its time grid, the play
// markers, the font and every colour it draws with (a colour left out draws opaque white).
vgui::UIViewNode& dressEnvelopeDisplay(vgui::UIViewNode& display);

// The envelope panel, the routing slot pages and their pop-over with its two editors, and the
// missing-files dialog, with the tags, colours and font they use.
void addEnvelopeRoutingAndMissingFilesTemplates(vgui::UIDescriptionBuilder& builder);

// The colours and the font those pages' code asks for by name.
std::vector<std::string> pageTemplateNamesUsedByCode();
