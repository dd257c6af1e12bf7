// The last stage of every output sample: the main gain with its glide, the ±4 limit (a non-finite
// sample becomes 0), the clip indicator with its three-second hold, the silence test and the
// output meters.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

class OutputStage
{
public:
    static constexpr float kLimit = 4.0f;
    static constexpr float kSilence = 1e-10f;
    static constexpr float kGainGlide = 0.00019999f;
    static constexpr float kGainSnap = 0.01f;

    // Gain of an output stage at a normalised level d: 4.683035706775936 × d².
    static float gainForLevel(double level) { return static_cast<float>(4.683035706775936 * level * level); }

    void setSampleRate(float rate) { holdSamples_ = static_cast<int32_t>(rate * 3.0); }
    void setTargetGain(float gain) { target_ = gain; }
    // Jumps to a gain without a glide.
    void setGain(float gain) { gain_ = target_ = gain; }
    float gain() const { return gain_; }
    float targetGain() const { return target_; }
    bool clipping() const { return clip_.load(std::memory_order_relaxed); }
    // From any thread: the editor acknowledges the indicator.
    void clearClip() { clip_.store(false, std::memory_order_relaxed); }
    int32_t holdCounter() const { return hold_; }

    // Finishes sample `s` of each channel in place; `meters` (one per channel, or null) keep the
    // peaks. Answers whether any of the samples was above the silence threshold.
    bool processSample(float* const* channels, int32_t numChannels, int32_t s, float* meters)
    {
        bool sounding = false;
        for (int32_t ch = 0; ch < numChannels; ++ch) {
            // A non-finite sample would pass the limit: it becomes silence.
            const float scaled = channels[ch][s] * gain_;
            float x = std::isfinite(scaled) ? std::clamp(scaled, -kLimit, kLimit) : 0.0f;
            const float magnitude = std::fabs(x);
            if (magnitude > 1.0f) {
                clip_.store(true, std::memory_order_relaxed);
                hold_ = holdSamples_;
            }
            sounding |= magnitude > kSilence;
            if (meters)
                meters[ch] = std::max(meters[ch], magnitude);
            channels[ch][s] = x;
        }
        if (hold_ != 0 && --hold_ == 0)
            clip_.store(false, std::memory_order_relaxed);
        if (gain_ != target_) {
            gain_ += (target_ - gain_) * kGainGlide;
            if (std::fabs(target_ - gain_) < kGainSnap)
                gain_ = target_;
        }
        return sounding;
    }

private:
    float gain_ = 1.0f;
    float target_ = 1.0f;
    std::atomic<bool> clip_{false};
    int32_t hold_ = 0;
    int32_t holdSamples_ = 132300;
};
