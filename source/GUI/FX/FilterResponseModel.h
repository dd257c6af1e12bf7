#pragma once

// The distortion's pre/post filter as the effect page's graph draws it: the effect's own
// morphing state-variable filter (low-pass at morph 0, band-pass at 0.5, high-pass at 1), two
// steps per sample, taken at small signals where its soft clips pass unchanged, at the module's
// rate and tuning reference.
struct FilterResponseModel
{
    static constexpr float kDefaultRate = 44100.f;

    float rate = kDefaultRate;
    float reference = 440.f;
    // Added to the Freq parameter's pitch: the key-track offset while key tracking is on.
    float pitchOffset = 0.f;
    float g = 0.f;
    float k = 0.f;
    float lowPass = 1.f;
    float bandPass = 0.f;
    float highPass = 0.f;

    // The effect's Freq and BW parameters (0..1) and its low/high morph m (0..1).
    void setCoefficients(float frequency, float bandwidth, float morph);
    // The power response at f Hz (1 where the filter passes at unity).
    float magnitudeAt(float hz) const;
};
