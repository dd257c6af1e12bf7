/*
 * Condenses a sample into blocks of lowest and highest value, so the extremes of a long range are
 * found without reading every frame. The blocks only speed up scan, which reads single frames
 * where none fits. They must be cleared or rebuilt when the audio changes, or scan would mix old
 * extremes with new frames.
 */
#include "source/GUI/Views/SamplePeaks.h"

void SamplePeaks::clear()
{
    blocks_.clear();
}

void SamplePeaks::build(const float* channel0, const float* channel1, int64_t frames)
{
    blocks_.clear();
    if (!channel0 || frames < 2 * kBlock)
        return;
    // Only whole blocks are stored; scan reads the frames left over at the end one by one.
    blocks_.resize(static_cast<size_t>(frames / kBlock));
    for (size_t b = 0; b < blocks_.size(); ++b) {
        const auto start = static_cast<int64_t>(b) * kBlock;
        float low = sampleFrameValue(channel0, channel1, frames, start);
        float high = low;
        int64_t lowAt = 0, highAt = 0;
        for (int64_t i = 1; i < kBlock; ++i) {
            const float v = sampleFrameValue(channel0, channel1, frames, start + i);
            if (v < low) {
                low = v;
                lowAt = i;
            } else if (v > high) {
                high = v;
                highAt = i;
            }
        }
        blocks_[b] = {low, high, highAt > lowAt};
    }
}

void SamplePeaks::scan(const float* channel0, const float* channel1, int64_t frames, int64_t from, int64_t to,
                       float& low, float& high, bool& highLast) const
{
    low = high = sampleFrameValue(channel0, channel1, frames, from);
    highLast = true;
    auto takeLow = [&](float v) {
        if (v < low) {
            low = v;
            highLast = false;
        }
    };
    auto takeHigh = [&](float v) {
        if (v > high) {
            high = v;
            highLast = true;
        }
    };
    const auto blocks = static_cast<int64_t>(blocks_.size());
    for (int64_t i = from + 1; i <= to;) {
        const int64_t b = i / kBlock;
        // A block counts only if it lies wholly within the range. With blocks of, say, 64 frames,
        // a scan from 60 to 200 reads 61 to 63 singly, takes two blocks, then reads 192 to 200
        // singly.
        if (i % kBlock == 0 && b < blocks && i + kBlock - 1 <= to) {
            const Block& block = blocks_[static_cast<size_t>(b)];
            if (block.highLater) {
                takeLow(block.low);
                takeHigh(block.high);
            } else {
                takeHigh(block.high);
                takeLow(block.low);
            }
            i += kBlock;
            continue;
        }
        const float v = sampleFrameValue(channel0, channel1, frames, i);
        takeLow(v);
        takeHigh(v);
        ++i;
    }
}
