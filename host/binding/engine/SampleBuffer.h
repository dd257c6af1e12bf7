#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

// One block of channel buffers in a single 16-byte aligned block of doubles: `distinct` channels
// of their own, spaced by the frame count rounded up to even; channels at or above the distinct
// count share channel 0's memory (a mono source delivered on two channels). The spacing is
// counted in doubles; the host's buffers carry 32-bit float samples in that room.
class CSampleBuffer
{
public:
    CSampleBuffer() = default;
    CSampleBuffer(const CSampleBuffer&) = delete;
    CSampleBuffer& operator=(const CSampleBuffer&) = delete;

    // A channel count of 0 frees everything; distinct 0 or less means `channels`, and fewer
    // channels than distinct ones are raised to it. Keeps the block when it is large enough; a
    // new block is zero-filled. False (everything freed) when memory is short.
    bool Allocate(int channels, int frames, int distinct = 0);
    void Free();

    int Channels() const { return channels_; }
    int Frames() const { return frames_; }
    int Distinct() const { return distinct_; }
    // The channel pointers, or null without channels.
    double** Pointers() const { return pointers_.get(); }
    float** FloatPointers() const { return reinterpret_cast<float**>(pointers_.get()); }
    float* FloatChannel(int channel) const { return reinterpret_cast<float*>(pointers_[channel]); }

private:
    struct FreeBlock
    {
        void operator()(double* block) const { std::free(block); }
    };

    int distinct_ = 0;
    int64_t elements_ = 0;
    int channels_ = 0;
    int frames_ = 0;
    std::unique_ptr<double*[]> pointers_;
    std::unique_ptr<double[], FreeBlock> block_;
};
