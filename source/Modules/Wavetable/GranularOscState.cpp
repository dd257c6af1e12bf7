/*
 * Sets up the granular type's parameters and turns the stored "Max Grains" value into a count.
 */
#include "source/Modules/Wavetable/GranularOscState.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/SampleTypeParams.h"

#include <algorithm>
#include <cmath>

GranularOscState::GranularOscState(int32_t slot, SampleDescriptorOwner* owner)
    : SampleTypeState(granularOscParamSpecs(), &GranularOscParamNames, "GranularOsc", slot, owner)
{}

int32_t GranularOscState::maxGrainsForIndex(int32_t index)
{
    static constexpr int32_t kCounts[] = {2, 3, 4, 6, 8, 12, 16, 24, 32, 64, 128, 256};
    // Out-of-range indices take the nearest end: -1 gives 2, 12 gives 256.
    return kCounts[std::clamp(index, 0, int32_t(std::size(kCounts)) - 1)];
}

int32_t GranularOscState::maxGrains() const
{
    // The plain value is an index: 6 means 16 grains.
    return maxGrainsForIndex(int32_t(std::lround(param(kParamMaxNumGrains).plain)));
}
