// A parameter's value with the modulation the processor currently applies to it.
#pragma once

#include "source/Parameters/ParamIds.h"

#include <cstdint>
#include <span>

struct LiveModulation
{
    static constexpr int32_t kNumSlots = 64;

    // The destination list as parameter ids, each slot's position in that list (-1 for none)
    // and each slot's current amount.
    std::span<const ParamID> destinationIds;
    std::span<const int32_t> slotDestinations;
    std::span<const double> slotAmounts;

    // `value` plus the amount of every slot aimed at `id`, clamped to 0..1 (-1..1 when bipolar).
    double apply(ParamID id, double value, bool bipolar) const;
};
