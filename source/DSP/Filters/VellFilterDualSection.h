#pragma once
// Two sections of the standard kinds in series: the first at the cutoff, the second spaced from it
// by Var (-4 octaves at 0, the same cutoff at 0.5, +4 octaves at 1). Each section is the standard
// model of its kind with its own resonance and Var 0; where two resonant peaks meet, the output
// is turned down to keep the pair's peak below +24 dB.
#include "VellFilterBase.h"

#include <memory>

class VellFilterDualSection final : public VellFilterBase
{
public:
    // firstType and secondType are standard types (0..17).
    VellFilterDualSection(int firstType, int secondType);

    // Cutoff pitch offset of the second section for a Var value.
    static double secondPitchOffset(double var);

protected:
    void prepareForRate(double rate) override;
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    bool processPairBlock(VellFilterBase& partner, float* own, float* other, int count) override;
    void resetState() override;
    void flushTinyState() override {}

private:
    std::unique_ptr<VellFilterBase> first_;
    std::unique_ptr<VellFilterBase> second_;
    int firstType_;
    int secondType_;
    float outGain_ = 1.0f;
};
