// Two frequency bands: low and high of a Linkwitz-Riley crossover.
#pragma once

#include "source/DSP/Effects/FXSplitBase.h"
#include "source/DSP/Effects/LinkwitzRileyCrossover.h"

class FXSplit final : public FXSplitBase
{
public:
    static constexpr int32_t kParamFreq = 1;

    explicit FXSplit(int32_t instance);

    void invalidateCrossover() override { cachedFreq_ = -1e300; }

protected:
    void splitIntoBands(float left, float right) override;
    void clearCrossovers() override;

private:
    LinkwitzRileyCrossover crossover_[2];
    double cachedFreq_ = -1e300;
};

// The crossover frequency of a normalised value (clamped to 0..1), 21.5 Hz to 20 kHz.
double crossoverHzOf(double normalized);
