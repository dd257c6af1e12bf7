/*
 * Sizes and clears two ring buffers whose power-of-two length lets process wrap positions with a
 * mask. Setting a delay zeroes the lines and starts writing delay_ places in, so the first read
 * falls on index 0.
 */
#include "source/DSP/Resampling/LatencyDelay.h"

#include <algorithm>

int32_t LatencyDelay::setDelay(int32_t samples)
{
    const int32_t d = std::max(samples, 0);
    if (d == 0) {
        // With size_ 8, delays 4 to 7 keep the buffers, 3 shrinks them to 4 and 8 grows them to
        // 16.
        resize(0);
    } else if (d < size_ / 2 || d >= size_) {
        int32_t size = 1;
        while (size <= d)
            size *= 2;
        resize(size);
    }
    delay_ = d;
    if (size_ > 0) {
        std::fill_n(left_.get(), size_, 0.0f);
        std::fill_n(right_.get(), size_, 0.0f);
    }
    writePos_ = delay_;
    return delay_;
}

void LatencyDelay::reserve(int32_t maxDelay)
{
    if (maxDelay <= room())
        return;
    int32_t size = 1;
    while (size <= maxDelay)
        size *= 2;
    // The new buffers are empty, so moveDelay restarts the line at the old delay.
    const int32_t delay = delay_;
    resize(size);
    moveDelay(delay);
}

int32_t LatencyDelay::moveDelay(int32_t samples)
{
    delay_ = std::clamp(samples, 0, room());
    if (size_ > 0) {
        std::fill_n(left_.get(), size_, 0.0f);
        std::fill_n(right_.get(), size_, 0.0f);
    }
    writePos_ = delay_;
    return delay_;
}

void LatencyDelay::resize(int32_t size)
{
    if (size == size_)
        return;
    size_ = size;
    mask_ = size >= 2 ? size - 1 : 0;
    left_.reset();
    right_.reset();
    if (size > 0) {
        left_ = std::make_unique<float[]>(static_cast<size_t>(size));
        right_ = std::make_unique<float[]>(static_cast<size_t>(size));
    }
}
