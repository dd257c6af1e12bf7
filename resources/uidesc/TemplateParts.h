#pragma once

#include "sdk/gui/uidesc/UIDescriptionBuilder.h"

// Controls the editor's templates share, drawn with the default skin's art.
// A 32-pixel knob of the skin's knob strip.
vgui::UIViewNode knob(double x, double y, const char* tag);
// A 32-pixel on/off switch of the skin's switch art.
vgui::UIViewNode toggle(double x, double y, const char* tag);
