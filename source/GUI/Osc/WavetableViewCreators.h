#pragma once

#include <memory>
#include <vector>

class VellViewCreatorBase;

// The creators of the wavetable views: the 2-D and 3-D displays and the start phase editor.
std::vector<std::unique_ptr<VellViewCreatorBase>> wavetableViewCreators();
