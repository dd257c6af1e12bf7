#pragma once
// A wide band-stop: two notch sections at the cutoff in series, their width from Var (1 to 4
// octaves between the -3 dB points of each section).
#include "FilterBlocks.h"
#include "VellFilterBase.h"

class VellFilterBandReject final : public VellFilterBase
{
protected:
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    void resetState() override;
    void flushTinyState() override;

private:
    filters::SvfCoefficients c_;
    filters::TptSvf svf_[2];
};
