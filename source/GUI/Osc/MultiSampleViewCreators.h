#pragma once

#include <memory>
#include <vector>

class VellViewCreatorBase;

// The creators of the multisample views: the zone editor's range display.
std::vector<std::unique_ptr<VellViewCreatorBase>> multiSampleViewCreators();
