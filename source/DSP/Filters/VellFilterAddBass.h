#pragma once
// A bass enhancer: a low-pass at the cutoff, saturated and added to the input; Var sets how much.
// The cutoff knob spans about 40 to 771 Hz (the range its parameter shows for this type).
#include "FilterBlocks.h"
#include "VellFilterBase.h"

class VellFilterAddBass final : public VellFilterBase
{
public:
    // Hz of a cutoff pitch 0..1.06875 on this type's narrow range.
    static double bassCutoffHz(double pitch, double tuningReference);

protected:
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    void resetState() override;
    void flushTinyState() override;

private:
    filters::SvfCoefficients c_;
    float amount_ = 0.0f;
    filters::TptSvf svf_;
};
