#pragma once
// Parameter table of the rack's distortion effect (normalised defaults and plain ranges).
#include "source/Core/State/ModuleParam.h"

#include <vector>

// "FXDistortion": 11 rows, the last (key track) private.
const std::vector<ModuleParamSpec>& fxDistortionParamSpecs();
