#pragma once

#include "resources/skin/SkinArt.h"

#include <vector>

// The voice filter page's bitmaps: the two-cell filter selector (at rest above, selected below),
// the pole-zero type's XY field behind the response and its handle (normal above, hovered below),
// and the cover of a switched-off filter.
std::vector<SkinArtPiece> filterPageArtPieces();

// The size of the filter page's response display, which the XY field covers.
inline constexpr double kFilterDisplayWidth = 772.;
inline constexpr double kFilterDisplayHeight = 222.;
// The size of the cover that dims a switched-off filter's display and knobs.
inline constexpr double kFilterCoverWidth = 1150.;
inline constexpr double kFilterCoverHeight = 232.;
