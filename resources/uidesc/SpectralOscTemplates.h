#pragma once

#include <string>
#include <vector>

namespace vgui {
class UIDescriptionBuilder;
}

// The spectral oscillator's panel ("SpectralOsc"): the sample file menu, the two warps, the
// spectrogram with its X/Y control and Lo/Hi handles, the spectral filter's picture, its rocker,
// curve-edit button and knobs, with the tags and colours they use.
void addSpectralOscTemplates(vgui::UIDescriptionBuilder& builder);

// The colours the spectrogram and the filter picture ask for by name.
std::vector<std::string> spectralOscNamesUsedByCode();
