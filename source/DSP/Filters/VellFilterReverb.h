#pragma once
// A small reverb: four feedback combs with a one-pole low-pass at the cutoff in their loops (the
// damping), in parallel, then two Schroeder allpasses. Resonance sets the decay time, Var the size.
#include "FilterBlocks.h"
#include "FractionalDelayLine.h"
#include "VellFilterBase.h"

class VellFilterReverb final : public VellFilterBase
{
public:
    static constexpr int kCombs = 4;
    static constexpr int kAllpasses = 2;
    VellFilterReverb();

    // Seconds to fall by 60 dB for a resonance value: 0.1 s at 0 to 0.8 s at 1.
    static double decayTime60(double resonance);
    // Seconds the tail takes to fall by 160 dB.
    static double decaySeconds(double resonance) { return decayTime60(resonance) * 160.0 / 60.0; }

protected:
    void prepareForRate(double rate) override;
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    void resetState() override;
    void flushTinyState() override;

private:
    filters::FractionalDelayLine comb_[kCombs];
    filters::FractionalDelayLine allpass_[kAllpasses];
    filters::TptOnePole damping_[kCombs];
    int combDelay_[kCombs] = {1, 1, 1, 1};
    int allpassDelay_[kAllpasses] = {1, 1};
    float feedback_[kCombs] = {};
    float allpassGain_[kAllpasses] = {};
    float dampingG_ = 0.5f;
};
