#pragma once

#include <memory>
#include <vector>

class VellViewCreatorBase;

// The creators of the arpeggiator's step grid and of the keyboards beside the note grids.
std::vector<std::unique_ptr<VellViewCreatorBase>> pianoRollKeyboardCreators();
