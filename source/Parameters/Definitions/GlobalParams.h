#pragma once

#include "sdk/vst3/funknown.h"
#include "sdk/vst3/parameter.h"
#include "source/Core/State/ModuleParam.h"

#include <vector>

// The Global module's parameter table (34 rows; row 9, the program, has no host parameter).
const std::vector<ModuleParamSpec>& globalParamSpecs();

// Creates the 33 Global parameters in id order: ids below 100,000,000 into the host-visible
// container, the others into the private one. Nothing happens unless both are given. The
// oversampling default follows the preference "Default Oversampling Level".
void createGlobalParams(vst3::ParameterContainer* hostParams, vst3::ParameterContainer* privateParams);

// The number of parameters of a module type (only the host-automatable ones when asked);
// -1 for a name that is not a module type (names compare exactly) or a null name.
int32_t getModuleParamCount(const char* moduleTypeName, bool automatableOnly);

// Which wrapper hosts the plug-in, from the host context: 0 AAX, 1 AU, 2 VST (also without a
// context).
enum PluginWrapperType : int32_t
{
    kWrapperAAX = 0,
    kWrapperAU = 1,
    kWrapperVST = 2,
};
int32_t detectPluginWrapperType(vst3::FUnknown* hostContext);
