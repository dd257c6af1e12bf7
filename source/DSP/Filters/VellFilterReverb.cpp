/*
 * Produces a reverb tail from parallel damped combs followed by allpasses in series.
 * prepareForRate sizes the delay lines for the largest room, and updateCoefficients then picks
 * delays within them and the gains for the wanted decay. processBlock replaces the buffer with the
 * wet signal alone.
 */
#include "VellFilterReverb.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kCombMs[VellFilterReverb::kCombs] = {29.7, 37.1, 41.1, 43.7};
constexpr double kAllpassMs[VellFilterReverb::kAllpasses] = {5.0, 1.7};
constexpr double kAllpassGain = 0.7;
// Must equal the largest value sizeOf returns, since the delay lines are allocated for it and Var
// later selects delays up to that length.
constexpr double kLargestSize = 1.5;

double sizeOf(double var)
{
    return 0.5 + std::clamp(var, 0.0, 1.0);
}
}  // namespace

VellFilterReverb::VellFilterReverb()
{
    // Gives the delay lines their memory before any block is processed.
    prepareForRate(getSampleRate());
}

double VellFilterReverb::decayTime60(double resonance)
{
    return 0.1 * std::pow(8.0, std::clamp(resonance, 0.0, 1.0));
}

void VellFilterReverb::prepareForRate(double rate)
{
    for (int i = 0; i < kCombs; ++i)
        comb_[i].allocate(kCombMs[i] * 1.0e-3 * kLargestSize * rate + 1.0);
    for (int i = 0; i < kAllpasses; ++i)
        allpass_[i].allocate(kAllpassMs[i] * 1.0e-3 * kLargestSize * rate + 1.0);
}

void VellFilterReverb::updateCoefficients(const FilterSettings& settings, double hz, double rate)
{
    const double size = sizeOf(settings.var);
    const double t60 = decayTime60(settings.resonance);
    for (int i = 0; i < kCombs; ++i) {
        combDelay_[i] = std::max(static_cast<int>(std::lround(kCombMs[i] * 1.0e-3 * size * rate)), 1);
        // One trip round the loop loses 60 dB times delay / t60. At 48 kHz, Var 0.5 and resonance
        // 0, the first comb has 1426 samples against a t60 of 4800, giving a feedback of about
        // 0.128.
        feedback_[i] = static_cast<float>(std::pow(10.0, -3.0 * combDelay_[i] / (rate * t60)));
    }
    for (int i = 0; i < kAllpasses; ++i) {
        allpassDelay_[i] = std::max(static_cast<int>(std::lround(kAllpassMs[i] * 1.0e-3 * size * rate)), 1);
        // The diffusion never rings longer than the combs.
        allpassGain_[i] = static_cast<float>(
            std::min(kAllpassGain, std::pow(10.0, -3.0 * allpassDelay_[i] / (rate * t60))));
    }
    dampingG_ = filters::TptOnePole::coefficient(filters::prewarpedGain(hz, rate));
}

void VellFilterReverb::processBlock(float* buffer, int count)
{
    const float G = dampingG_;
    for (int i = 0; i < count; ++i) {
        const float x = buffer[i];
        float sum = 0.0f;
        for (int c = 0; c < kCombs; ++c) {
            // The undamped delayed sample goes to the output; the low-pass acts only on what
            // recirculates.
            const float delayed = comb_[c].readWhole(combDelay_[c]);
            float w = x + feedback_[c] * damping_[c].lowpass(delayed, G);
            // Tiny values are removed before they enter the line, because flushTinyState only
            // reaches the damping filters.
            filters::flushTiny(w);
            comb_[c].push(w);
            sum += delayed;
        }
        float v = 0.25f * sum;
        for (int a = 0; a < kAllpasses; ++a)
            v = filters::schroederAllpass(allpass_[a], allpassDelay_[a], allpassGain_[a], v);
        buffer[i] = v;
    }
}

void VellFilterReverb::resetState()
{
    for (auto& line : comb_)
        line.clear();
    for (auto& line : allpass_)
        line.clear();
    for (auto& d : damping_)
        d.reset();
}

void VellFilterReverb::flushTinyState()
{
    for (auto& d : damping_)
        filters::flushTiny(d.s);
}
