#pragma once

#include "resources/skin/SkinArt.h"

#include <vector>

// The custom controls' bitmaps of the default skin: the resize corner, the hover and grid buttons,
// the 43-frame knob and bender strips, the fader's track and handle, the modulation arc, the
// value box's glow handle, the small vector-knob face and its handle, the text switch's rows and
// the wavetable import panel with its drop zones.
std::vector<SkinArtPiece> controlArtPieces();

// The frames of the fractional knob and the pitch bender: 43 frames of 24 points.
inline constexpr int kFracKnobFrames = 43;
inline constexpr double kFracKnobFrameHeight = 24.;
