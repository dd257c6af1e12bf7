#pragma once

#include <memory>
#include <vector>

class VellViewCreatorBase;

// The creators of the on-screen keyboards: the playing keyboard and the clip trigger keys.
std::vector<std::unique_ptr<VellViewCreatorBase>> keyboardViewCreators();
