// The common part of the noise and sub oscillators, which implement the oscillator interface
// directly (no unison, warps or cross-modulation): the slot's and the type state's per-voice
// parameter blocks, owned here and filled by the modulation system, the rate bookkeeping, the
// pitch the voice hands over and the smoothed stereo gains of the level and pan stage.
#pragma once

#include "source/DSP/Oscillators/Oscillator.h"

#include <cstdint>

class VellModule;

// Per-channel gains that follow their targets by a one-pole step per sample.
struct StereoGainRamp
{
    float left = 0.0f;
    float right = 0.0f;
    float coefficient = 0.05f;

    void jumpTo(float targetLeft, float targetRight)
    {
        left = targetLeft;
        right = targetRight;
    }
    // Multiplies count samples of each channel by the gains moving towards the targets.
    void apply(int32_t count, float targetLeft, float targetRight, float* l, float* r)
    {
        const float k = coefficient;
        float gl = left, gr = right;
        for (int32_t i = 0; i < count; ++i) {
            gl += (targetLeft - gl) * k;
            gr += (targetRight - gr) * k;
            l[i] *= gl;
            r[i] *= gr;
        }
        left = gl;
        right = gr;
    }
};

class DirectOscillator : public Oscillator
{
public:
    static constexpr double kNeverSeen = -1e300;
    // The equal-power pan law: left and right gains of a pan position 0..1.
    static float panLeft(float p) { return 1.0f - p + kPanLawFactor * p * (1.0f - p); }
    static float panRight(float p) { return p + kPanLawFactor * p * (1.0f - p); }

    DirectOscillator(OscState* module, VellModule* typeState);

    // (slot block, slot module), then (type block, type state).
    std::vector<PublisherEntry>& publishLiveValues(std::vector<PublisherEntry>& entries) override;
    const UnisonRecord* unisonState(int32_t) const override { return nullptr; }
    void clearUnison() override {}
    bool isKeyTracked() const override;

    // The pitch the voice's pitch update hands over (semitones); a change raises the
    // pitch-update flag that the next render consumes.
    void setNotePitch(double pitch)
    {
        if (pitch != notePitch_) {
            notePitch_ = pitch;
            pitchUpdate_ = true;
        }
    }
    double notePitch() const { return notePitch_; }

    OscVoiceParams& slotParams() { return slotParams_; }
    OscVoiceParams& typeParams() { return typeParams_; }
    OscState* module() const { return module_; }
    // Sub-samples per render call: the slot's oversampling factor (1 or 2).
    int32_t renderFactor() const { return factor_; }
    bool rateChanged() const { return rateChanged_; }

protected:
    // Stores the engine rate and counts how many of the slot's factor and the rate changed since
    // the last call (factor first), caching both and raising the rate-changed flag on a change.
    int32_t noteRateChanges(float rate);
    double slotValue(int32_t k) const { return slotParams_.value(k); }
    double typeValue(int32_t k) const { return typeParams_.value(k); }
    bool slotEnabled() const { return slotValue(0) >= 0.5; }
    // The factor times the engine rate (44,100 Hz for a rate that is not a positive number).
    double oversampledRate() const
    {
        return double(factor_) * (engineRate_ > 0.0f && engineRate_ < 1e7f ? double(engineRate_) : 44100.0);
    }

    OscState* module_;
    VellModule* typeState_;
    OscVoiceParams slotParams_;
    OscVoiceParams typeParams_;
    float engineRate_ = 44100.0f;
    int32_t factor_ = 1;
    double lastFactor_ = kNeverSeen;
    double lastRate_ = kNeverSeen;
    bool rateChanged_ = true;
    double notePitch_ = 0.0;
    bool pitchUpdate_ = true;
    StereoGainRamp gains_;
};
