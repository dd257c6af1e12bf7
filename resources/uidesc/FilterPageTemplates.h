#pragma once

#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

// The voice filter page "Filter": the filter selector with both enable switches, the type menu
// with its rocker and the pole-zero controls, the response display with the XY field and handle,
// and the filter's knobs, with the tags they use.
inline constexpr double kFilterPageWidth = 1150.;
inline constexpr double kFilterPageHeight = 274.;

// The Var knob's meaning for a filter's type, centred under the knob at knobLeft from top: a label in
// the caption face and the accent colour, not a value box. The page's controller gives it its text.
vgui::UIViewNode filterVarMeaningLabel(double knobLeft, double top);

void addFilterPageTemplates(vgui::UIDescriptionBuilder& builder);
