#pragma once
// A band-pass whose output returns through a tanh to its input: resonance sets the feedback, Var
// how hard the returning signal saturates (small signals keep a loop gain below one). The
// three-stage form runs the loop through two more one-pole low-passes at the cutoff and gives the
// band-pass or the last low-pass.
#include "FilterBlocks.h"
#include "VellFilterBase.h"

class VellFilterScream final : public VellFilterBase
{
public:
    enum class Output
    {
        Band,  // the band-pass of the one-stage loop
        ThreeStageLow,
        ThreeStageBand
    };
    explicit VellFilterScream(Output output);

protected:
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    void resetState() override;
    void flushTinyState() override;

private:
    Output output_;
    filters::SvfCoefficients c_;
    float G_ = 0.0f;
    float feedback_ = 0.0f;
    float hardness_ = 1.0f;
    float invHardness_ = 1.0f;
    float last_ = 0.0f;
    filters::TptSvf svf_;
    filters::TptOnePole low_[2];
};
