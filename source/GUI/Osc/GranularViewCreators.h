#pragma once

#include <memory>
#include <vector>

class VellViewCreatorBase;

// The creators of the granular page's views: the sample display with its grains and the two grain
// window editors.
std::vector<std::unique_ptr<VellViewCreatorBase>> granularViewCreators();
