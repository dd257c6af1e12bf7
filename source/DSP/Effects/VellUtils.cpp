/*
 * Applies balance and polarity gains, rebuilds the stereo image from mid and side, then filters
 * and mixes it with the dry input. process() compares each normalized parameter with its cached
 * value and recomputes gains or coefficients only on a change. The frame loop smooths the channel
 * gains and width sample by sample, while filter coefficients switch at block starts.
 */
#include "source/DSP/Effects/VellUtils.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/EffectModuleParams.h"

#include <algorithm>
#include <cmath>

VellUtils::VellUtils(int32_t instance)
    : VellFX(fxUtilsParamSpecs().data(), &FXUtilsParamNames, static_cast<int32_t>(fxUtilsParamSpecs().size()),
             "FXUtils", instance)
{
    setSampleRate(sampleRate_);
}

double VellUtils::plainOf(int32_t index, double normalized) const
{
    return mapNormalizedToPlain(normalized, param(index).spec);
}

void VellUtils::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || rate <= 0.0f)
        return;
    sampleRate_ = rate;
    const float base = MixSmoother::baseCoefficientAt(rate);
    for (MixSmoother::Smoother* s : {&leftGain_, &rightGain_, &widthSmoother_, &output_.processedSmoother,
                                     &output_.bufferSmoother, &output_.levelSmoother}) {
        s->base = base;
        s->first = s->second = 0.0f;
    }
    // Only the caches of rate-dependent values are voided; wet and width results hold at any rate.
    cachedXover_ = cachedHPF_ = cachedLPF_ = -1e300;
}

// Only filter memory is emptied. The smoothers keep their values, so there is no fade-in as after
// setSampleRate().
void VellUtils::clear()
{
    sideHighPass_.clear();
    for (int c = 0; c < 2; ++c) {
        highPass_[c].clear();
        lowPass_[c].clear();
    }
}

void VellUtils::process(float* left, float* right, int32_t count, const double* params,
                        const FXProcessContext& /*context*/)
{
    const double wet = liveParam(params, kParamWet);
    if (wet != cachedWet_) {
        cachedWet_ = wet;
        MixSmoother::wetDryGains(wet, wetGain_, dryGain_);
    }
    const auto xover = static_cast<double>(static_cast<float>(liveParam(params, kParamLFXover)));
    const double mono = liveParam(params, kParamLFMono) >= 0.5 ? 1.0 : 0.0;
    // While Mono Side is off, a moved crossover is only noted in the cache. Switching it on
    // changes mono, which triggers the calculation with the current crossover and rate.
    if ((xover != cachedXover_ || mono != cachedMono_) && mono != 0.0)
        sideCoefficients_ = EffectFilterCoefficients::at(plainOf(kParamLFXover, xover), sampleRate_);
    cachedXover_ = xover;
    cachedMono_ = mono;
    const double hpf = liveParam(params, kParamHPF);
    if (hpf != cachedHPF_) {
        cachedHPF_ = hpf;
        highCoefficients_ = EffectFilterCoefficients::at(plainOf(kParamHPF, hpf), sampleRate_);
    }
    const double lpf = liveParam(params, kParamLPF);
    if (lpf != cachedLPF_) {
        cachedLPF_ = lpf;
        lowCoefficients_ = EffectFilterCoefficients::at(plainOf(kParamLPF, lpf), sampleRate_);
    }
    const double width = liveParam(params, kParamWidth);
    if (width != cachedWidth_) {
        cachedWidth_ = width;
        // A plain width of 100 gives 0.5, the neutral value: mid + side is then exactly the left
        // input and mid - side the right. 0 leaves only mid.
        width_ = static_cast<float>(plainOf(kParamWidth, width) * 0.005);
    }
    const double balance = liveParam(params, kParamBalance);
    // At 0.5 both gains are 1. Moving away only lowers the opposite side: 0.25 keeps left at 1 and
    // halves right.
    float gainL = static_cast<float>(std::min(2.0 - 2.0 * balance, 1.0));
    float gainR = static_cast<float>(std::min(2.0 * balance, 1.0));
    // The sign is part of the smoother's target, so a polarity switch glides through zero instead
    // of jumping.
    if (liveParam(params, kParamPolarityL) >= 0.5)
        gainL = -gainL;
    if (liveParam(params, kParamPolarityR) >= 0.5)
        gainR = -gainR;
    const auto level = static_cast<float>(liveParam(params, kParamLevelOut));
    const bool monoSide = mono != 0.0;

    for (int32_t i = 0; i < count; ++i) {
        const float gl = leftGain_.step(gainL);
        const float gr = rightGain_.step(gainR);
        const float wd = widthSmoother_.step(width_);
        const float L = left[i], R = right[i];
        // The gains come before the mid/side split, so with one polarity flipped, identical inputs
        // end up entirely in side, where width and Mono Side act on them.
        float side = (gl * L - gr * R) * wd;
        const float mid = (gr * R + gl * L) * 0.5f;
        if (monoSide)
            side = sideHighPass_.run(side, sideCoefficients_);
        float l = highPass_[0].run(mid + side, highCoefficients_);
        float r = highPass_[1].run(mid - side, highCoefficients_);
        l = lowPass_[0].lowpass(l, lowCoefficients_);
        r = lowPass_[1].lowpass(r, lowCoefficients_);
        output_.process(left[i], right[i], l, r, wetGain_, dryGain_, level);
    }
}
