/*
 * Turns the live parameters into delay lengths, feedback gains and filter coefficients at the
 * start of a block, then runs the samples through two delay lines and a band-pass in one of three
 * routings. Derived values are recomputed only when their inputs differ from cached copies, so
 * setSampleRate spoils some of those copies to force a refresh. The last feedback samples are kept
 * between blocks, which lets echoes continue across them. Parameter writes take a separate path
 * that snaps offsets and copies linked values to the partner.
 */
#include "source/DSP/Effects/VellDelay.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/Parameters/Definitions/ModulationEffectParams.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// The clamp keeps tan away from its pole at half the sample rate. k is 2 sinh(ln 2 / 2 * octaves),
// the inverse of Q: one octave gives 0.7071, so Q is about 1.414.
DelayBandpass::Coefficients DelayBandpass::Coefficients::at(double fc, double octaves, double rate)
{
    const double g = std::tan(std::numbers::pi * std::min(fc, 0.45 * rate) / rate);
    const double k = 2.0 * std::sinh(0.34657359027997264 * octaves);
    return {static_cast<float>(g), static_cast<float>(k), static_cast<float>(1.0 / ((k + g) * g + 1.0))};
}

VellDelay::VellDelay(int32_t instance)
    : VellFX(fxDelayParamSpecs().data(), &FXDelayParamNames, static_cast<int32_t>(fxDelayParamSpecs().size()),
             "FXDelay", instance)
{
    setSampleRate(sampleRate_);
}

bool VellDelay::setParamNormalized(int32_t index, double value, uint8_t writer)
{
    // For example 0.85 is stored as 0.8333, and updateDelays adds 0.5 to get the factor 4/3.
    if (index == kParamOffsetL || index == kParamOffsetR) {
        // The offset factors 4/3 and 2/3 catch the knob.
        if (value > 0.79 && value < 0.87)
            value = 0.8333333333333333;
        else if (value > 0.12 && value < 0.2)
            value = 0.1666666666666666;
    }
    const bool changed = VellFX::setParamNormalized(index, value, writer);
    // The new value is already stored, so link can copy it. linking_ stops a call that re-enters
    // through paramOutput from linking back.
    if (linking_ || param(kParamLink).plain == 0.0)
        return changed;
    linking_ = true;
    switch (index) {
    case kParamTimeL:
        link(kParamTimeL, kParamTimeR, writer);
        break;
    case kParamTimeR:
        link(kParamTimeR, kParamTimeL, writer);
        break;
    case kParamOffsetL:
        link(kParamOffsetL, kParamOffsetR, writer);
        break;
    case kParamOffsetR:
        link(kParamOffsetR, kParamOffsetL, writer);
        break;
    case kParamLink:
        link(kParamTimeL, kParamTimeR, writer);
        link(kParamOffsetL, kParamOffsetR, writer);
        break;
    default:
        break;
    }
    linking_ = false;
    return changed;
}

// Calls the base setter directly, so the copied value is neither snapped nor linked again.
void VellDelay::link(int32_t from, int32_t to, uint8_t writer)
{
    VellFX::setParamNormalized(to, param(from).normalized, writer);
    if (paramOutput)
        paramOutput->effectParamChanged(*this, to);
}

void VellDelay::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || rate <= 0.0f)
        return;
    sampleRate_ = rate;
    mix_.resetForRate(rate);
    for (DelayLine& line : lines_)
        line.setSampleRate(rate);
    // Parameters do not reach -1e300, so the next block recomputes the filter and both delays; one
    // stale time is enough because updateDelays tests its inputs together.
    cachedFreq_ = cachedTimeL_ = -1e300;
}

void VellDelay::takeRingPages()
{
    for (DelayLine& line : lines_)
        line.takePages();
}

void VellDelay::clear()
{
    for (DelayLine& line : lines_)
        line.clear();
    for (DelayBandpass& f : filters_)
        f.clear();
    wetL_ = wetR_ = 0.0f;
}

void VellDelay::updateDelays(const double* params, double beatsPerSample)
{
    const double sync = liveParam(params, kParamBeatSync);
    const double linked = liveParam(params, kParamLink);
    const double offsetL = liveParam(params, kParamOffsetL), offsetR = liveParam(params, kParamOffsetR);
    const double timeL = liveParam(params, kParamTimeL), timeR = liveParam(params, kParamTimeR);
    if (beatsPerSample == cachedBeatsPerSample_ && sync == cachedBeatSync_ && linked == cachedLink_ &&
        offsetL == cachedOffsetL_ && offsetR == cachedOffsetR_ && timeL == cachedTimeL_ &&
        timeR == cachedTimeR_)
        return;
    cachedBeatsPerSample_ = beatsPerSample;
    cachedBeatSync_ = sync;
    cachedLink_ = linked;
    cachedOffsetL_ = offsetL;
    cachedOffsetR_ = offsetR;
    cachedTimeL_ = timeL;
    cachedTimeR_ = timeR;
    const auto delayOf = [&](double tau, double offset) {
        double d;
        // Synced times are powers of two in units of 1/128 beat. With tau 0.5 the shift is 6 and
        // 2048 >> 6 = 32, a quarter beat; at 120 BPM, 48 kHz and offset 0.5 that is 6000 - 2 =
        // 5998 samples.
        if (sync >= 0.5) {
            const auto shift = static_cast<int32_t>(std::floor(11.5 - 11.0 * tau));
            d = static_cast<double>(2048 >> shift) * (offset + 0.5) * (0.0078125 / beatsPerSample) - 2.0;
        } else {
            // The fourth power gives short times finer control: at 48 kHz and offset 0.5, tau 1
            // gives 23998 samples and tau 0.5 gives 1498.
            const double t2 = tau * tau;
            d = (offset + 0.5) * 0.5 * sampleRate_ * t2 * t2 - 2.0;
        }
        return static_cast<float>(std::max(d, 1.0));
    };
    delayL_ = delayOf(timeL, offsetL);
    delayR_ = linked >= 0.5 ? delayL_ : delayOf(timeR, offsetR);
    tailLength_ = static_cast<int32_t>(std::floor(std::max(delayL_, delayR_))) + 1;
}

void VellDelay::process(float* left, float* right, int32_t count, const double* params,
                        const FXProcessContext& context)
{
    const double wet = liveParam(params, kParamWet);
    if (wet != cachedWet_) {
        cachedWet_ = wet;
        MixSmoother::wetDryGains(wet, wetGain_, dryGain_);
    }
    // A tempo below 1, zero included, counts as 1, so a stopped or unset tempo cannot become a
    // zero divisor in updateDelays.
    const double tempo = context.tempo >= 1.0 ? context.tempo : 1.0;
    updateDelays(params, tempo / (60.0 * context.sampleRate));
    const bool hq = liveParam(params, kParamHQ) >= 0.5;
    if (delayL_ != cachedDelayL_)
        lines_[0].setTarget(delayL_);
    if (delayR_ != cachedDelayR_)
        lines_[1].setTarget(delayR_);
    const auto mode =
        static_cast<int32_t>(std::lround(toPlainValue(kParamMode, liveParam(params, kParamMode))));
    const double feedback = liveParam(params, kParamFeedback);
    if (mode != cachedMode_ || feedback != cachedFeedback_ || delayL_ != cachedDelayL_ ||
        delayR_ != cachedDelayR_) {
        cachedMode_ = mode;
        cachedFeedback_ = feedback;
        if (mode == kTapDelay) {
            feedbackL_ = feedbackR_ = static_cast<float>(feedback);
        } else {
            // Both channels lose the same level per second.
            const double r = static_cast<double>(delayR_) / delayL_;
            // The longer line loses more per pass. With feedback 0.5 and the right delay twice the
            // left, r is 2 and the gains are 0.5 and 0.25: two left passes match one right pass.
            feedbackL_ = static_cast<float>(r >= 1.0 ? feedback : std::pow(feedback, 1.0 / r));
            feedbackR_ = static_cast<float>(r >= 1.0 ? std::pow(feedback, r) : feedback);
        }
    }
    // Updated only now, because both the setTarget calls and the gain test above compare against
    // the previous delays.
    cachedDelayL_ = delayL_;
    cachedDelayR_ = delayR_;
    const double freq = liveParam(params, kParamFreq), bw = liveParam(params, kParamBW);
    if (freq != cachedFreq_ || bw != cachedBW_) {
        cachedFreq_ = freq;
        cachedBW_ = bw;
        filter_ =
            DelayBandpass::Coefficients::at(40.0 * std::exp(6.1092477 * freq), 13.0 * bw + 1.3, sampleRate_);
    }
    const auto level = static_cast<float>(liveParam(params, kParamLevelOut));
    const float phiL = feedbackL_, phiR = feedbackR_;

    for (int32_t i = 0; i < count; ++i)
        scope_.pushInput(left[i], right[i]);
    float sL = wetL_, sR = wetR_, eps = epsilon_;
    for (int32_t i = 0; i < count; ++i) {
        const float l = left[i], r = right[i];
        float outL, outR;
        switch (mode) {
        case kPingPong:
            // The mono half-sum enters the left line, whose filtered output feeds the right line;
            // sR from the previous sample closes the loop.
            sL = filters_[0].step(static_cast<float>(lines_[0].process(0.5f * (l + r) + sR + eps, hq)),
                                  filter_);
            sR = static_cast<float>(lines_[1].process(sL + eps, hq));
            outL = sL;
            outR = sR;
            sR *= phiL;
            sL *= phiR;
            break;
        case kTapDelay: {
            const auto tap = static_cast<float>(lines_[0].process(l + r, hq));
            sR = filters_[1].step(static_cast<float>(lines_[1].process(phiL * sR + tap + eps, hq)), filter_);
            outL = outR = sR;
            sL = sR + tap;
            break;
        }
        default:
            sL = filters_[0].step(static_cast<float>(lines_[0].process(l + phiL * sL + eps, hq)), filter_);
            sR = filters_[1].step(static_cast<float>(lines_[1].process(r + phiR * sR + eps, hq)), filter_);
            outL = sL;
            outR = sR;
            break;
        }
        mix_.process(left[i], right[i], outL, outR, wetGain_, dryGain_, level);
        // Alternates between 1e-18 and 0. Such a tiny input is a common way to keep decaying
        // feedback out of the denormal range.
        eps = 1e-18f - eps;
    }
    wetL_ = sL;
    wetR_ = sR;
    epsilon_ = eps;
    for (int32_t i = 0; i < count; ++i)
        scope_.pushOutput(left[i], right[i]);
}
