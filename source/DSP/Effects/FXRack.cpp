#include "source/DSP/Effects/FXRack.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

FXRack::FXRack(int32_t rackNumber)
    : VellModule(fxRackParamSpecs().data(), &FXRackParamNames,
                 static_cast<int32_t>(fxRackParamSpecs().size()), "FXRack", rackNumber)
{}

void FXRack::reset(uint8_t writer)
{
    resetToDefaults(writer);
    latency_ = 0;
}

void FXRack::getMeterDataPointers(std::vector<const void*>& out) const
{
    out.clear();
    out.reserve(kMaxEntries);
}
