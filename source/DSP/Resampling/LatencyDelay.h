#pragma once

#include <cstdint>
#include <memory>

// Stereo delay line that aligns a signal path to a common latency.
class LatencyDelay
{
public:
    // Sets the delay in samples and clears the line: 0 frees the buffers; a delay below half the
    // buffer or not below it resizes the buffers to the smallest power of two above the delay
    // (which allocates: call it off the audio thread or while the audio thread is held off).
    int32_t setDelay(int32_t samples);

    // Makes room for delays up to `maxDelay` (allocates when the room grows; off the audio thread).
    void reserve(int32_t maxDelay);
    // Sets the delay within the room made by reserve or setDelay and clears the line; never
    // allocates. A delay beyond the room is cut to it. Answers the delay set.
    int32_t moveDelay(int32_t samples);
    // The longest delay the buffers hold.
    int32_t room() const { return size_ > 0 ? size_ - 1 : 0; }

    // Replaces both samples by the ones written `delay` samples earlier; nothing when the delay is 0.
    void process(float& left, float& right)
    {
        if (delay_ < 1)
            return;
        const int32_t readPos = (writePos_ - delay_) & mask_;
        const int32_t writePos = writePos_ & mask_;
        const float outLeft = left_[readPos];
        left_[writePos] = left;
        left = outLeft;
        const float outRight = right_[readPos];
        right_[writePos] = right;
        right = outRight;
        writePos_ = (writePos_ + 1) & mask_;
    }

    int32_t delay() const { return delay_; }
    int32_t size() const { return size_; }

private:
    void resize(int32_t size);

    std::unique_ptr<float[]> left_;
    std::unique_ptr<float[]> right_;
    int32_t size_ = 0;
    int32_t mask_ = 0;
    int32_t delay_ = 0;
    int32_t writePos_ = 0;
};
