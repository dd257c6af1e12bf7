#pragma once
// The one-knob filter of a mixer: below the middle of the cutoff range a low-pass sweeps down from
// the top, above it a high-pass sweeps up from the bottom; around the middle the input passes
// untouched. Var adds resonance.
#include "FilterBlocks.h"
#include "VellFilterBase.h"

class VellFilterDJMixer final : public VellFilterBase
{
public:
    // The knob's dead band around its middle, as a fraction of the cutoff range on each side.
    static constexpr double kDeadBand = 0.05;

protected:
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    void resetState() override;
    void flushTinyState() override;

private:
    filters::SvfCoefficients c_;
    bool highPass_ = false;
    float amount_ = 0.0f;  // 0 = the input, 1 = the filter
    filters::TptSvf svf_;
};
