#pragma once
// Band-pass (unity peak), peak (a boost of the Var gain at the cutoff) and notch, each of one or
// two state-variable stages. Resonance narrows the band; for band-pass and notch Var widens it.
#include "FilterBlocks.h"
#include "VellFilterBase.h"

class VellFilterResonantBand final : public VellFilterBase
{
public:
    enum class Kind
    {
        BandPass,
        Peak,
        Notch
    };
    VellFilterResonantBand(Kind kind, int stages);

    // The boost of a peak type at the cutoff in dB for a Var value: 6 dB at 0 to 24 dB at 1.
    static double peakGainDb(double var);

protected:
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    bool processPairBlock(VellFilterBase& partner, float* own, float* other, int count) override;
    void resetState() override;
    void flushTinyState() override;

private:
    Kind kind_;
    int stages_;
    filters::SvfCoefficients c_;
    float bandWeight_ = 0.0f;  // added multiple of the normalised band output per stage
    filters::TptSvf svf_[2];
};
