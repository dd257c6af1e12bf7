#pragma once
// Four Schroeder allpasses in series, their delays fractions of 1/f (whole samples): a flat
// magnitude with a dense, turning phase. Var sets the diffusion (the allpass gain).
#include "FilterBlocks.h"
#include "FractionalDelayLine.h"
#include "VellFilterBase.h"

class VellFilterAllpassChain final : public VellFilterBase
{
public:
    static constexpr int kStages = 4;
    VellFilterAllpassChain();

protected:
    void prepareForRate(double rate) override;
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    void resetState() override;
    void flushTinyState() override {}

private:
    filters::FractionalDelayLine line_[kStages];
    int delay_[kStages] = {1, 1, 1, 1};
    float gain_[kStages] = {};
};
