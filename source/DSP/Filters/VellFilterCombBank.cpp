/*
 * Feeds the input to parallel feedback delay loops and sums them. updateCoefficients gives each
 * loop its own delay and feedback, then one common output gain; processBlock only reads these. The
 * lines are sized for the lowest frequency, which is enough because no ratio falls below 1.
 */
#include "VellFilterCombBank.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kRatios[VellFilterCombBank::kCombs] = {1.0, 1.5, 2.0, 3.0};
}  // namespace

VellFilterCombBank::VellFilterCombBank()
{
    prepareForRate(getSampleRate());
}

double VellFilterCombBank::ratio(int comb, double var)
{
    // The exponent runs from 0 to 2. For the last comb, Var 0.75 gives 3^1.5, about 5.2.
    return std::pow(kRatios[comb], 2.0 * std::clamp(var, 0.0, 1.0));
}

void VellFilterCombBank::prepareForRate(double rate)
{
    for (auto& line : line_)
        line.allocate(rate / filters::kLowestDelayHz);
}

void VellFilterCombBank::updateCoefficients(const FilterSettings& settings, double hz, double rate)
{
    const double f0 = std::max(hz, filters::kLowestDelayHz);
    double weakest = 1.0;
    decaySeconds_ = 0.0;
    for (int i = 0; i < kCombs; ++i) {
        const double f = std::min(f0 * ratio(i, settings.var), 0.49 * rate);
        const double delay = std::max(rate / f, 2.0);
        // Feedback depends on each comb's own delay, so the combs do not share one value as delays
        // spread apart.
        const double feedback = filters::delayLoopFeedback(settings.resonance, delay / rate);
        delay_[i] = static_cast<float>(delay);
        feedback_[i] = static_cast<float>(feedback);
        weakest = std::min(weakest, static_cast<double>(filters::loopPeakCompensation(feedback)));
        decaySeconds_ = std::max(decaySeconds_, filters::loopDecaySeconds(feedback, delay / rate));
    }
    // 0.25 averages the four combs, and the smallest of their peak compensations is applied to the
    // whole sum.
    outGain_ = static_cast<float>(0.25 * weakest);
}

void VellFilterCombBank::processBlock(float* buffer, int count)
{
    const float gain = outGain_;
    for (int i = 0; i < count; ++i) {
        const float x = buffer[i];
        float sum = 0.0f;
        for (int c = 0; c < kCombs; ++c) {
            float w = x + feedback_[c] * line_[c].read(delay_[c]);
            // Done before the push, so the lines need no flush after the block.
            filters::flushTiny(w);
            line_[c].push(w);
            sum += w;
        }
        buffer[i] = gain * sum;
    }
}

void VellFilterCombBank::resetState()
{
    for (auto& line : line_)
        line.clear();
}
