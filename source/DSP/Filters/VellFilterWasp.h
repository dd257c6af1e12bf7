#pragma once
// A two-pole multimode with a saturating band state: Var morphs low-pass (0) through band-pass
// (0.5) to high-pass (1), resonance narrows it. Table A adds its correction to the band state, read
// at the resonance with the band state's and the input's levels.
#include "FilterBlocks.h"
#include "VellFilterBase.h"

class VellFilterWasp final : public VellFilterBase
{
public:
    // Makes table A when it is not made yet (allocates: never on the audio thread).
    VellFilterWasp();

protected:
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    void resetState() override;
    void flushTinyState() override;

private:
    filters::SvfCoefficients c_;
    float low_ = 1.0f;
    float band_ = 0.0f;
    float high_ = 0.0f;
    double resonance_ = 0.0;
    filters::TptSvf svf_;
};
