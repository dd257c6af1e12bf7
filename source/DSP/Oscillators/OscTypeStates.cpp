/*
 * Sets up the wavetable, noise and sub states by giving the shared module base their parameter
 * rows, names, module name and slot, with the row count taken from the same table as the rows.
 */
#include "source/DSP/Oscillators/OscTypeStates.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

namespace {
int32_t rowCount(const std::vector<ModuleParamSpec>& rows)
{
    return static_cast<int32_t>(rows.size());
}
}  // namespace

WTOscState::WTOscState(int32_t slot)
    : VellModule(wtOscParamSpecs().data(), &WTOscParamNames, rowCount(wtOscParamSpecs()), "WTOsc", slot)
{}

NoiseOscState::NoiseOscState(int32_t slot)
    : VellModule(noiseOscParamSpecs().data(), &NoiseOscParamNames, rowCount(noiseOscParamSpecs()), "NoiseOsc",
                 slot)
{}

SubOscState::SubOscState(int32_t slot)
    : VellModule(subOscParamSpecs().data(), &SubOscParamNames, rowCount(subOscParamSpecs()), "SubOsc", slot)
{}
