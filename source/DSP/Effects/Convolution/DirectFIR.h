// The time-domain part of the zero-latency convolvers: an n-tap FIR whose history holds every
// input twice, so the n newest samples always lie contiguously. A new kernel is staged and
// replaces the live one tap by tap, tap 0 first, one tap per sample.
#pragma once

#include "sdk/fft/Fft.h"

#include <cstdint>

class DirectFIR
{
public:
    explicit DirectFIR(int32_t taps);

    // Stages the first min(length, n) samples of p (the rest zero); they go live from the next
    // sample on, one tap per sample.
    void loadKernel(const float* p, int32_t length);
    // Clears the history; the kernels stay.
    void reset();
    float process(float x)
    {
        const int32_t n = n_;
        writePos_ = (writePos_ == 0 ? n : writePos_) - 1;
        float* history = history_.data();
        history[writePos_] = x;
        history[writePos_ + n] = x;
        float* live = live_.data();
        if (fill_ < n) {
            live[fill_] = staged_[static_cast<size_t>(fill_)];
            ++fill_;
        }
        const float* h = history + writePos_;
        float sum = 0.0f;
        for (int32_t k = 0; k < n; ++k)
            sum += h[k] * live[k];
        return sum;
    }
    int32_t taps() const { return n_; }

private:
    int32_t n_;
    int32_t writePos_ = 0;
    int32_t fill_;
    fft::AlignedBuffer history_;
    fft::AlignedBuffer live_;
    fft::AlignedBuffer staged_;
};
