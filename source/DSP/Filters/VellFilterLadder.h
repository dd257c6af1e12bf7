#pragma once
// Ladder low-pass: four tanh stages in one loop with feedback 4 r from the last stage, the output
// tapped after stage 1..4 (6..24 dB per octave). The loop is solved without delay for the linear
// part; the tanh of each stage input keeps it bounded up to self-oscillation.
// Var hardens the stage saturation.
#include "FilterBlocks.h"
#include "VellFilterBase.h"

class VellFilterLadder final : public VellFilterBase
{
public:
    // tap 1..4
    explicit VellFilterLadder(int tap);

protected:
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    void resetState() override;
    void flushTinyState() override;

private:
    int tap_;
    float G_ = 0.0f;
    float feedback_ = 0.0f;
    float loopNorm_ = 1.0f;
    float hardness_ = 1.0f;
    float invHardness_ = 1.0f;
    filters::LadderStage stages_[4];
};
