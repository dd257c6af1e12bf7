#pragma once

#include <string>
#include <vector>

namespace vgui {
class UIDescriptionBuilder;
}

// The wavetable oscillator's panel ("WTOsc") with its two overview templates, the tags of its
// parameters and the colours of the wavetable views.
void addWavetableTemplates(vgui::UIDescriptionBuilder& builder);

// The colours the wavetable views ask for by name.
std::vector<std::string> wavetableTemplateNamesUsedByCode();
