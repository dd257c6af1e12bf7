#pragma once

#include "resources/skin/SkinArt.h"

#include <vector>

// The oscillator pages' bitmaps: the sub oscillator's six shape cells (two columns, three rows;
// unselected above, selected below).
std::vector<SkinArtPiece> oscArtPieces();
