#pragma once

#include <memory>
#include <vector>

class VellViewCreatorBase;

// The creators of the FX rack page's lists and sidebar rows.
std::vector<std::unique_ptr<VellViewCreatorBase>> fxRackViewCreators();
