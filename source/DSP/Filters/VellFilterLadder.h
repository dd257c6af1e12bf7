#pragma once
// Ladder low-pass: four saturating stages in one loop with feedback from the last stage (4 r, self-
// oscillating at the cutoff at resonance 1), the output tapped after stage 1..4 (6..24 dB per
// octave). The loop is solved without delay for its linear part; the tanh of each stage input and
// of the fed-back signal keep it bounded. Voicings:
// - Standard: Var hardens the stage saturation.
// - Transistor: Var drives the input harder into the stages.
// - Acid: Var saturates the feedback harder (a softer, accent-like resonance).
// - Tap: Var moves the output from the fourth stage to the second.
// - Dirty: Var makes the stage saturation asymmetric (even harmonics).
#include "FilterBlocks.h"
#include "VellFilterBase.h"

class VellFilterLadder final : public VellFilterBase
{
public:
    enum class Voicing
    {
        Standard,
        Transistor,
        Acid,
        Tap,
        Dirty
    };
    // tap 1..4
    explicit VellFilterLadder(int tap, Voicing voicing = Voicing::Standard);

protected:
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    // Both channels in the two lanes of one loop, each lane rounded as processBlock rounds it.
    bool processPairBlock(VellFilterBase& partner, float* own, float* other, int count) override;
    void resetState() override;
    void flushTinyState() override;

private:
    int tap_;
    Voicing voicing_;
    float G_ = 0.0f;
    float feedback_ = 0.0f;
    float loopNorm_ = 1.0f;
    float hardness_ = 1.0f;
    float bias_ = 0.0f;        // offset of the stage saturation (asymmetry)
    float biasOut_ = 0.0f;     // the saturation's value at the offset
    float stageScale_ = 1.0f;  // 1 / the saturation's slope at the offset
    float feedbackHardness_ = 1.0f;
    float tapWeight_[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    filters::LadderStage stages_[4];
};
