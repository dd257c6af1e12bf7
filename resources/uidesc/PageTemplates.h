#pragma once

#include <string>
#include <vector>

namespace vgui {
class UIDescriptionBuilder;
}

// The envelope panel, the routing slot pages and their pop-over with its two editors, and the
// missing-files dialog, with the tags, colours and font they use.
void addEnvelopeRoutingAndMissingFilesTemplates(vgui::UIDescriptionBuilder& builder);

// The colours and the font those pages' code asks for by name.
std::vector<std::string> pageTemplateNamesUsedByCode();
