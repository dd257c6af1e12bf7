#pragma once
// Sample and hold clocked at the cutoff: each clock takes the input and holds it for 1/f. The
// stepped form (Var: jitter of the clock period, up to +-50 %) jumps to each held value; the
// slewed form moves to it in a straight line taking Var times the period. The clock restarts on
// reset (the first sample is taken at once), so a rendering after a reset is repeatable.
#include <cstdint>

#include "VellFilterBase.h"

class VellFilterSampleHold final : public VellFilterBase
{
public:
    explicit VellFilterSampleHold(bool slew);

protected:
    void updateCoefficients(const FilterSettings& settings, double hz, double rate) override;
    void processBlock(float* buffer, int count) override;
    void resetState() override;
    void flushTinyState() override {}

private:
    double nextPeriodScale();

    bool slew_;
    double increment_ = 0.0;  // clock phase per sample
    double jitter_ = 0.0;
    double slewFraction_ = 0.0;
    // Clock: phase counting up to `periodScale_`, at which the next value is taken.
    double phase_ = 0.0;
    double periodScale_ = 1.0;
    uint32_t random_ = 1;
    float output_ = 0.0f;
    float step_ = 0.0f;
    int stepsLeft_ = 0;
    bool started_ = false;
};
