#pragma once
// Low- and high-pass of order 1..4 with Butterworth sections: a one-pole (order 1), a
// state-variable section (2), both (3), or two state-variable sections (4). Resonance narrows
// the last state-variable section. Var is unused.
#include "FilterBlocks.h"
#include "VellFilterBase.h"

class VellFilterButterworth final : public VellFilterBase
{
public:
    VellFilterButterworth(int order, bool highPass);

protected:
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    bool processPairBlock(VellFilterBase& partner, float* own, float* other, int count) override;
    void resetState() override;
    void flushTinyState() override;

private:
    int order_;
    bool highPass_;
    float onePoleG_ = 0.0f;
    filters::SvfCoefficients first_;
    filters::SvfCoefficients second_;
    filters::TptOnePole onePole_;
    filters::TptSvf svf1_;
    filters::TptSvf svf2_;
};
