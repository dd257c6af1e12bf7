/*
 * Filters a buffer in place with two state-variable steps per sample. setCoefficients derives the
 * gain, the damping and the target output weights; process glides the weights toward those targets
 * and carries the states over to the next block. The sample rate and the reference have to be set
 * before setCoefficients, which reads both.
 */
#include "source/DSP/Effects/MorphingSVF.h"

#include <algorithm>
#include <cmath>

namespace {

// The cutoff never passes this fraction of the rate: the two-step loop stays well inside its
// stable range at low host rates.
constexpr float kMaxCutoffRatio = 0.45f;

float cubicClip(float v, float amount)
{
    return v - amount * v * v * v;
}

}  // namespace

void MorphingSVF::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || rate <= 0.0f)
        return;
    rate_ = rate;
    const float t = rate > 43999.0f ? 20.0f / rate : 1.0f;
    weightCoefficient_ = std::clamp(1.0f - std::exp(-1.5707964f * t), 0.0f, 1.0f);
}

void MorphingSVF::setCoefficients(float pitch, float resonance, float morph)
{
    const float y = std::clamp(pitch, 0.0f, kMaxPitch);
    // A pitch of 0.5390625 makes the exponent zero, so the cutoff equals the reference there.
    const float fc = reference_ * std::exp2(10.666666666666666f * y - 5.75f);
    const float ratio = std::min(fc / rate_, kMaxCutoffRatio);
    g_ = 2.0f * std::sin(1.5707964f * ratio);
    halfG_ = 0.5f * g_;
    const float r = std::clamp(resonance, 0.0f, 0.99f);
    // Damping falls from 2 at resonance 0 to about 0.005 at 0.99. The second bound depends on g:
    // at the highest ratio g is about 1.30 and k stops at about 0.89.
    k_ = std::min(2.0f * (1.0f - std::sqrt(std::sqrt(r))), std::clamp(2.0f / g_ - halfG_, 0.0f, 2.0f));
    const float x = 2.0f * std::clamp(morph, 0.0f, 1.0f);
    // The weights sum to 1: morph 0.25 gives 0.5 low-pass, 0.5 band-pass and no high-pass.
    targets_[0] = std::max(0.0f, 1.0f - x);
    targets_[1] = x < 1.0f ? x : 2.0f - x;
    targets_[2] = std::max(0.0f, x - 1.0f);
}

void MorphingSVF::clear()
{
    low_ = band_ = high_ = 0.0f;
    std::copy(targets_, targets_ + 3, weights_);
}

void MorphingSVF::process(float* buffer, int32_t count)
{
    const float g = g_, halfG = halfG_, k = k_, c = weightCoefficient_;
    const float tl = targets_[0], tb = targets_[1], th = targets_[2];
    float wl = weights_[0], wb = weights_[1], wh = weights_[2];
    float l0 = low_, b0 = band_, h0 = high_;
    constexpr float kLimit = 0.8333333f;
    for (int32_t i = 0; i < count; ++i) {
        wl += (tl - wl) * c;
        wb += (tb - wb) * c;
        wh += (th - wh) * c;
        // At the clamp edge the cubic gives 1.5 - 0.5 = 1 with zero slope, so the curve meets its
        // flat part without a corner.
        const float u = cubicClip(std::clamp(buffer[i], -1.5f, 1.5f), 0.14814815f);
        const float l1 = l0 + g * b0;
        const float h1 = u - k * b0 - l1;
        const float b1 = cubicClip(b0 + std::clamp(g * h1, -kLimit, kLimit), halfG);
        const float l2 = l1 + g * b1;
        const float h2 = u - k * b1 - l2;
        const float b2 = cubicClip(b1 + std::clamp(g * h2, -kLimit, kLimit), halfG);
        const float out0 = wl * l0 + wb * b0 + wh * h0;
        const float out1 = wl * l1 + wb * b1 + wh * h1;
        const float out2 = wl * l2 + wb * b2 + wh * h2;
        // Averages the carried-over state and both new steps, which cancels a component
        // alternating from step to step.
        buffer[i] = 0.25f * out0 + 0.5f * out1 + 0.25f * out2;
        l0 = l2;
        b0 = b2;
        h0 = h2;
    }
    weights_[0] = wl;
    weights_[1] = wb;
    weights_[2] = wh;
    low_ = l0;
    band_ = b0;
    high_ = h0;
}
