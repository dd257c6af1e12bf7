#pragma once
// A zero-delay four-pole ladder (Var hardens its saturation) whose output table B corrects, read
// at the resonance with the loop's input and output levels.
#include "VellFilterBase.h"
#include "VellFilterLadder.h"

class VellFilterSEM final : public VellFilterBase
{
public:
    // Makes table B when it is not made yet (never on the audio thread).
    VellFilterSEM();

protected:
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    bool processPairBlock(VellFilterBase& partner, float* own, float* other, int count) override;
    void resetState() override;
    void flushTinyState() override {}

private:
    static constexpr int kBlock = 64;
    VellFilterLadder ladder_{4};
    double resonance_ = 0.0;
};
