/*
 * Each channel is a vector of its own whose address is cached in pointers_; no method resizes the
 * vectors, so those addresses hold. Negative sizes count as zero.
 */
#include "source/DSP/MultiChannelBuffer.h"

#include <algorithm>

MultiChannelBuffer::MultiChannelBuffer(int32_t channels, int32_t frames)
    : channels_(static_cast<size_t>(std::max(channels, 0)),
                std::vector<float>(static_cast<size_t>(std::max(frames, 0)))),
      frames_(std::max(frames, 0))
{
    pointers_.reserve(channels_.size());
    for (auto& samples : channels_)
        pointers_.push_back(samples.data());
}

void MultiChannelBuffer::clear()
{
    for (auto& samples : channels_)
        std::fill(samples.begin(), samples.end(), 0.0f);
}
