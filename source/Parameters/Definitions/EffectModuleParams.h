#pragma once
// Parameter tables of the rack effects (normalised defaults and plain ranges).
#include "source/Core/State/ModuleParam.h"

#include <vector>

// "FXSplit": 7 rows, "FXSplit3": 10 rows, "FXSplitMS": 6 rows.
const std::vector<ModuleParamSpec>& fxSplitParamSpecs();
const std::vector<ModuleParamSpec>& fxSplit3ParamSpecs();
const std::vector<ModuleParamSpec>& fxSplitMSParamSpecs();

// "FXEQ": 10 rows, "FXUtils": 11 rows, "FXComp": 35 rows.
const std::vector<ModuleParamSpec>& fxEQParamSpecs();
const std::vector<ModuleParamSpec>& fxUtilsParamSpecs();
const std::vector<ModuleParamSpec>& fxCompParamSpecs();

// "FXConv": 12 rows.
const std::vector<ModuleParamSpec>& fxConvParamSpecs();

// The crossover frequency range of the splitters, in Hz.
inline constexpr double kCrossoverMinHz = 21.53320125;
inline constexpr double kCrossoverMaxHz = 20000.0;
