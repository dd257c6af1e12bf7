/*
 * Each sample advances the LFO, smooths a triangle per channel and uses it as the delay time of
 * that channel's feedback line. The line is fed with the clipped and low-passed input, while the
 * dry part of the mix stays unclipped. Filter and smoothing coefficients depend on the sample rate
 * alone and are set in setSampleRate, so process only reads them.
 */
#include "source/DSP/Effects/VellFlanger.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/Filters/FilterBlocks.h"
#include "source/Parameters/Definitions/ModulationEffectParams.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
}

VellFlanger::VellFlanger(int32_t instance)
    : VellFXWithLFO(fxFlangerParamSpecs().data(), &FXFlangerParamNames,
                    static_cast<int32_t>(fxFlangerParamSpecs().size()), "FXFlanger", instance)
{
    // Without this the filter coefficients would still be 0 in the first process.
    setSampleRate(sampleRate_);
}

void VellFlanger::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || rate <= 0.0f)
        return;
    sampleRate_ = rate;
    for (ModDelayLine& line : lines_)
        line.setSmoothing(50.0 / rate);
    const double s = std::sin(kPi * std::min(4000.0 / rate, 0.25));
    filterF_ = static_cast<float>(2.0 * s);
    // The first term is this filter form's stability bound, 2/f - f/2. At 44.1 kHz it is about 3.3
    // and the fixed damping wins; at the 0.25 cap it falls to 0.71 and takes over.
    filterQ_ = static_cast<float>(std::min({2.0 / (2.0 * s) - s, 2.0, 0.87531734}));
    for (LimitedStateVariable& f : inputFilters_)
        f.clear();
    mix_.resetForRate(rate);
    // Gives 1/301 at 44.1 kHz and 1/601 at 88.2 kHz, so the sweep settles in about 7 ms at either
    // rate.
    sweepSmoothing_ = 44100.0f / (rate * 300.0f + 44100.0f);
}

void VellFlanger::clear()
{
    for (ModDelayLine& line : lines_)
        line.clear();
    for (LimitedStateVariable& f : inputFilters_)
        f.clear();
}

void VellFlanger::process(float* left, float* right, int32_t count, const double* params,
                          const FXProcessContext& context)
{
    const double wet = liveParam(params, kParamWet);
    if (wet != cachedWet_) {
        cachedWet_ = wet;
        MixSmoother::wetDryGains(0.5 * wet, wetGain_, dryGain_);  // the law at pi w / 2
    }
    const double depth = liveParam(params, kParamDepth);
    const float base = sampleRate_ * 0.0001f;
    // The triangle peaks at 0.5, so half of this range is reached: 3.5 ms at full depth.
    const auto range = static_cast<float>(sampleRate_ * 0.007 * depth);
    // The 0.99 keeps the loop gain below 1 at full feedback.
    const auto fb = static_cast<float>(0.99 * liveParam(params, kParamFeedback));
    const auto width = static_cast<float>(liveParam(params, kParamWidth));
    const auto level = static_cast<float>(liveParam(params, kParamLevelOut));
    const LFOControls lfo = readLFOControls(params, kParamRate, kParamBeatSync, kParamSwing);
    const float f = filterF_, q = filterQ_, smoothing = sweepSmoothing_;

    for (int32_t i = 0; i < count; ++i) {
        advanceLFOPhase(lfo, sampleRate_, context);
        // Must follow advanceLFOPhase, which sets the division to -1 at rate 0. Depth then scales
        // the range and sets the phase too: 0.5 gives a triangle of 0.5 and 1.75 ms above the
        // base.
        if (lfoDivision_ < 0)
            lfoPhase_ = depth;
        const auto phaseL = static_cast<float>(lfoPhase_);
        float phaseR = phaseL + width;
        if (phaseR >= 1.0f)
            phaseR -= 1.0f;
        sweep_[0] += (lfoTriangle(phaseL) - sweep_[0]) * smoothing;
        sweep_[1] += (lfoTriangle(phaseR) - sweep_[1]) * smoothing;
        const float in[2] = {filters::softClip(left[i]), filters::softClip(right[i])};
        float out[2];
        for (int c = 0; c < 2; ++c) {
            LimitedStateVariable& filter = inputFilters_[static_cast<size_t>(c)];
            // Two steps on the same input run the filter at twice the sample rate, which keeps it
            // stable at higher coefficients.
            filter.step(in[c], f, q);
            filter.step(in[c], f, q);
            out[c] = lines_[static_cast<size_t>(c)].process(filter.low, fb,
                                                            sweep_[static_cast<size_t>(c)] * range + base);
        }
        mix_.process(left[i], right[i], out[0], out[1], wetGain_, dryGain_, level);
    }
}
