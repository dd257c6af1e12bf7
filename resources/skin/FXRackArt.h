#pragma once

#include "resources/skin/SkinArt.h"

#include <vector>

// The FX rack page's bitmaps: the splitters' band switches, one labelled cell per band (at rest
// above, selected below).
std::vector<SkinArtPiece> fxRackArtPieces();
