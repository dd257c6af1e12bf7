/*
 * Hands the base class this type's parameter rows, parameter names and module name, adding no data
 * of its own.
 */
#include "source/Modules/Wavetable/SampleOscState.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

SampleOscState::SampleOscState(int32_t slot, SampleDescriptorOwner* owner)
    : SampleTypeState(sampleOscParamSpecs(), &SampleOscParamNames, "SampleOsc", slot, owner)
{}
