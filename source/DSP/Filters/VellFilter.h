// A filter module: the two voice filters "VoiceFilter" 0 and 1 whose settings every voice's
// filters follow.
#pragma once

#include "source/Core/State/VellModule.h"

#include <array>
#include <cstddef>
#include <cstdint>

// One editable pole-zero set of the pole-zero filter type (its 164-byte message record).
struct VellFilterPZData
{
    uint8_t bytes[164]{};
};

class VellFilter : public VellModule
{
public:
    static constexpr int32_t kParamEnable = 0;
    static constexpr int32_t kParamType = 2;
    static constexpr int32_t kParamFreq = 3;
    static constexpr int32_t kParamReso = 4;
    static constexpr double kUnsetCutoff = -1e300;

    VellFilter(int32_t instance, const char* typeName);

    // Parameters to defaults, cached values unset, the pole-zero sets cleared.
    void resetToDefaults(uint8_t writer) override;

    double cachedCutoff = kUnsetCutoff;
    std::array<VellFilterPZData, 4> pzSets{};
};
