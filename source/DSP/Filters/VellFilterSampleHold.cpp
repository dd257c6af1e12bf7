/*
 * Holds input samples on a phase clock that advances by hz / rate per sample. updateCoefficients
 * gives Var to either the jitter or the slew and zeroes the other; processBlock starts a new
 * period when the phase reaches the current length, then jumps or ramps to the sample it took
 * there.
 */
#include "VellFilterSampleHold.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr uint32_t kSeed = 0x9e3779b9u;
}  // namespace

VellFilterSampleHold::VellFilterSampleHold(bool slew) : slew_(slew)
{
    resetState();
}

void VellFilterSampleHold::updateCoefficients(const FilterSettings& settings, double hz, double rate)
{
    increment_ = hz / rate;
    const double v = std::clamp(settings.var, 0.0, 1.0);
    jitter_ = slew_ ? 0.0 : v;
    slewFraction_ = slew_ ? v : 0.0;
}

double VellFilterSampleHold::nextPeriodScale()
{
    if (jitter_ <= 0.0)
        return 1.0;
    random_ = random_ * 1664525u + 1013904223u;
    const double u = static_cast<double>(random_ >> 8) * (1.0 / 16777216.0) - 0.5;  // -0.5..0.5
    return 1.0 + jitter_ * u;
}

void VellFilterSampleHold::processBlock(float* buffer, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!started_ || phase_ >= periodScale_) {
            // Keeping the remainder stops the clock from drifting: at 0.3 per sample and a length
            // of 1, the phase reaches 1.2 and the next period starts at 0.2.
            phase_ = started_ ? phase_ - periodScale_ : 0.0;
            started_ = true;
            periodScale_ = nextPeriodScale();
            const float target = buffer[i];
            const double rampSamples = slewFraction_ * periodScale_ / std::max(increment_, 1.0e-12);
            if (rampSamples >= 1.0) {
                // With an increment of 1/128 and a slew of 0.5 the ramp lasts 64 samples. The cap
                // keeps the cast within int.
                stepsLeft_ = static_cast<int>(std::min(rampSamples, 1.0e9));
                step_ = (target - output_) / static_cast<float>(stepsLeft_);
            } else {
                stepsLeft_ = 0;
                output_ = target;
            }
        }
        if (stepsLeft_ > 0) {
            output_ += step_;
            --stepsLeft_;
        }
        buffer[i] = output_;
        phase_ += increment_;
    }
}

void VellFilterSampleHold::resetState()
{
    phase_ = 0.0;
    periodScale_ = 1.0;
    random_ = kSeed;
    output_ = 0.0f;
    step_ = 0.0f;
    stepsLeft_ = 0;
    started_ = false;
}
