// Parameter tables of the granular and spectral type states of the main oscillator slots, shared
// by the processor's modules and the controller's parameters.
#pragma once

#include "source/Core/State/ModuleParam.h"

#include <vector>

// "GranularOsc": 34 rows (22 automatable, then 12 private).
const std::vector<ModuleParamSpec>& granularOscParamSpecs();
// "SpectralOsc": 15 rows (10 automatable, then 5 private).
const std::vector<ModuleParamSpec>& spectralOscParamSpecs();
