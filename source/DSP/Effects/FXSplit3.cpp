/*
 * Splits each stereo sample into three bands by chaining two crossovers per channel, the second
 * working on what the first leaves above its frequency.
 */
#include "source/DSP/Effects/FXSplit3.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/Effects/FXSplit.h"
#include "source/Parameters/Definitions/EffectModuleParams.h"

// Bypasses start at parameter 3, the solo is 6 and module counts start at 7, so the spec rows must
// keep this order.
FXSplit3::FXSplit3(int32_t instance)
    : FXSplitBase(fxSplit3ParamSpecs().data(), &FXSplit3ParamNames,
                  static_cast<int32_t>(fxSplit3ParamSpecs().size()), "FXSplit3", instance, 3, 3, 6, 7)
{}

void FXSplit3::splitIntoBands(float left, float right)
{
    LinkwitzRileyCrossover* pairs[2] = {first_, second_};
    const int32_t index[2] = {kParamFreq, kParamFreq2};
    for (int k = 0; k < 2; ++k) {
        const double v = liveParam(valuesData, index[k]);
        // Each frequency has its own cache, so moving one leaves the other pair's coefficients
        // alone.
        if (v != cachedFreq_[k]) {
            cachedFreq_[k] = v;
            pairs[k][0].setFrequency(crossoverHzOf(v), rate());
            pairs[k][1].setFrequency(crossoverHzOf(v), rate());
        }
    }
    float restL = 0.0f, restR = 0.0f;
    first_[0].split(left, bands_[0].left, restL);
    // With crossover 2 set below crossover 1, band 2 keeps only what passes both slopes.
    second_[0].split(restL, bands_[1].left, bands_[2].left);
    first_[1].split(right, bands_[0].right, restR);
    second_[1].split(restR, bands_[1].right, bands_[2].right);
}

void FXSplit3::clearCrossovers()
{
    for (int c = 0; c < 2; ++c) {
        first_[c].clear();
        second_[c].clear();
    }
}
