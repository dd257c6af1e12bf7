/*
 * Thickens a stereo signal with two modulated delay voices per channel. For each block, process
 * refreshes the cached gains, delay targets and filter coefficients; for each sample it advances
 * one shared LFO phase, glides the four delays, sums each channel's two lines, filters the sum and
 * mixes it with the input. Values derived from the sample rate are cached, so a rate change has to
 * invalidate them.
 */
#include "source/DSP/Effects/VellChorus.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/Filters/FilterBlocks.h"
#include "source/Parameters/Definitions/ModulationEffectParams.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
}

VellChorus::VellChorus(int32_t instance)
    : VellFXWithLFO(fxChorusParamSpecs().data(), &FXChorusParamNames,
                    static_cast<int32_t>(fxChorusParamSpecs().size()), "FXChorus", instance)
{
    setSampleRate(sampleRate_);
}

void VellChorus::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || rate <= 0.0f)
        return;
    sampleRate_ = rate;
    // The coefficient is 1/31 at 44100 and 1/61 at 88200, so the delay glide lasts about the same
    // time at either rate.
    delaySmoothing_ = 44100.0f / (rate * 30.0f + 44100.0f);
    mix_.resetForRate(rate);
    for (ModDelayLine& line : lines_)
        line.setSmoothing(50.0 / rate);
    // The delay targets are in samples and the filter depends on the rate, so an impossible value
    // forces both to be recomputed. The wet gains don't depend on the rate and keep their cache.
    cachedFilt_ = cachedDelay_ = cachedDelay2_ = -1e300;
}

void VellChorus::clear()
{
    for (ModDelayLine& line : lines_)
        line.clear();
    for (LimitedStateVariable& f : filters_)
        f.clear();
    cachedFilt_ = cachedDelay_ = cachedDelay2_ = -1e300;
}

int32_t VellChorus::tailSamples(double /*sampleRate*/) const
{
    double longest = 0.0;
    for (const ModDelayLine& line : lines_)
        longest = std::max(longest, line.delay());
    // The added sample covers the fraction lost in the cast.
    return static_cast<int32_t>(longest) + 1;
}

void VellChorus::updateCoefficients(const double* params)
{
    const double wet = liveParam(params, kParamWet);
    if (wet != cachedWet_) {
        cachedWet_ = wet;
        MixSmoother::wetDryGains(wet, wetGain_, dryGain_);
    }
    const double delay = liveParam(params, kParamDelay);
    if (delay != cachedDelay_) {
        cachedDelay_ = delay;
        // The square gives finer control over short times: at 44100, a setting of 0 gives 4.41
        // samples (0.1 ms), 0.5 gives 224.9 and 1 gives 886.4 (20.1 ms).
        targetDelay_[kLeft1] = targetDelay_[kRight1] =
            static_cast<float>((0.02 * delay * delay + 0.0001) * sampleRate_);
    }
    const double delay2 = liveParam(params, kParamDelay2);
    if (delay2 != cachedDelay2_) {
        cachedDelay2_ = delay2;
        targetDelay_[kLeft2] = targetDelay_[kRight2] =
            static_cast<float>((0.02 * delay2 * delay2 + 0.0001) * sampleRate_);
    }
    const double filt = liveParam(params, kParamFilt);
    if (filt != cachedFilt_) {
        cachedFilt_ = filt;
        const double fc = 50.0 * std::pow(300.0, filt);
        // The cutoff runs from 50 Hz to 15 kHz, about 866 Hz at 0.5. It is halved against the rate
        // because process steps the filter twice per sample, and the cap at 0.25 keeps f at or
        // below about 1.414.
        const float s = std::sin(static_cast<float>(kPi * std::min(0.5 * fc / sampleRate_, 0.25)));
        filterF_ = 2.0f * s;
        filterQ_ = std::min({2.0f / filterF_ - s, 2.0f, 0.70643127f});
    }
}

void VellChorus::process(float* left, float* right, int32_t count, const double* params,
                         const FXProcessContext& context)
{
    updateCoefficients(params);
    const auto fb = static_cast<float>(0.95 * liveParam(params, kParamFeedback));
    const double depthN = liveParam(params, kParamDepth);
    const auto depth = static_cast<float>(depthN * depthN * sampleRate_ * 0.125);
    const auto level = static_cast<float>(liveParam(params, kParamLevelOut));
    const bool highPass = liveParam(params, kParamFiltMode) >= 0.5;
    const LFOControls lfo = readLFOControls(params, kParamRate, kParamBeatSync, kParamSwing);
    const float f = filterF_, q = filterQ_, smoothing = delaySmoothing_;

    for (int32_t i = 0; i < count; ++i) {
        advanceLFOPhase(lfo, sampleRate_, context);
        auto phase = static_cast<float>(lfoPhase_);
        if (phase > 1.0f)
            phase -= 1.0f;
        for (int32_t v = 0; v < kNumVoices; ++v) {
            // The voices sit a quarter cycle apart in line order, so the two voices of one
            // channel, 0 and 2 or 1 and 3, are half a cycle apart and sweep against each other.
            float p = phase + 0.25f * static_cast<float>(v);
            if (p > 1.0f)
                p -= 1.0f;
            float& d = smoothedDelay_[static_cast<size_t>(v)];
            d += (lfoTriangle(p) * depth + targetDelay_[static_cast<size_t>(v)] - d) * smoothing;
        }
        const float xL = filters::softClip(left[i] / 64.0f);
        const float xR = filters::softClip(right[i] / 64.0f);
        const float wL = lines_[kLeft2].process(xL, fb, smoothedDelay_[kLeft2]) +
                         lines_[kLeft1].process(xL, fb, smoothedDelay_[kLeft1]);
        const float wR = lines_[kRight1].process(xR, fb, smoothedDelay_[kRight1]) +
                         lines_[kRight2].process(xR, fb, smoothedDelay_[kRight2]);
        float out[2];
        const float wet[2] = {wL, wR};
        for (int c = 0; c < 2; ++c) {
            LimitedStateVariable& filter = filters_[static_cast<size_t>(c)];
            // The first step only advances the state; the output comes from the second, which
            // matches the halved cutoff in updateCoefficients.
            filter.step(wet[c], f, q);
            const float high = filter.step(wet[c], f, q);
            out[c] = highPass ? high : filter.low;
        }
        // Two voices are summed per channel, so 32 rather than 64 undoes the input scaling and
        // gives their average.
        mix_.process(left[i], right[i], 32.0f * out[0], 32.0f * out[1], wetGain_, dryGain_, level);
    }
}
