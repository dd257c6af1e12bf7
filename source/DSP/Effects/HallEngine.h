// The reverb's Hall engine: two channels, each a high and a low shelf, three modulated
// allpasses and a loop delay, feeding each other (the left input takes the right loop output and
// the other way round). One pass through a channel's loop of lambda samples loses
// 60 x lambda x D dB.
#pragma once

#include "source/DSP/Effects/PreDelayLine.h"
#include "source/DSP/Effects/ShelfFilter.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// An allpass (coefficient 0.625) whose delay is read with first-order allpass interpolation;
// the line holds 1.049 s at the rate.
class HallModAllpass
{
public:
    void setSampleRate(double rate);
    void clear();
    float process(float x, double delaySamples)
    {
        const auto n = static_cast<int32_t>(ring_.size());
        const auto whole = static_cast<int32_t>(delaySamples);
        const auto eta = static_cast<float>(1.0 - (delaySamples - whole));
        int32_t newer = position_ - whole;
        if (newer < 0)
            newer += n;
        const int32_t older = newer == 0 ? n - 1 : newer - 1;
        const float v =
            eta * ring_[static_cast<size_t>(newer)] + ring_[static_cast<size_t>(older)] - eta * previous_;
        previous_ = v;
        const float w = x + 0.625f * v;
        ring_[static_cast<size_t>(position_)] = w;
        if (++position_ == n)
            position_ = 0;
        return v - 0.625f * w;
    }
    int32_t length() const { return static_cast<int32_t>(ring_.size()); }

private:
    std::vector<float> ring_ = std::vector<float>(2, 0.0f);
    int32_t position_ = 0;
    float previous_ = 0.0f;
};

class HallEngine
{
public:
    static constexpr int32_t kLoopCapacity = 400000;
    static constexpr int32_t kTimes = 8;  // left allpasses 0..2, left loop 3, right 4..6, right loop 7

    HallEngine();

    // Re-sizes the allpass lines and sets the smoothing coefficient for the rate.
    void setSampleRate(double rate);
    // The eight target times in ms for a Size value: (1000 / 440) x 2^((n - 30 + 60 size) / 12).
    void setDelayTimes(double size);
    // Every smoothed time at its target (no glide).
    void snapTimes() { smoothed_ = targets_; }
    // Knob values; each derived value is recomputed only when its knob changed.
    void setParameters(double size, double decay, double lowCut, double modRate, double highCut,
                       double modDepth);
    void invalidate();
    void clear();
    void process(float& left, float& right);

    double decayRate() const { return decayRate_; }
    const std::array<double, kTimes>& targetTimes() const { return targets_; }
    int32_t allpassLength() const { return allpasses_[0].length(); }
    // The longest way from the input to the output in samples: through every allpass and loop of
    // both channels, each at its longer time (target or glide) plus the modulation depth.
    double longestRoute() const;

private:
    std::array<std::array<ShelfFilter, 2>, 2> shelves_{};  // [channel][high, low]
    ShelfFilter::Coefficients lowShelf_, highShelf_;
    std::array<HallModAllpass, 6> allpasses_;
    std::array<LinearDelayRing, 2> loops_;
    float feedbackL_ = 0.0f, feedbackR_ = 0.0f;
    std::array<double, kTimes> targets_{};
    std::array<double, kTimes> smoothed_{};
    double smoothing_ = 44100.0 / (3000.0 * 44100.0 + 44100.0);
    double phase_ = 0.0, increment_ = 0.0, depth_ = 0.0;
    double decayRate_ = 0.0;
    double rate_ = 44100.0;
    double lastSize_ = -1e300, lastDecay_ = -1e300, lastLowCut_ = -1e300, lastModRate_ = -1e300,
           lastHighCut_ = -1e300;
};
