#pragma once

#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

// The voice filter page "Filter": the filter selector with both enable switches, the type menu
// with its rocker and the pole-zero controls, the response display with the XY field and handle,
// and the filter's knobs, with the tags they use.
inline constexpr double kFilterPageWidth = 1150.;
inline constexpr double kFilterPageHeight = 274.;

void addFilterPageTemplates(vgui::UIDescriptionBuilder& builder);
