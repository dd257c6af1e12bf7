#pragma once

#include "source/GUI/Views/VellViewCreator.h"

#include <memory>
#include <vector>

// The creators of the envelope display, the sample-and-hold and chaos graphs, the filter display
// and the curve knobs.
std::vector<std::unique_ptr<VellViewCreatorBase>> envelopeAndGraphCreators();
