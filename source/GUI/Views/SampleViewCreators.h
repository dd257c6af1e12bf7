#pragma once

#include <memory>
#include <vector>

class VellViewCreatorBase;

// The creators of the sample views (the sample display).
std::vector<std::unique_ptr<VellViewCreatorBase>> sampleViewCreators();
