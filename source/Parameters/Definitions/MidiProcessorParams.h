// Host parameters of the clip player and its twelve clip slots, and of the arpeggiator and its
// twelve arp clip slots, built over the modules' parameter tables (EngineModuleParams.h).
#pragma once

#include "sdk/vst3/parameter.h"

#include <cstdint>

inline constexpr vst3::UnitID kClipPlayerUnitId = 27;
inline constexpr vst3::UnitID kArpUnitId = 28;
inline constexpr int32_t kNumClipSlots = 12;

// The clip player's ten parameters: the four automatable ones into `hostParams`, the six private
// ones into `privateParams`; nothing unless both are given.
void defineClipPlayerParameters(vst3::ParameterContainer* hostParams,
                                vst3::ParameterContainer* privateParams);
// The thirteen private parameters of clip slot `slot` (0..11), Rate after Beat Sync, Dotted and
// Triplets, which it follows; nothing without `privateParams` or outside 0..11.
void defineClipSlotParameters(int32_t slot, vst3::ParameterContainer* hostParams,
                              vst3::ParameterContainer* privateParams);
// The arpeggiator's 23 parameters: 0..14 into `hostParams`, 15..22 into `privateParams`; nothing
// unless both are given.
void defineArpParameters(vst3::ParameterContainer* hostParams, vst3::ParameterContainer* privateParams);
// The 41 private parameters of arp clip slot `slot` (0..11), Rate after Beat Sync, Dotted and
// Triplets; nothing without `privateParams` or outside 0..11.
void defineArpClipParameters(int32_t slot, vst3::ParameterContainer* hostParams,
                             vst3::ParameterContainer* privateParams);
