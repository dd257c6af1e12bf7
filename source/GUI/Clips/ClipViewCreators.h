#pragma once

#include <memory>
#include <vector>

class VellViewCreatorBase;

// The creators of the clip strips' views: the slot container, the clip overview, the two play
// buttons, the name label and the transpose display.
std::vector<std::unique_ptr<VellViewCreatorBase>> clipViewCreators();
