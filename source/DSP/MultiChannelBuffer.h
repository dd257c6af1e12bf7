/*
 * Owns the samples of each channel in a separate vector and keeps their addresses in one
 * contiguous array for code that expects a float**.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Audio of several channels of equal length, zero-filled, with a pointer per channel.
class MultiChannelBuffer
{
public:
    MultiChannelBuffer(int32_t channels, int32_t frames);

    void clear();

    int32_t channelCount() const { return static_cast<int32_t>(channels_.size()); }
    int32_t frameCount() const { return frames_; }
    // The index is not checked and must lie in 0 to channelCount() - 1.
    float* channel(int32_t index) { return pointers_[static_cast<size_t>(index)]; }
    const float* channel(int32_t index) const { return pointers_[static_cast<size_t>(index)]; }
    float** channelPointers() { return pointers_.data(); }

private:
    std::vector<std::vector<float>> channels_;
    std::vector<float*> pointers_;
    int32_t frames_;
};
