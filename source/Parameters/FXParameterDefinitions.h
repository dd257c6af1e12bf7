// The host parameters of the effects and of the voice filters: titles, kinds, units and ranges
// from each module's parameter table.
#pragma once

#include "sdk/vst3/parameter.h"

#include <cstdint>

class FXParamList;
class ReflectiveEnum;

// Creates the host parameters of an effect type (0..15) in its creation order, each with its
// parameter index as id until the rack renumbers it, then the type's editor template parameters.
// `tuningReference` is the parameter the cutoffs are shown against (the controller's global
// tuning); may be null. Types without a parameter table add nothing.
void defineFXParameters(FXParamList* list, int32_t fxType, vst3::Parameter* tuningReference = nullptr);

// The enumerator names of an effect type's parameters (the keys of its JSON), or null.
const ReflectiveEnum* fxParamEnum(int32_t fxType);

// The thirteen host parameters of each of the two voice filters ("Filter 1 Freq" ...): the
// automatable ones into `hostParams`, Key Track and Pad hidden into `privateParams`.
void defineVoiceFilterParameters(vst3::ParameterContainer* hostParams,
                                 vst3::ParameterContainer* privateParams, vst3::Parameter* tuningReference);
