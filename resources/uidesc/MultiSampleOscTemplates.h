#pragma once

#include <string>
#include <vector>

namespace vgui {
class UIDescriptionBuilder;
}

// The multisample oscillator's panel ("MultiSampleOsc", 270 x 292): the instrument menu and rocker,
// the loading bar, the zone map or the waveform of the last zone ("MultiSampleOscMap",
// "MultiSampleOscWaveform", switched by the overview parameter), the warps, and the envelope
// button with the "EnvSettings" panel that holds the override envelope and its blackout.
void addMultiSampleOscTemplates(vgui::UIDescriptionBuilder& builder);
// The colours the multisample views look up by name.
std::vector<std::string> multiSampleOscNamesUsedByCode();
