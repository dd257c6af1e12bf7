#pragma once

#include "resources/skin/SkinArt.h"

#include <vector>

// The oscillator pages' bitmaps: the sub oscillator's six shape cells (two columns, three rows;
// unselected above, selected below), the slots' header strips (the three main slots side by side,
// the noise and the sub slot), the headers' power light, the cover over a switched-off slot, the
// panels' small buttons (save, embed, wavetable editor, envelope, curve edit, the spectral filter's
// rocker, the granular window button) and the granular window settings' plate.
std::vector<SkinArtPiece> oscArtPieces();
