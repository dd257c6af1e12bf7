#pragma once

namespace vgui {
class UIDescriptionBuilder;
}

// The sub oscillator's panel ("SubOsc"): its shape grid and start phase, with their tags.
void addSubOscTemplates(vgui::UIDescriptionBuilder& builder);
