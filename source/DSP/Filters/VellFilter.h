// A filter module: the two voice filters "VoiceFilter" 0 and 1 whose settings every voice's
// filters follow.
#pragma once

#include "source/Core/State/VellModule.h"
#include "source/DSP/Filters/VellFilterPZData.h"

#include <array>
#include <cstddef>
#include <cstdint>

class VellFilter : public VellModule
{
public:
    static constexpr int32_t kParamEnable = 0;
    static constexpr int32_t kParamType = 2;
    static constexpr int32_t kParamFreq = 3;
    static constexpr int32_t kParamReso = 4;
    static constexpr double kUnsetCutoff = -1e300;

    VellFilter(int32_t instance, const char* typeName);

    // Parameters to defaults, cached values unset, the pole-zero sets back to the default set.
    void resetToDefaults(uint8_t writer) override;

    double cachedCutoff = kUnsetCutoff;
    std::array<VellFilterPZData, 4> pzSets{};
};
