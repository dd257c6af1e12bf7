#pragma once

#include "resources/skin/SkinArt.h"

#include <vector>

// The modulation matrix page's bitmaps: the options menu button (at rest above, open below), the
// row's small knob strip and its labelled on/off switches (off above, on below), each sized to
// the row's views.
std::vector<SkinArtPiece> modMatrixArtPieces();

namespace mod_matrix_art {
// The row's knob: 31 frames of 24 × 24.
inline constexpr int kSlotKnobFrames = 31;
inline constexpr double kSlotKnobSize = 24.;
// A row switch's cell.
inline constexpr double kSlotSwitchWidth = 26.;
inline constexpr double kSlotSwitchHeight = 18.;
// The options menu button's cell.
inline constexpr double kOptionsButtonWidth = 120.;
inline constexpr double kOptionsButtonHeight = 20.;
}  // namespace mod_matrix_art
