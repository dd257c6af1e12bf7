#pragma once

namespace vgui {
class UIDescriptionBuilder;
}

// The arpeggiator panel ("ArpPanel"): the slot label, the pattern and bank file menus with their
// rockers, the pattern-name field, the length box, the pattern settings with the mode steppers,
// edit-all, the retrigger indicators and the pattern editor's buttons, with their tags.
void addArpPageTemplates(vgui::UIDescriptionBuilder& builder);
