#pragma once

#include "source/GUI/Views/VellViewCreator.h"

#include <memory>
#include <vector>

// The creators of the envelope display and of the sample-and-hold and chaos graphs.
std::vector<std::unique_ptr<VellViewCreatorBase>> envelopeAndGraphCreators();
