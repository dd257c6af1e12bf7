// The distortion's saturating state-variable filter: two steps per sample, a cubic soft clip on
// the input and on the band state, and an output that morphs from low-pass through band-pass to
// high-pass with smoothed weights. One channel.
#pragma once

#include <cstdint>

class MorphingSVF
{
public:
    static constexpr float kMaxPitch = 1.06875f;

    void setSampleRate(float rate);
    void setReference(float hz) { reference_ = hz; }
    float reference() const { return reference_; }
    // pitch 0..1.06875 (the cutoff reference x 2^(10.667 pitch - 5.75)), resonance 0..0.99 and the
    // morph m (0 low-pass, 0.5 band-pass, 1 high-pass).
    void setCoefficients(float pitch, float resonance, float morph);
    // Zeroes the states; the weights jump to their targets.
    void clear();
    void process(float* buffer, int32_t count);

    float g() const { return g_; }
    float k() const { return k_; }

private:
    float rate_ = 44100.0f;
    float reference_ = 440.0f;
    float low_ = 0.0f, band_ = 0.0f, high_ = 0.0f;
    float g_ = 0.1f, halfG_ = 0.05f, k_ = 1.0f;
    float weights_[3] = {1.0f, 0.0f, 0.0f};
    float targets_[3] = {1.0f, 0.0f, 0.0f};
    float weightCoefficient_ = 1.0f;
};
