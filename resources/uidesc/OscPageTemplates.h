#pragma once

#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

// The oscillator page: the three main oscillator slots, the noise and the sub slot side by side,
// each a container of 318 pixels under its module page ("OscController0" to "OscController4") with
// its header, common controls, routing buttons and type panel.
void addOscPageTemplates(vgui::UIDescriptionBuilder& builder);
