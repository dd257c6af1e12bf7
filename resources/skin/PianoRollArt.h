#pragma once

#include "resources/skin/SkinArt.h"

#include <vector>

// The piano-roll pages' bitmaps: the note-fold, note-preview, pitch-edit and macro-lane switches
// (off above, on below) and the keyboard-focus mark beside a grid or lane.
std::vector<SkinArtPiece> pianoRollArtPieces();
