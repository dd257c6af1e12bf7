// Runs a mono stage at a fixed internal rate inside a host-rate stream: an input band-limited
// resampler into the internal rate, a short queue of the stage's outputs, and an output
// resampler back to the host rate. The owner runs its stage on every sample `feed` yields and
// hands each result to `push`; `pull` then gives one host-rate sample once the resamplers'
// margins have filled.
#pragma once

#include "source/DSP/Resampling/BandlimitedResampler.h"

#include <array>
#include <cstddef>
#include <cstdint>

class FixedRateBridge
{
public:
    static constexpr int32_t kQueueCapacity = 64;

    // Hands the host sample to the input resampler; answers whether it yielded an internal-rate
    // sample. Call again with `again` true (the sample already taken) until it answers false.
    bool feed(float hostSample, double internalPerHost, float& internalSample, bool again)
    {
        int32_t consumed = again ? 1 : 0;
        return input_.process(internalPerHost, &hostSample, 1, consumed, internalSample);
    }
    void push(float internalSample)
    {
        if (fill_ < kQueueCapacity)
            queue_[static_cast<size_t>(fill_++)] = internalSample;
    }
    // One host-rate sample into `out` when the output resampler has one.
    bool pull(double hostPerInternal, float& out);
    void reset();

    int32_t queued() const { return fill_; }

private:
    BandlimitedResampler input_;
    BandlimitedResampler output_;
    std::array<float, kQueueCapacity> queue_{};
    int32_t fill_ = 0;
};
