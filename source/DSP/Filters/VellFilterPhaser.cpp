/*
 * Runs the input through a chain of first-order allpass stages and feeds the chain's output back
 * to its start. updateCoefficients places the stages around the cutoff and derives the feedback
 * and output gain from resonance and the chain's delay; processBlock uses these and carries the
 * stage states and last output across blocks.
 */
#include "VellFilterPhaser.h"

#include <algorithm>
#include <cmath>

VellFilterPhaser::VellFilterPhaser(const Design& design) : design_(design)
{
    // The limit protects the fixed-size stage arrays, which are indexed up to this count.
    design_.stages = std::clamp(design_.stages, 1, kMaxStages);
}

double VellFilterPhaser::stageSpreadOctaves(double var)
{
    return std::clamp(var, 0.0, 1.0);
}

void VellFilterPhaser::updateCoefficients(const FilterSettings& settings, double hz, double rate)
{
    const bool damped = design_.loop != filters::LoopFilterKind::None;
    const double spread = damped ? 0.0 : stageSpreadOctaves(settings.var);
    const int n = design_.stages;
    double groupDelay = 0.0;  // of the chain at DC, where it is longest
    for (int i = 0; i < n; ++i) {
        // The offsets are symmetric about the cutoff: four stages one octave apart around 1000 Hz
        // land near 354, 707, 1414 and 2828 Hz.
        const double stageHz = std::min(hz * std::exp2((i - 0.5 * (n - 1)) * spread), 0.49 * rate);
        G_[i] = filters::TptOnePole::coefficient(filters::prewarpedGain(stageHz, rate));
        groupDelay += 1.0 / (filters::kPi * stageHz);
    }
    loop_.design(design_.loop, hz, settings.var, rate);
    const double feedback =
        design_.feedback ? filters::delayLoopFeedback(settings.resonance, groupDelay) : 0.0;
    // Only the sign depends on the polarity; the output gain below uses the unsigned amount.
    feedback_ = static_cast<float>(design_.positive ? feedback : -feedback);
    outGain_ = filters::loopPeakCompensation(feedback);
}

void VellFilterPhaser::processBlock(float* buffer, int count)
{
    const int n = design_.stages;
    const float fb = feedback_;
    const float dryWeight = design_.mixDry ? 0.5f * outGain_ : 0.0f;
    const float wetWeight = design_.mixDry ? (design_.positive ? 0.5f : -0.5f) * outGain_ : outGain_;
    float last = last_;
    float G[kMaxStages];
    filters::FirstOrderAllpass s[kMaxStages];
    std::copy(G_, G_ + n, G);
    std::copy(stage_, stage_ + n, s);
    for (int i = 0; i < count; ++i) {
        const float x = buffer[i];
        // The loop takes the previous sample's output, so the feedback path contains one sample of
        // delay.
        float v = x + fb * loop_.tick(last);
        for (int k = 0; k < n; ++k)
            v = s[k].tick(v, G[k]);
        last = v;
        buffer[i] = dryWeight * x + wetWeight * v;
    }
    filters::flushTiny(last);
    last_ = last;
    std::copy(s, s + n, stage_);
}

void VellFilterPhaser::resetState()
{
    for (auto& s : stage_)
        s.reset();
    loop_.reset();
    last_ = 0.0f;
}

void VellFilterPhaser::flushTinyState()
{
    for (auto& s : stage_)
        filters::flushTiny(s.s);
    loop_.flush();
}
