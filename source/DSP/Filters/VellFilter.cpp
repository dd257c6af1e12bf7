#include "source/DSP/Filters/VellFilter.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/EngineModuleParams.h"

VellFilter::VellFilter(int32_t instance, const char* moduleTypeName)
    : VellModule(filterParamSpecs().data(), &FilterParamNames,
                 static_cast<int32_t>(filterParamSpecs().size()), moduleTypeName, instance)
{}

void VellFilter::resetToDefaults(uint8_t writer)
{
    VellModule::resetToDefaults(writer);
    cachedCutoff = kUnsetCutoff;
    pzSets = {};
}
