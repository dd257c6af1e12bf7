#pragma once

#include <string>
#include <vector>

namespace vgui {
class UIDescriptionBuilder;
}

// The module pages of the effects with graphs of their own: the FX filter (response display,
// type menu and pole-zero controls), the delay (feedback band-pass graph, mode menu, time
// displays) and the distortion (filter graph, transfer display, curve-editor buttons, stages
// knob), and of the reverb, equaliser, compressor, hyper/dimension, bode shifter and
// convolution, with their graphs, menus, tags and colours.
void addFXGraphTemplates(vgui::UIDescriptionBuilder& builder);

// The colours those pages' views ask for by name.
std::vector<std::string> fxGraphTemplateNamesUsedByCode();
