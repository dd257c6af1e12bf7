// An effect with one internal LFO (the chorus, flanger and phaser): its phase, free-running at
// up to 20 Hz or locked to the host's beat grid, and the phase in the module's JSON ("lfophasor").
#pragma once

#include "source/DSP/Effects/VellFX.h"

#include <cmath>

// The triangle the LFO effects sweep with: p up to 0.5, then 1 - p (0..0.5).
inline float lfoTriangle(float p)
{
    return p <= 0.5f ? p : 1.0f - p;
}

class VellFXWithLFO : public VellFX
{
public:
    using VellFX::VellFX;

    void toJson(nlohmann::json& parent, bool omitIndex) const override;
    // Reads "lfophasor" (when the module is not locked): p >= 0 gives the phase p - floor(p);
    // a negative or missing value leaves the phase.
    bool fromJson(const nlohmann::json& parent) override;

    // Once per sample before the phase is read. rate and sync are the live values of the effect's
    // rate and beat-sync parameters, swing its swing switch.
    void advanceLFOPhase(float rate, float sync, float swing, float sampleRate,
                         const FXProcessContext& context);

    // The LFO controls as the effects read them from their parameter block: the rate, and the
    // beat-sync and swing switches as 0 or 1.
    struct LFOControls
    {
        float rate = 0.0f;
        float sync = 0.0f;
        float swing = 0.0f;
    };
    static LFOControls readLFOControls(const double* params, int32_t rateIndex, int32_t syncIndex,
                                       int32_t swingIndex)
    {
        return {static_cast<float>(liveParam(params, rateIndex)),
                liveParam(params, syncIndex) >= 0.5 ? 1.0f : 0.0f,
                liveParam(params, swingIndex) >= 0.5 ? 1.0f : 0.0f};
    }
    void advanceLFOPhase(const LFOControls& lfo, float sampleRate, const FXProcessContext& context)
    {
        advanceLFOPhase(lfo.rate, lfo.sync, lfo.swing, sampleRate, context);
    }

    double lfoPhase() const { return lfoPhase_; }
    void setLFOPhase(double phase) { lfoPhase_ = phase - std::floor(phase); }
    int32_t lfoDivision() const { return lfoDivision_; }
    double lfoIncrement() const { return lfoIncrement_; }

protected:
    double lfoPhase_ = 0.0;
    int32_t lfoDivision_ = -1;
    double cachedRate_ = -1e300;
    double cachedSync_ = -1e300;
    double cachedSampleRate_ = -1e300;
    double lfoIncrement_ = 0.0;
};
