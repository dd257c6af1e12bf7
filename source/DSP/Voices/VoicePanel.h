// The voice panel module: per-voice variation of pitch, pan, cutoff and timing.
#pragma once

#include "source/Core/State/VellModule.h"

#include <cstdint>

class VoicePanel : public VellModule
{
public:
    static constexpr int32_t kParamVoiceCount = 9;
    static constexpr int32_t kParamGlobalRandomOscDetune10x = 61;
    static constexpr int32_t kNumPositions = 8;

    VoicePanel();

    // Every parameter to its default before reading.
    bool fromJson(const nlohmann::json& parent) override;
    // The voice count brings the current position back to 0 when it is no longer below it; the
    // detune range switch sets the detune randomisation scale.
    bool setParamNormalized(int32_t index, double value, uint8_t writer) override;

    // The current voice position, 0..7.
    int32_t position() const
    {
        return cyclePosition >= 0 && cyclePosition < kNumPositions ? cyclePosition : 0;
    }
    // The next uniform number of the panel's minimal-standard generator, in 0..1.
    double nextUniform();

    int32_t mode = 1;
    int32_t cyclePosition = -1;
    double scale = 1.0;
    double detuneRandomScale = 0.1;
    uint32_t randomState = 1;
};
