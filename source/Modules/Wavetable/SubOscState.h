// The sub slot's type state: its parameters ("SubOsc"), the six band-limited shape tables with
// periodic pyramids, and the slot's shared phase for contiguous playback.
#pragma once

#include "source/Core/State/VellModule.h"
#include "source/DSP/Tables/OctavePyramid.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace vst3 {
class ParameterContainer;
}

class SubOscState : public VellModule
{
public:
    enum Param : int32_t
    {
        kParamShape = 0,
        kParamInitialPhase,
        kParamContiguousPhase,
        kParamWrapPhase,
        kNumParams
    };
    static constexpr int kNumShapes = 6;
    static constexpr int kShapeLength = 2048;
    static constexpr int64_t kPhaseUnit = int64_t(1) << 43;  // one cycle of the shared phase

    explicit SubOscState(int32_t slot);

    // The controller's parameters of the sub slot (instance 4).
    static void createParams(int32_t instance, vst3::ParameterContainer* container);

    void resetToDefaults(uint8_t writer) override;
    // "plainParams", and the shared phase as "storedPhasePos" when it is not 0.
    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    // Parameters, then "storedPhasePos" (a whole number, or an array whose first element counts)
    // as the shared phase.
    bool fromJson(const nlohmann::json& parent) override;

    // The pyramid of a shape number (the shape parameter's plain value rounded), clamped to 0..5.
    const OctavePyramid& shapePyramid(int shape) const;
    // The cycle of a shape, kShapeLength samples.
    const float* shapeTable(int shape) const;

    int64_t sharedPhase() const { return sharedPhase_.load(std::memory_order_relaxed); }
    void setSharedPhase(int64_t phase) { sharedPhase_.store(phase, std::memory_order_relaxed); }

private:
    struct Shapes;
    // Built once per process: every sub slot reads the same tables.
    static const Shapes& shapes();

    std::atomic<int64_t> sharedPhase_{0};
};
