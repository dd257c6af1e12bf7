/*
 * Sizes the FIR's buffers and stages its kernels: loadKernel fills only the staged copy and
 * rewinds fill_, from which process then copies taps.
 */
#include "source/DSP/Effects/Convolution/DirectFIR.h"

#include <algorithm>
#include <cstring>

// fill_ starts at its end value, so process copies nothing before the first loadKernel.
DirectFIR::DirectFIR(int32_t taps)
    : n_(std::max(1, taps)), fill_(n_), history_(2 * static_cast<size_t>(n_)), live_(static_cast<size_t>(n_)),
      staged_(static_cast<size_t>(n_))
{}

void DirectFIR::loadKernel(const float* p, int32_t length)
{
    std::fill(staged_.data(), staged_.data() + n_, 0.0f);
    const int32_t count = std::clamp(length, 0, n_);
    if (count > 0)
        std::memcpy(staged_.data(), p, sizeof(float) * static_cast<size_t>(count));
    fill_ = 0;
}

void DirectFIR::reset()
{
    std::fill(history_.data(), history_.data() + 2 * n_, 0.0f);
    writePos_ = 0;
}
