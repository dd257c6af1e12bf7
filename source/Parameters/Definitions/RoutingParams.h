#pragma once

#include "sdk/vst3/parameter.h"
#include "source/Core/State/ModuleParam.h"

#include <vector>

// Host and private parameters of the routing slots, macros, LFO point-modulation buses and
// the retrigger state, with the modules' parameter tables.

inline constexpr int32_t kNumRoutingSlots = 7;
inline constexpr int32_t kNumMacros = 8;
inline constexpr int32_t kNumLFOPointModBuses = 16;

// Slot names: "A", "B", "C", "Noise", "Sub Osc", "Filter 1", "Filter 2"; "" outside 0..6.
const char* routingSlotName(int32_t slot);

const std::vector<ModuleParamSpec>& routingSlotParamSpecs();
const std::vector<ModuleParamSpec>& macroParamSpecs();
const std::vector<ModuleParamSpec>& lfoPointModBusParamSpecs();
const std::vector<ModuleParamSpec>& retriggerStateParamSpecs();

// The slot's destination, send-via-envelope switch (private), filter balance (slots 0..4)
// and bus levels (host-visible). The sound source that feeds the filter by default starts
// at "Filter": slot A in the instrument, the noise slot in the effect variant.
void createRoutingParams(int32_t slot, vst3::ParameterContainer* hostParams,
                         vst3::ParameterContainer* privateParams, bool isEffect);
void createMacroParams(int32_t macro, vst3::ParameterContainer* hostParams);
void createLFOBusParams(int32_t bus, vst3::ParameterContainer* privateParams);
void createRetriggerParams(vst3::ParameterContainer* privateParams);
