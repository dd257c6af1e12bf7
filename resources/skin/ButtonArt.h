#pragma once

#include "resources/skin/SkinArt.h"

#include <vector>

// The buttons, switches and rockers of the default skin drawn at the size of the view that shows
// them: the wavetable editor's buttons, brushes and rockers, the FX page's bus selector, save,
// enable and remove buttons, the oscillators' warp rockers, the clip and arpeggiator panels'
// switches and recording buttons, the small LED switches, the matrix rows' menu fields and the
// routing slot's small display.
// Two-state pieces hold the state at rest (off) above the pressed one (on), rockers their three
// positions stacked downwards.
std::vector<SkinArtPiece> buttonArtPieces();
