// A mono rate converter by band-limited interpolation: a tabulated Kaiser-windowed sinc (16 zero
// crossings per wing, 64 table steps per crossing, beta 15) read with linear interpolation
// between table entries at the output position, stretched by the ratio when the output rate is
// lower. Fed one host sample at a time, it hands out at most one output per call and queues the
// rest. A fresh or reset converter delays by its margin of 146 input samples.
#pragma once

#include <array>
#include <cstdint>

class BandlimitedResampler
{
public:
    static constexpr int32_t kMargin = 146;
    static constexpr int32_t kInputCapacity = 302;
    static constexpr int32_t kPendingCapacity = 2418;
    static constexpr int32_t kTableSize = 1024;
    static constexpr int32_t kStepsPerCrossing = 64;

    BandlimitedResampler();

    // The margin of zeros in front, nothing pending.
    void reset();

    // ratio = output rate / input rate. Takes input from in[consumed..count-1] (advancing
    // consumed) and writes one output sample to `out` when it has one; answers whether it did.
    // With no input and nothing pending, `out` is left as it was. When the pending queue is full
    // the call produces nothing more until outputs are taken.
    bool process(double ratio, const float* in, int32_t count, int32_t& consumed, float& out);

    int32_t pendingCount() const { return pendingCount_ - pendingHead_; }

    struct Table
    {
        std::array<float, kTableSize> h{};  // one wing of the filter
        std::array<float, kTableSize> d{};  // h[i + 1] - h[i]; the last entry -h[1023]
    };
    static const Table& table();

private:
    float outputAt(double ratio) const;
    bool takePending(float& out);

    std::array<float, kInputCapacity> input_{};
    int32_t fill_ = kMargin;
    double time_ = kMargin;
    std::array<float, kPendingCapacity> pending_{};
    int32_t pendingHead_ = 0;
    int32_t pendingCount_ = 0;  // end of the queue; the queue is pending_[head..count)
};
