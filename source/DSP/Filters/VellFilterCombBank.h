#pragma once
// Four feedback combs in parallel at f times 1, 1.5, 2 and 3 (Var 0.5); Var spreads the ratios from
// all at f (0) to their squares (1). Resonance sets the feedback.
#include "FilterBlocks.h"
#include "FractionalDelayLine.h"
#include "VellFilterBase.h"

class VellFilterCombBank final : public VellFilterBase
{
public:
    static constexpr int kCombs = 4;
    VellFilterCombBank();

    // The frequency ratio of comb i for a Var value.
    static double ratio(int comb, double var);
    double decaySeconds() const { return decaySeconds_; }

protected:
    void prepareForRate(double rate) override;
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    void resetState() override;
    void flushTinyState() override {}

private:
    filters::FractionalDelayLine line_[kCombs];
    float delay_[kCombs] = {};
    float feedback_[kCombs] = {};
    float outGain_ = 0.25f;
    double decaySeconds_ = 0.0;
};
