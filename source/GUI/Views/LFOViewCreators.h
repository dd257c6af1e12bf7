#pragma once

#include <memory>
#include <vector>

class VellViewCreatorBase;

// The creators of the LFO shape displays (curve and path).
std::vector<std::unique_ptr<VellViewCreatorBase>> lfoDisplayCreators();
