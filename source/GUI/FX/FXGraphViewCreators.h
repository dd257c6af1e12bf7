#pragma once

#include <memory>
#include <vector>

class VellViewCreatorBase;

// The creators of the effect pages' graphs and editors.
std::vector<std::unique_ptr<VellViewCreatorBase>> fxGraphViewCreators();
