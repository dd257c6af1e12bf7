#pragma once

namespace vgui {
class UIDescriptionBuilder;
}

// The module pages of the reverb, equaliser, compressor, hyper/dimension, bode shifter and
// convolution, with their graphs, menus and the tags they use.
void addFXGraphTemplates(vgui::UIDescriptionBuilder& builder);
