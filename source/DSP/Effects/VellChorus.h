// The rack's stereo chorus: two LFO-swept delay voices per channel with feedback in each line, a
// state-variable low- or high-pass on the wet signal, and wet/dry with level. The input enters
// the lines scaled by 1/64 through the soft limiter; the wet sum comes back x32.
#pragma once

#include "source/DSP/Effects/ModDelayLine.h"
#include "source/DSP/Effects/VellFXWithLFO.h"
#include "source/DSP/Output/MixSmoother.h"

#include <array>

class VellChorus final : public VellFXWithLFO
{
public:
    static constexpr int32_t kParamWet = 1;
    static constexpr int32_t kParamBeatSync = 2;
    static constexpr int32_t kParamRate = 3;
    static constexpr int32_t kParamDelay = 4;
    static constexpr int32_t kParamDelay2 = 5;
    static constexpr int32_t kParamDepth = 6;
    static constexpr int32_t kParamFeedback = 7;
    static constexpr int32_t kParamFilt = 8;
    static constexpr int32_t kParamLevelOut = 9;
    static constexpr int32_t kParamFiltMode = 10;
    static constexpr int32_t kParamSwing = 11;

    // The voices in their line order.
    enum Voice : int32_t
    {
        kLeft1 = 0,
        kRight1,
        kLeft2,
        kRight2,
        kNumVoices
    };

    explicit VellChorus(int32_t instance);

    void setSampleRate(float rate) override;
    void clear() override;
    void process(float* left, float* right, int32_t count, const double* params,
                 const FXProcessContext& context) override;
    // The longest distance a voice line reads behind its input.
    int32_t tailSamples(double sampleRate) const override;

    const ModDelayLine& line(int32_t voice) const { return lines_[static_cast<size_t>(voice)]; }

private:
    void updateCoefficients(const double* params);

    std::array<LimitedStateVariable, 2> filters_;
    float filterF_ = 0.0f;
    float filterQ_ = 0.0f;
    std::array<ModDelayLine, kNumVoices> lines_;
    std::array<float, kNumVoices> smoothedDelay_{};
    float delaySmoothing_ = 1.0f / 31.0f;
    float sampleRate_ = 44100.0f;
    std::array<float, kNumVoices> targetDelay_{};
    float wetGain_ = 0.0f, dryGain_ = 1.0f;
    MixSmoother mix_;
    double cachedFilt_ = -1e300, cachedDelay_ = -1e300, cachedDelay2_ = -1e300, cachedWet_ = -1e300;
};
