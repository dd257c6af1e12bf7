#pragma once

// The colours of the spectrogram: a level t (0 loud, 1 quiet) between three skin colours,
// interpolated in hue, saturation and value, and the blend of a colour into a premultiplied pixel.
#include "sdk/gui/base/CColor.h"

#include <cstdint>

struct HSVColour
{
    double hue = 0.0;         // degrees, 0 <= hue < 360
    double saturation = 0.0;  // 0..1
    double value = 0.0;       // 0..255
    double alpha = 0.0;       // 0..255
};

HSVColour toHSV(const vgui::CColor& colour);
vgui::CColor fromHSV(const HSVColour& colour);
// P to Q by f in 0..1, hue straight across the numbers.
vgui::CColor interpolateHSV(const vgui::CColor& p, const vgui::CColor& q, double f);
// The colour of level t: the quietest (t = 1) `a`, the middle `b`, the loudest (t = 0) `c`.
vgui::CColor spectrogramColour(double t, const vgui::CColor& a, const vgui::CColor& b, const vgui::CColor& c);
// The level of a power value v: 0 at 2048, 1 at 7.2 decades below or quieter.
double spectrogramLevel(double v);
// Blends the colour into a pixel whose bytes are at the offsets (blue, green, red, alpha).
void blendSpectrogramPixel(uint8_t* pixel, const int32_t offsets[4], const vgui::CColor& colour);
