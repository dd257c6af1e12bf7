// The last stage of every output sample: the main gain with its glide, the ±4 limit (a non-finite
// sample becomes 0), the clip indicator with its three-second hold, the silence test and the
// output meters.
#pragma once

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include <immintrin.h>

class OutputStage
{
public:
    static constexpr float kLimit = 4.0f;
    static constexpr float kSilence = 1e-10f;
    // The glide's share of the distance per sample at 44,100 Hz; other rates take the share that
    // gives the same glide time.
    static constexpr float kGainGlide = 0.00019999f;
    static constexpr double kGlideReferenceRate = 44100.0;
    static constexpr float kGainSnap = 0.01f;

    // Gain of an output stage at a normalised level d: 4.683035706775936 × d².
    static float gainForLevel(double level) { return static_cast<float>(4.683035706775936 * level * level); }

    void setSampleRate(float rate)
    {
        holdSamples_ = static_cast<int32_t>(rate * 3.0);
        if (rate != glideRate_ && rate > 0.0f) {
            glideRate_ = rate;
            glide_ = glideAt(rate);
        }
    }
    // The gain glide's share per sample at a rate: 1 - (1 - kGainGlide)^(44,100 / rate).
    static float glideAt(double rate)
    {
        if (rate == kGlideReferenceRate)
            return kGainGlide;
        return static_cast<float>(
            -std::expm1(std::log1p(-static_cast<double>(kGainGlide)) * kGlideReferenceRate / rate));
    }
    float glide() const { return glide_; }
    void setTargetGain(float gain) { target_ = gain; }
    // Jumps to a gain without a glide.
    void setGain(float gain) { gain_ = target_ = gain; }
    float gain() const { return gain_; }
    float targetGain() const { return target_; }
    bool clipping() const { return clip_.load(std::memory_order_relaxed); }
    // The indicator itself, for readers on other threads (relaxed).
    const std::atomic<bool>& clipFlag() const { return clip_; }
    // From any thread: the editor acknowledges the indicator.
    void clearClip() { clip_.store(false, std::memory_order_relaxed); }
    int32_t holdCounter() const { return hold_; }

    // Finishes sample `s` of each channel in place; `meters` (one per channel, or null) keep the
    // peaks. Answers whether any of the samples was above the silence threshold.
    bool processSample(float* const* channels, int32_t numChannels, int32_t s, float* meters)
    {
        return finishSample(channels, numChannels, s, target_, meters);
    }

    // Finishes samples [from, to) of each channel as processSample would one after the other, with
    // `target` as the gain target throughout (the caller ends a run where the target moves). Steady
    // samples go four at a time; the gain glide, the peaks and the clip hold give the same values.
    bool processRun(float* const* channels, int32_t numChannels, int32_t from, int32_t to, float target,
                    float* meters)
    {
        // While the gain glides, one sample at a time; the steady rest four at a time.
        bool sounding = false;
        for (; from < to && gain_ != target; ++from)
            sounding |= finishSample(channels, numChannels, from, target, meters);
        int32_t lastClip = -1;  // run index of the last sample above 1
        for (int32_t ch = 0; ch < numChannels; ++ch) {
            const ChunkResult r = finishChunk(channels[ch], from, to, gain_);
            sounding |= r.sounding;
            if (r.lastClip >= 0)
                lastClip = std::max(lastClip, r.lastClip - from);
            if (meters)
                meters[ch] = std::max(meters[ch], r.peak);
        }
        int32_t steps = to - from;
        if (lastClip >= 0) {
            clip_.store(true, std::memory_order_relaxed);
            hold_ = holdSamples_;
            steps -= lastClip;
        }
        if (hold_ != 0 && steps > 0) {
            if (hold_ <= steps) {
                hold_ = 0;
                clip_.store(false, std::memory_order_relaxed);
            } else {
                hold_ -= steps;
            }
        }
        return sounding;
    }

private:
    // processSample with `target` as the gain target.
    bool finishSample(float* const* channels, int32_t numChannels, int32_t s, float target, float* meters)
    {
        bool sounding = false;
        for (int32_t ch = 0; ch < numChannels; ++ch) {
            const float x = limited(channels[ch][s] * gain_);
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
        if (gain_ != target) {
            gain_ += (target - gain_) * glide_;
            if (std::fabs(target - gain_) < kGainSnap)
                gain_ = target;
        }
        return sounding;
    }

    // A scaled sample held to the limit; a non-finite one would pass the limit: it becomes silence.
    static float limited(float scaled)
    {
        return std::isfinite(scaled) ? std::clamp(scaled, -kLimit, kLimit) : 0.0f;
    }

    struct ChunkResult
    {
        float peak = 0.0f;
        int32_t lastClip = -1;  // sample index
        bool sounding = false;
    };

    // One channel's samples [start, end): scaled by `gain`, limited, written back; the peak, the
    // last sample above 1 and whether any was above silence.
    static ChunkResult finishChunk(float* x, int32_t start, int32_t end, float gain)
    {
        ChunkResult r;
        const __m128 constantGain = _mm_set1_ps(gain);
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        const __m128 largest = _mm_set1_ps(FLT_MAX);
        const __m128 low = _mm_set1_ps(-kLimit);
        const __m128 high = _mm_set1_ps(kLimit);
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 silence = _mm_set1_ps(kSilence);
        __m128 peak = _mm_setzero_ps();
        __m128 sounding = _mm_setzero_ps();
        int32_t s = start;
        for (; s + 4 <= end; s += 4) {
            const __m128 scaled = _mm_mul_ps(_mm_loadu_ps(x + s), constantGain);
            // Ordered compare: false for NaN and for ±inf, which become 0.
            const __m128 finite = _mm_cmple_ps(_mm_and_ps(scaled, absMask), largest);
            const __m128 y = _mm_and_ps(_mm_min_ps(_mm_max_ps(scaled, low), high), finite);
            const __m128 magnitude = _mm_and_ps(y, absMask);
            const int clips = _mm_movemask_ps(_mm_cmpgt_ps(magnitude, one));
            if (clips != 0)
                r.lastClip = s + 31 - __builtin_clz(static_cast<unsigned>(clips));
            sounding = _mm_or_ps(sounding, _mm_cmpgt_ps(magnitude, silence));
            peak = _mm_max_ps(peak, magnitude);
            _mm_storeu_ps(x + s, y);
        }
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, peak);
        r.peak = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
        r.sounding = _mm_movemask_ps(sounding) != 0;
        for (; s < end; ++s) {
            const float y = limited(x[s] * gain);
            const float magnitude = std::fabs(y);
            if (magnitude > 1.0f)
                r.lastClip = s;
            r.sounding |= magnitude > kSilence;
            r.peak = std::max(r.peak, magnitude);
            x[s] = y;
        }
        return r;
    }

    float gain_ = 1.0f;
    float target_ = 1.0f;
    float glide_ = kGainGlide;
    float glideRate_ = static_cast<float>(kGlideReferenceRate);
    std::atomic<bool> clip_{false};
    int32_t hold_ = 0;
    int32_t holdSamples_ = 132300;
};
