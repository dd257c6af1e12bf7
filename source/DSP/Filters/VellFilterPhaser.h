#pragma once
// Phasers: 2 to 8 first-order allpass stages around the cutoff, spread apart by Var, mixed with the
// input (+ or - sign: a chain of n stages then has n/2 notches), with feedback from resonance that
// may pass one-pole filters. Without the dry mix and the feedback the chain is a pure allpass (the
// diffuser).
#include "FilterBlocks.h"
#include "VellFilterBase.h"

class VellFilterPhaser final : public VellFilterBase
{
public:
    struct Design
    {
        int stages = 4;
        bool positive = true;
        filters::LoopFilterKind loop = filters::LoopFilterKind::None;  // Var damps it when present
        bool mixDry = true;
        bool feedback = true;
    };
    explicit VellFilterPhaser(const Design& design);

    static constexpr int kMaxStages = 8;
    // Octaves between neighbouring stages for a Var value (Var spreads when no loop filter is set).
    static double stageSpreadOctaves(double var);

protected:
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    void resetState() override;
    void flushTinyState() override;

private:
    Design design_;
    float G_[kMaxStages] = {};
    float feedback_ = 0.0f;
    float outGain_ = 1.0f;
    float last_ = 0.0f;
    filters::FirstOrderAllpass stage_[kMaxStages];
    filters::LoopFilter loop_;
};
