// The rack's stereo flanger: one LFO-swept feedback delay per channel (0.1 ms plus up to 3.5 ms),
// the right sweep offset by the Width angle, a fixed 4 kHz low-pass on the limited input, and
// wet/dry with level. With the rate at 0 the Depth control places the sweep by hand.
#pragma once

#include "source/DSP/Effects/ModDelayLine.h"
#include "source/DSP/Effects/VellFXWithLFO.h"
#include "source/DSP/Output/MixSmoother.h"

#include <array>

class VellFlanger final : public VellFXWithLFO
{
public:
    static constexpr int32_t kParamWet = 1;
    static constexpr int32_t kParamBeatSync = 2;
    static constexpr int32_t kParamRate = 3;
    static constexpr int32_t kParamDepth = 4;
    static constexpr int32_t kParamFeedback = 5;
    static constexpr int32_t kParamWidth = 6;
    static constexpr int32_t kParamLevelOut = 7;
    static constexpr int32_t kParamSwing = 8;

    explicit VellFlanger(int32_t instance);

    void setSampleRate(float rate) override;
    void clear() override;
    void process(float* left, float* right, int32_t count, const double* params,
                 const FXProcessContext& context) override;

    const ModDelayLine& line(int32_t channel) const { return lines_[static_cast<size_t>(channel)]; }

private:
    float sampleRate_ = 44100.0f;
    std::array<float, 2> sweep_{};
    float sweepSmoothing_ = 1.0f / 301.0f;
    float wetGain_ = 0.0f, dryGain_ = 1.0f;
    std::array<LimitedStateVariable, 2> inputFilters_;
    float filterF_ = 0.0f;
    float filterQ_ = 0.0f;
    std::array<ModDelayLine, 2> lines_;
    MixSmoother mix_;
    double cachedWet_ = -1e300;
};
