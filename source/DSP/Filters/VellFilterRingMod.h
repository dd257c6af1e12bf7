#pragma once
// Ring modulation by a sine or a triangle at the cutoff; Var mixes the carrier towards a constant
// 1 (0 = pure ring modulation, 1 = the input). The carrier restarts at phase 0 on reset, so a
// rendering after a reset is repeatable.
#include "VellFilterBase.h"

class VellFilterRingMod final : public VellFilterBase
{
public:
    explicit VellFilterRingMod(bool triangle);

    // The triangle carrier at a phase 0..1: 0 at 0, 1 at a quarter, -1 at three quarters.
    static float triangleAt(double phase);

protected:
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    void resetState() override;
    void flushTinyState() override {}

private:
    bool triangle_;
    float mix_ = 0.0f;
    // Sine carrier: a rotating phasor (cos, sin), kept on the unit circle once per block.
    double step_[2] = {1.0, 0.0};
    double phasor_[2] = {1.0, 0.0};
    // Triangle carrier: the phase 0..1 and its step.
    double phase_ = 0.0;
    double increment_ = 0.0;
};
