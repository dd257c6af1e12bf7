#pragma once

// The distortion's pre/post filter as the effect page's graph draws it: a saturating state
// variable filter morphing from low-pass (0) through band-pass (0.5) to high-pass (1), modelled
// as two cascaded two-pole sections at a fixed rate.
struct FilterResponseModel
{
    static constexpr float kDefaultRate = 40000.f;

    float rate = kDefaultRate;  // R
    float frequency = 0.f;      // F
    float cosine = 1.f;         // c
    float damping1 = 0.f;       // q1
    float damping2 = 0.f;       // q2
    float lowPass = 1.f;
    float bandPass = 0.f;
    float highPass = 0.f;

    // Frequency a and bandwidth b 0..1 (the handle's position) and morph m 0..1.
    void setCoefficients(float a, float b, float m);
    // The power response at f Hz (1 where the filter passes at unity).
    float magnitudeAt(float hz) const;
};
