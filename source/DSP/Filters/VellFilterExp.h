#pragma once
// Four one-pole low-passes in one loop with exponentially spaced corners (the cutoff times
// 2^(i s), s up to 1.5 octaves by Var) and feedback from resonance: a low-pass, or the band-pass
// of the first stage less the last.
#include "FilterBlocks.h"
#include "VellFilterBase.h"

class VellFilterExp final : public VellFilterBase
{
public:
    explicit VellFilterExp(bool bandPass);

protected:
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    void resetState() override;
    void flushTinyState() override;

private:
    bool bandPass_;
    float G_[4] = {};
    float feedback_ = 0.0f;
    float loopNorm_ = 1.0f;
    float outGain_ = 1.0f;
    filters::TptOnePole stage_[4];
};
