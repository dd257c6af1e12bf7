/*
 * Lays out the channels of one audio block in a single allocation and hands them out as an array
 * of pointers. Allocate reuses the block where it can and otherwise goes through Free, so the
 * counts and pointers are reset together.
 */
#include "host/binding/engine/SampleBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

bool CSampleBuffer::Allocate(int channels, int frames, int distinct)
{
    if (channels <= 0 || frames < 0) {
        Free();
        return channels == 0;
    }
    if (distinct <= 0)
        distinct = channels;
    channels = std::max(channels, distinct);
    if (pointers_ && channels == channels_ && frames == frames_ && distinct == distinct_)
        return true;
    // Rounding up to an even count of doubles puts each distinct channel on a 16-byte boundary: 5
    // frames give a spacing of 6, so channel 1 starts 48 bytes in.
    const int64_t spacing = (static_cast<int64_t>(frames) + 1) & ~int64_t{1};
    const int64_t needed = spacing * distinct;
    // A kept block is not cleared, and elements_ goes on holding its full size.
    if (channels > channels_ || distinct > distinct_ || needed > elements_)
        Free();
    if (!pointers_) {
        pointers_.reset(new (std::nothrow) double*[static_cast<size_t>(channels)]());
        if (!pointers_)
            return false;
        if (needed > 0) {
            const size_t bytes = (static_cast<size_t>(needed) * sizeof(double) + 15) / 16 * 16;
            block_.reset(static_cast<double*>(std::aligned_alloc(16, bytes)));
            if (!block_) {
                Free();
                return false;
            }
            std::memset(block_.get(), 0, bytes);
        }
        elements_ = needed;
    }
    for (int k = 0; k < channels; ++k)
        pointers_[static_cast<size_t>(k)] =
            block_ ? block_.get() + spacing * (k < distinct ? k : 0) : nullptr;
    distinct_ = distinct;
    channels_ = channels;
    frames_ = frames;
    return true;
}

void CSampleBuffer::Free()
{
    block_.reset();
    pointers_.reset();
    distinct_ = 0;
    elements_ = 0;
    channels_ = 0;
    frames_ = 0;
}
