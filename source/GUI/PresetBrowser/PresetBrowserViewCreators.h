#pragma once

#include <memory>
#include <vector>

class VellViewCreatorBase;

// The creators of the preset browser's views made from the description (the preset list).
std::vector<std::unique_ptr<VellViewCreatorBase>> presetBrowserCreators();
