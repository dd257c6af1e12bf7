#include "source/DSP/Modulation/LFOState.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

LFOState::LFOState(int32_t instance)
    : VellModule(lfoParamSpecs().data(), &LFOParamNames, static_cast<int32_t>(lfoParamSpecs().size()), "LFO",
                 instance)
{}

void LFOState::resetShape()
{
    markShapeChanged(0);
    markShapeChanged(1);
}
