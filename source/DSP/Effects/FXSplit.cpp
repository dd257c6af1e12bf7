/*
 * Splits each stereo sample into a low and a high band with one crossover per channel, and holds
 * the frequency mapping the three-band splitter also uses.
 */
#include "source/DSP/Effects/FXSplit.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/EffectModuleParams.h"

#include <cmath>

// Exponential, so equal steps are equal frequency ratios: 0.5 gives the geometric mean, about 656
// Hz between 21.5 Hz and 20 kHz.
double crossoverHzOf(double normalized)
{
    return kCrossoverMinHz * std::pow(kCrossoverMaxHz / kCrossoverMinHz, normalized);
}

FXSplit::FXSplit(int32_t instance)
    : FXSplitBase(fxSplitParamSpecs().data(), &FXSplitParamNames,
                  static_cast<int32_t>(fxSplitParamSpecs().size()), "FXSplit", instance, 2, 2, 4, 5)
{}

void FXSplit::splitIntoBands(float left, float right)
{
    const double v = liveParam(valuesData, kParamFreq);
    // Coefficients are recomputed only when the value differs; the -1e300 start value forces the
    // first pass.
    if (v != cachedFreq_) {
        cachedFreq_ = v;
        for (auto& c : crossover_)
            c.setFrequency(crossoverHzOf(v), rate());
    }
    crossover_[0].split(left, bands_[0].left, bands_[1].left);
    crossover_[1].split(right, bands_[0].right, bands_[1].right);
}

void FXSplit::clearCrossovers()
{
    for (auto& c : crossover_)
        c.clear();
}
