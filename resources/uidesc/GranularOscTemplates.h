#pragma once

#include <string>
#include <vector>

namespace vgui {
class UIDescriptionBuilder;
}

// The granular oscillator's panel ("GranularOsc", 270 x 292): the sample menu and rocker, the
// sample display with its grains, the grain window editors with their settings panel, and the two
// bottom rows ("GranularOscBottomDefault" with the random knobs, "GranularOscBottomWarp" with the
// warps) that the warp button switches.
void addGranularOscTemplates(vgui::UIDescriptionBuilder& builder);
// The colours the granular views look up by name.
std::vector<std::string> granularOscNamesUsedByCode();
