#pragma once

#include "source/Core/State/VellModule.h"

// One routing slot of the engine: where a sound source (oscillators A to C, noise, sub, the two
// filters) goes, and how much of it feeds the two effect buses.
class RoutingSlot : public VellModule
{
public:
    explicit RoutingSlot(int32_t instance);

    // A missing or broken slot section puts the slot back to its defaults; loading a state or
    // preset never fails because of it.
    bool fromJson(const nlohmann::json& parent) override;
};
