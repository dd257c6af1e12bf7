#pragma once

// The lowest and highest value of each block of 256 frames of a sample, and which of the two
// comes first, so that the extremes of a long stretch (a pixel column of a zoomed-out waveform)
// are found from the blocks it covers instead of from every frame.
#include <cmath>
#include <cstdint>
#include <vector>

// The mean of both channels at a frame (channel 1 absent for mono); 0 outside the sample and for
// values that are no number.
inline float sampleFrameValue(const float* channel0, const float* channel1, int64_t frames, int64_t frame)
{
    if (frame < 0 || frame >= frames || !channel0)
        return 0.f;
    const float value = channel1 ? 0.5f * (channel0[frame] + channel1[frame]) : channel0[frame];
    return std::isnan(value) ? 0.f : value;
}

class SamplePeaks
{
public:
    static constexpr int64_t kBlock = 256;

    // Forgets the blocks; scans then read every frame.
    void clear();
    // Summarises the frames (nothing for fewer than two blocks).
    void build(const float* channel0, const float* channel1, int64_t frames);
    bool built() const { return !blocks_.empty(); }

    // The extremes of the frames from..to (inclusive, within the sample) as a scan in order finds
    // them: starting from the first frame, a value below the lowest or above the highest so far
    // replaces it; highLast tells whether the last replacement was of the highest (true when none).
    void scan(const float* channel0, const float* channel1, int64_t frames, int64_t from, int64_t to,
              float& low, float& high, bool& highLast) const;

private:
    struct Block
    {
        float low = 0.f;
        float high = 0.f;
        bool highLater = false;  // the first highest frame comes after the first lowest
    };
    std::vector<Block> blocks_;
};
