// The rack's stereo utility: balance with per-channel polarity, mid/side width, removal of the
// side signal below a crossover ("Mono Side"), a high-pass and a low-pass, and wet/dry with level.
#pragma once

#include "source/DSP/Effects/EffectFilterSection.h"
#include "source/DSP/Effects/VellFX.h"
#include "source/DSP/Output/MixSmoother.h"

class VellUtils final : public VellFX
{
public:
    static constexpr int32_t kParamWet = 1;
    static constexpr int32_t kParamLevelOut = 2;
    static constexpr int32_t kParamWidth = 3;
    static constexpr int32_t kParamBalance = 4;
    static constexpr int32_t kParamLFMono = 5;
    static constexpr int32_t kParamLFXover = 6;
    static constexpr int32_t kParamHPF = 7;
    static constexpr int32_t kParamLPF = 8;
    static constexpr int32_t kParamPolarityL = 9;
    static constexpr int32_t kParamPolarityR = 10;

    explicit VellUtils(int32_t instance);

    // Smoothers restart from 0 (the output fades in), filters are recomputed for the rate.
    void setSampleRate(float rate) override;
    void clear() override;
    void process(float* left, float* right, int32_t count, const double* params,
                 const FXProcessContext& context) override;

private:
    // Two Butterworth sections in series: a fourth-order high-pass.
    struct HighPass4
    {
        EffectFilterSection a, b;
        float run(float x, const EffectFilterCoefficients& c) { return b.highpass(a.highpass(x, c), c); }
        void clear()
        {
            a.clear();
            b.clear();
        }
    };

    double plainOf(int32_t index, double normalized) const;

    float sampleRate_ = 44100.0f;
    EffectFilterCoefficients sideCoefficients_, highCoefficients_, lowCoefficients_;
    HighPass4 sideHighPass_;
    HighPass4 highPass_[2];
    EffectFilterSection lowPass_[2];
    float wetGain_ = 1.0f;
    float dryGain_ = 0.0f;
    float width_ = 0.5f;
    MixSmoother::Smoother leftGain_, rightGain_, widthSmoother_;
    MixSmoother output_;
    double cachedXover_ = -1e300, cachedMono_ = -1e300, cachedWet_ = -1e300, cachedWidth_ = -1e300,
           cachedHPF_ = -1e300, cachedLPF_ = -1e300;
};
