// The rack's stereo phaser: per channel a chain of 2 to 36 first-order all-pass sections in pairs,
// their frequencies spread around a centre and swept by the LFO's triangle, feedback around the
// chain, and wet/dry with level (the notches come from the sum with the dry signal). The right
// sweep is offset by the Width angle.
#pragma once

#include "source/DSP/Effects/VellFXWithLFO.h"
#include "source/DSP/Output/MixSmoother.h"

#include <array>

class VellPhaser final : public VellFXWithLFO
{
public:
    static constexpr int32_t kParamWet = 1;
    static constexpr int32_t kParamBeatSync = 2;
    static constexpr int32_t kParamRate = 3;
    static constexpr int32_t kParamDepth = 4;
    static constexpr int32_t kParamDepth2 = 5;
    static constexpr int32_t kParamFreq = 6;
    static constexpr int32_t kParamFeedback = 7;
    static constexpr int32_t kParamWidth = 8;
    static constexpr int32_t kParamLevelOut = 9;
    static constexpr int32_t kParamNumPoles = 10;
    static constexpr int32_t kParamSwing = 11;
    static constexpr int32_t kMaxPairs = 18;

    explicit VellPhaser(int32_t instance);

    void setSampleRate(float rate) override;
    void clear() override;
    void process(float* left, float* right, int32_t count, const double* params,
                 const FXProcessContext& context) override;

    // The coefficient of pair k (2 sin of its frequency's angle) and the pairs in use.
    float coefficient(int32_t k) const { return coefficients_[static_cast<size_t>(k)]; }
    int32_t pairs() const { return pairs_; }
    // The centre frequency of a Freq value, in Hz (at most 10 kHz).
    static float centreHz(double freq);

private:
    using Chain = std::array<std::array<float, 2>, kMaxPairs>;

    void updateCoefficients(const double* params);
    float runChain(Chain& states, float x, float multiplier) const;

    int32_t pairs_ = 4;
    float sampleRate_ = 44100.0f;
    float epsilon_ = 1e-18f;
    std::array<float, kMaxPairs> coefficients_{};
    float sweep_ = 0.0f;
    float wetGain_ = 0.0f, dryGain_ = 1.0f;
    Chain left_{}, right_{};
    float feedbackL_ = 0.0f, feedbackR_ = 0.0f;
    MixSmoother mix_;
    double cachedFreq_ = -1e300, cachedDepth2_ = -1e300, cachedDepth_ = -1e300, cachedRate_ = -1e300,
           cachedWet_ = -1e300, cachedPoles_ = -1e300;
};
