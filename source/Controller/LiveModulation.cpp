/*
 * Adds up the slot amounts aimed at one parameter and clamps the sum.
 */
#include "source/Controller/LiveModulation.h"

#include <algorithm>

double LiveModulation::apply(ParamID id, double value, bool bipolar) const
{
    const auto slots = static_cast<int32_t>(std::min(slotDestinations.size(), slotAmounts.size()));
    const auto listSize = static_cast<int32_t>(destinationIds.size());
    for (int32_t s = 0; s < slots; ++s) {
        const int32_t position = slotDestinations[static_cast<size_t>(s)];
        if (position >= 0 && position < listSize && destinationIds[static_cast<size_t>(position)] == id)
            value += slotAmounts[static_cast<size_t>(s)];
    }
    // Clamped once, after the whole sum: 0.8 + 0.5 - 0.4 gives 0.9, where clamping each step would
    // give 0.6.
    return std::clamp(value, bipolar ? -1.0 : 0.0, 1.0);
}
