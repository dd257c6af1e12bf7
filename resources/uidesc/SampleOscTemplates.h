#pragma once

#include <string>
#include <vector>

namespace vgui {
class UIDescriptionBuilder;
}

// The sample oscillator's panel ("SampleOsc") and the noise oscillator's panels: "NoiseOsc"
// around the panel its noise type switches to ("NoiseOsc_Sample" or one per colour), with the
// tags and colours they use.
void addSampleAndNoiseOscTemplates(vgui::UIDescriptionBuilder& builder);

// The colours the sample display asks for by name.
std::vector<std::string> sampleOscNamesUsedByCode();
