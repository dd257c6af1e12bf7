/*
 * Ties the shared module code to the routing slot's parameter table; a section the base class
 * cannot read resets the parameters and still reports success.
 */
#include "source/DSP/RoutingSlot.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/RoutingParams.h"

RoutingSlot::RoutingSlot(int32_t instance)
    : VellModule(routingSlotParamSpecs().data(), &RoutingSlotParamNames,
                 static_cast<int32_t>(routingSlotParamSpecs().size()), "RoutingSlot", instance)
{}

bool RoutingSlot::fromJson(const nlohmann::json& parent)
{
    if (!VellModule::fromJson(parent))
        setAllToDefault(0);
    return true;
}
