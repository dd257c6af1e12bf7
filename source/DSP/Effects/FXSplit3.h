// Three frequency bands: crossover 1 splits off band 1, crossover 2 splits the rest into bands
// 2 and 3. The two frequencies are independent and not sorted.
#pragma once

#include "source/DSP/Effects/FXSplitBase.h"
#include "source/DSP/Effects/LinkwitzRileyCrossover.h"

class FXSplit3 final : public FXSplitBase
{
public:
    static constexpr int32_t kParamFreq = 1;
    static constexpr int32_t kParamFreq2 = 2;

    explicit FXSplit3(int32_t instance);

    void invalidateCrossover() override { cachedFreq_[0] = cachedFreq_[1] = -1e300; }

protected:
    void splitIntoBands(float left, float right) override;
    void clearCrossovers() override;

private:
    LinkwitzRileyCrossover first_[2];
    LinkwitzRileyCrossover second_[2];
    double cachedFreq_[2] = {-1e300, -1e300};
};
