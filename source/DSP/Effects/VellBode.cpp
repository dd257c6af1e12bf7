/*
 * Runs a stereo frequency shifter inside a fed-back delay, one host sample at a time. process has
 * readBlock turn the parameters into values that hold for the block; each sample then takes its
 * repeat from the ring, passes the blur and the Hilbert pairs, meets the oscillator at twice the
 * rate and goes back into the ring. The ring is read before write_ moves on, so during the read
 * write_ marks the newest stored output.
 */
#include "source/DSP/Effects/VellBode.h"

#include "source/Core/State/EnumDefinitions.h"
#include "source/DSP/Effects/SyncedTime.h"
#include "source/Parameters/Definitions/ModulationEffectParams.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// The oscillator turns twice per host sample, so one half-step is 2 pi hz / (2 hostRate): 441 Hz
// at 44100 gives 0.01 pi, a full turn in 100 samples. q_ and p_ stay untouched, so a new frequency
// carries on from the current phase.
void QuadratureOscillator::setFrequency(double hz, double hostRate)
{
    angle_ = std::numbers::pi * hz / hostRate;
    cos_ = std::cos(angle_);
    sin_ = std::sin(angle_);
}

void QuadratureOscillator::restart()
{
    q_ = std::cos(angle_);
    // p_ carries the negative sine, the sign halfStep keeps as the angle grows. The stored angle
    // is used, so setFrequency has to run first.
    p_ = -std::sin(angle_);
}

VellBode::VellBode(int32_t instance)
    : VellFX(fxBodeParamSpecs().data(), &FXBodeParamNames, static_cast<int32_t>(fxBodeParamSpecs().size()),
             "FXBode", instance)
{
    setSampleRate(sampleRate_);
    clear();
}

void VellBode::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || rate <= 0.0f)
        return;
    sampleRate_ = rate;
    oscillator_.setFrequency(shift_, rate);
    oscillator_.restart();
    mix_.resetForRate(rate);
    shiftSmoother_.base = MixSmoother::baseCoefficientAt(rate);
    shiftSmoother_.first = shiftSmoother_.second = 0.0f;
    blur_.setSampleRate(rate);
    ringLength_ = static_cast<int32_t>(5.0f * rate);
    // The vector only grows; ringLength_, not its size, is the wrap bound, 220500 at 44100. write_
    // restarts at 0 because it could lie beyond a shorter ring.
    if (static_cast<int32_t>(ring_.size()) < ringLength_)
        ring_.resize(static_cast<size_t>(ringLength_));
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    write_ = 0;
}

void VellBode::clear()
{
    for (HilbertPair& h : hilbert_)
        h.clear();
    for (HalfbandFilter4& f : up_)
        f.clear();
    for (HalfbandFilter4& f : down_)
        f.clear();
    dry_ = {};
    dryIndex_ = 0;
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    write_ = 0;
    blur_.clear();
    blurMix_ = 0.0f;
    oscillator_.setFrequency(shift_, sampleRate_);
    oscillator_.restart();
}

void VellBode::retrigger()
{
    oscillator_.setFrequency(shift_, sampleRate_);
    oscillator_.restart();
}

int32_t VellBode::tailSamples(double /*sampleRate*/) const
{
    return (feedback_ > 0.0f ? static_cast<int32_t>(delay_) : 0) + kDryDelay + 1;
}

void VellBode::readBlock(const double* params, const FXProcessContext& context)
{
    const double wet = liveParam(params, kParamWet);
    // Both weights are 1 at wet 0.5 and one of them falls on either side: wet 0.25 gives 0.5 wet
    // and 1 dry.
    wetWeight_ = static_cast<float>(std::min(1.0, 2.0 * wet));
    dryWeight_ = static_cast<float>(std::min(1.0, 2.0 - 2.0 * wet));
    level_ = static_cast<float>(liveParam(params, kParamLevelOut));
    blurKnob_ = static_cast<float>(liveParam(params, kParamBlur));
    blurOn_ = blurKnob_ != 0.0f;
    swap_ = liveParam(params, kParamSwapAB) >= 0.5;
    outputMix_ = static_cast<float>(liveParam(params, kParamOutputMix));
    width_ = static_cast<float>(liveParam(params, kParamOutputWidth));
    feedback_ = static_cast<float>(liveParam(params, kParamFeedback));
    balance_ = static_cast<float>(liveParam(params, kParamDelayBalance));
    mono_ = liveParam(params, kParamMonoInput) >= 0.5;

    const double target = toPlainValue(kParamRange, liveParam(params, kParamRange)) *
                          toPlainValue(kParamShift, liveParam(params, kParamShift)) * 0.01;
    const double time = liveParam(params, kParamDelayTime);
    const double seconds = liveParam(params, kParamBeatSync) < 0.5
                               ? toPlainValue(kParamDelayTime, time)
                               : syncedNoteSeconds(time, context.tempo >= 1.0 ? context.tempo : 1.0);
    delay_ = std::clamp(sampleRate_ * (seconds - 0.00027) - 11.0, 2.0, static_cast<double>(ringLength_));

    const double smoothed = shiftSmoother_.step(static_cast<float>(target));
    // The smoother steps once per block, so the shift is constant within a block and the sine and
    // cosine are recomputed only while it moves.
    if (smoothed != lastShift_) {
        lastShift_ = smoothed;
        shift_ = smoothed;
        oscillator_.setFrequency(shift_, sampleRate_);
    }
}

void VellBode::process(float* left, float* right, int32_t count, const double* params,
                       const FXProcessContext& context)
{
    readBlock(params, context);
    const float g = feedback_, balance = balance_;
    const float mixA = std::max(0.0f, 1.0f - 2.0f * outputMix_),
                mixC = std::max(0.0f, 2.0f * outputMix_ - 1.0f);
    const float on = blurOn_ ? 1.0f : 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        float xL = left[i], xR = right[i];
        if (mono_)
            xL = xR = 0.5f * (xL + xR);
        double position = write_ - delay_;
        if (position < 0.0)
            position += ringLength_;
        // A position just below zero can round up to ringLength_ when wrapped. The cap then picks
        // the last slot with frac 1, which interpolates to slot 0 as it should.
        const auto at = std::min(static_cast<int32_t>(position), ringLength_ - 1);
        const auto frac = static_cast<float>(position - at);
        const float r0 = ring_[static_cast<size_t>(at)];
        const float r1 = ring_[static_cast<size_t>(at + 1 < ringLength_ ? at + 1 : 0)];
        const float r = r0 + (r1 - r0) * frac;
        float uA = xL + g * r, uB = xR + g * r;

        float vA = uA, vB = uB;
        // The diffuser is fed even while blur is off, so it holds current sound when blurMix_
        // fades it in, at 0.1% of the remaining distance per sample.
        blur_.process(blurKnob_, vA, vB);
        uA += (vA - uA) * blurMix_;
        uB += (vB - uB) * blurMix_;
        blurMix_ += (on - blurMix_) * 0.001f;

        double re[2], im[2];
        hilbert_[0].process(uA, re[0], im[0]);
        hilbert_[1].process(uB, re[1], im[1]);
        float parts[4][2];
        const float in[4] = {static_cast<float>(re[0]), static_cast<float>(im[0]), static_cast<float>(re[1]),
                             static_cast<float>(im[1])};
        for (int k = 0; k < 4; ++k)
            halfbandUpsample(up_[static_cast<size_t>(k)], parts[k], &in[k], 1);
        float a[2], b[2];
        for (int s = 0; s < 2; ++s) {
            oscillator_.halfStep();
            const auto q = static_cast<float>(oscillator_.q()), p = static_cast<float>(oscillator_.p());
            // The opposite signs of the p terms move A and B in opposite directions. Working at
            // the doubled rate leaves room for products above the host's Nyquist frequency, which
            // the decimators then remove instead of letting them fold back.
            a[s] = parts[0][s] * q + parts[1][s] * p;
            b[s] = parts[2][s] * q - parts[3][s] * p;
        }
        // This approximates division by the radius: a squared radius of 1.002 gives a factor of
        // 0.999, enough to cancel rounding drift each sample.
        oscillator_.renormalise();
        float outA = 0.0f, outB = 0.0f;
        halfbandDecimate(down_[0], &outA, a, 1);
        halfbandDecimate(down_[1], &outB, b, 1);

        write_ = write_ + 1 < ringLength_ ? write_ + 1 : 0;
        ring_[static_cast<size_t>(write_)] = outA + (outB - outA) * balance;

        float& dl = dry_[0][static_cast<size_t>(dryIndex_)];
        float& dr = dry_[1][static_cast<size_t>(dryIndex_)];
        dl = left[i];
        dr = right[i];
        // The mask also wraps negative values: index 3 minus 11 is -8, which becomes slot 24.
        const int32_t older = (dryIndex_ - kDryDelay) & 31;
        left[i] = dry_[0][static_cast<size_t>(older)];
        right[i] = dry_[1][static_cast<size_t>(older)];
        dryIndex_ = (dryIndex_ + 1) & 31;

        const float x = swap_ ? outB : outA, y = swap_ ? outA : outB;
        // Output mix 0 sends x to both sides, 0.5 at full width gives x left and y right, and 1
        // sends y to both. Width 0 leaves the mean of u and v on both sides.
        const float u = y + (x - y) * mixA, v = x + (y - x) * mixC;
        const float delta = (u - v) * width_;
        mix_.process(left[i], right[i], 0.5f * (u + v - delta), 0.5f * (u + v + delta), wetWeight_,
                     dryWeight_, level_);
    }
}
