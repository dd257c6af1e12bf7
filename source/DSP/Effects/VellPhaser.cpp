/*
 * Runs each channel through a chain of all-pass sections with feedback and mixes the result with
 * the dry signal. process() first brings gains, pair count and coefficients up to date for the
 * block, then per frame advances the LFO once and gives each channel's chain its own sweep
 * multiplier. Section states and the last chain outputs carry over between blocks until clear()
 * zeroes them.
 */
#include "source/DSP/Effects/VellPhaser.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/ModulationEffectParams.h"

#include <cmath>
#include <numbers>

namespace {

// The sweep's pi, as the phaser has always used it (single precision, a hair above pi).
constexpr float kSweepPi = 3.1419527530670166f;
// Where each pair sits around the centre when Depth 2 is at 1.
constexpr float kSpread[VellPhaser::kMaxPairs] = {3.0f,    1.0f,    -0.5f, -0.75f,  0.75f,  0.5f,
                                                  -0.333f, 0.6667f, 0.2f,  -0.4f,   0.717f, -0.123f,
                                                  1.3f,    -0.1f,   0.1f,  -0.717f, 0.8f,   -0.9f};
// A section's angle stays below pi: beyond it the sine turns negative and the section unstable
// (only reachable below about 40 kHz with Freq and Depth 2 high).
constexpr double kMaxAngle = std::numbers::pi * 0.999;

}  // namespace

VellPhaser::VellPhaser(int32_t instance)
    : VellFXWithLFO(fxPhaserParamSpecs().data(), &FXPhaserParamNames,
                    static_cast<int32_t>(fxPhaserParamSpecs().size()), "FXPhaser", instance)
{
    setSampleRate(sampleRate_);
}

// Freq maps exponentially: 0 gives 20 Hz, 0.5 about 566 Hz, and the 10 kHz cap takes hold from
// about 0.93 up.
float VellPhaser::centreHz(double freq)
{
    return std::min(20.0f * std::exp(6.684611727667928f * static_cast<float>(freq)), 10000.0f);
}

// A rate that is not finite and positive is ignored, since the angles divide by it. The
// coefficients follow at the next block, when updateCoefficients() finds the rate differs from
// cachedRate_.
void VellPhaser::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || rate <= 0.0f)
        return;
    sampleRate_ = rate;
    mix_.resetForRate(rate);
}

void VellPhaser::clear()
{
    left_ = {};
    right_ = {};
    feedbackL_ = feedbackR_ = 0.0f;
}

void VellPhaser::updateCoefficients(const double* params)
{
    const double wet = liveParam(params, kParamWet);
    if (wet != cachedWet_) {
        cachedWet_ = wet;
        MixSmoother::wetDryGains(0.5 * wet, wetGain_, dryGain_);  // the law at pi w / 2
    }
    const double poles = liveParam(params, kParamNumPoles);
    if (poles != cachedPoles_) {
        cachedPoles_ = poles;
        pairs_ = std::clamp(static_cast<int32_t>(toPlainValue(kParamNumPoles, poles)), 1, kMaxPairs);
    }
    const double freq = liveParam(params, kParamFreq);
    const double depth2 = liveParam(params, kParamDepth2);
    const double depth = liveParam(params, kParamDepth);
    if (freq == cachedFreq_ && depth2 == cachedDepth2_ && depth == cachedDepth_ && sampleRate_ == cachedRate_)
        return;
    cachedFreq_ = freq;
    cachedDepth2_ = depth2;
    cachedDepth_ = depth;
    cachedRate_ = sampleRate_;
    const double centre = centreHz(freq);
    sweep_ = static_cast<float>(depth * depth * depth * kSweepPi);
    // All pairs are computed whatever pairs_ is, so a new pole count needs no recalculation. With
    // Freq at 0.5 and Depth 2 at 1, pair 0 sits at (1 + 3) x 566, about 2263 Hz.
    for (int32_t k = 0; k < kMaxPairs; ++k) {
        const double angle = static_cast<double>(kSweepPi) *
                             (1.0 + static_cast<double>(kSpread[k]) * depth2) * centre / sampleRate_;
        coefficients_[static_cast<size_t>(k)] =
            2.0f * std::sin(static_cast<float>(std::min(angle, kMaxAngle)));
    }
}

float VellPhaser::runChain(Chain& states, float x, float multiplier) const
{
    const float eps = epsilon_;
    // Each section computes y[n] = -a x[n] + x[n-1] + a y[n-1] from a single state, so apart from
    // eps it shifts phase and leaves magnitude alone. It is stable while w stays above 0, which
    // holds a between -1 and 1.
    for (int32_t k = 0; k < pairs_; ++k) {
        const float w = multiplier * coefficients_[static_cast<size_t>(k)];
        const float a = (1.0f - w) / (1.0f + w);
        std::array<float, 2>& s = states[static_cast<size_t>(k)];
        float y = s[0] - a * x;
        s[0] = a * y + x + eps;
        x = y;
        y = s[1] - a * x;
        s[1] = a * y + x + eps;
        x = y;
    }
    return x;
}

void VellPhaser::process(float* left, float* right, int32_t count, const double* params,
                         const FXProcessContext& context)
{
    updateCoefficients(params);
    // At a Feedback of 1 the loop gain is 0.99, so the recirculating signal still dies away.
    const auto fb = static_cast<float>(0.99 * liveParam(params, kParamFeedback));
    const auto width = static_cast<float>(liveParam(params, kParamWidth));
    const auto level = static_cast<float>(liveParam(params, kParamLevelOut));
    const LFOControls lfo = readLFOControls(params, kParamRate, kParamBeatSync, kParamSwing);
    const float sweep = 16.0f * sweep_;

    for (int32_t i = 0; i < count; ++i) {
        advanceLFOPhase(lfo, sampleRate_, context);
        const auto phaseL = static_cast<float>(lfoPhase_);
        float phaseR = phaseL + width;
        // One subtraction is enough while phase and width are each at most 1: 0.8 + 0.5 wraps to
        // 0.3.
        if (phaseR > 1.0f)
            phaseR -= 1.0f;
        const float outL = runChain(left_, fb * feedbackL_ + left[i], sweep * lfoTriangle(phaseL) + 1.0f);
        const float outR = runChain(right_, fb * feedbackR_ + right[i], sweep * lfoTriangle(phaseR) + 1.0f);
        feedbackL_ = outL;
        feedbackR_ = outR;
        // Alternates between 0 and 1e-18, an inaudible offset that keeps decaying states out of
        // the slow denormal range.
        epsilon_ = 1e-18f - epsilon_;
        mix_.process(left[i], right[i], outL, outR, wetGain_, dryGain_, level);
    }
}
