/*
 * Gives a byte vector the IBStream interface with one position shared by reading and writing.
 * Outside dry-run mode a write overwrites bytes at the position and grows the vector when it runs
 * past the end. Resize and SetData let the host size or fill the block directly.
 */
#include "host/binding/vst3/MemBStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

using namespace vst3;

tresult CMemBStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (!buffer || numBytes <= 0)
        return kInvalidArgument;
    // A dry run can move the position past the data, which makes this negative; the read then ends
    // as at the end of the stream.
    const int64 left = static_cast<int64>(data_.size()) - position_;
    const int64 count = std::min<int64>(numBytes, left);
    if (count <= 0) {
        if (numBytesRead)
            *numBytesRead = 0;
        return kOutOfMemory;
    }
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(count));
    position_ += count;
    if (numBytesRead)
        *numBytesRead = static_cast<int32>(count);
    return kResultOk;
}

tresult CMemBStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (!buffer || numBytes <= 0)
        return kInvalidArgument;
    if (!dryRun_) {
        const int64 end = position_ + numBytes;
        // The stream is held to the int32 maximum in length. A refused write changes neither data
        // nor position.
        if (end > std::numeric_limits<int32>::max())
            return kOutOfMemory;
        // With 10 bytes stored and the position at 8, writing 4 gives end 12: the vector grows by
        // 2 and two old bytes are overwritten.
        if (static_cast<int64>(data_.size()) < end) {
            try {
                data_.resize(static_cast<size_t>(end));
            } catch (const std::bad_alloc&) {
                return kOutOfMemory;
            }
        }
        std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(numBytes));
    }
    position_ += numBytes;
    if (numBytesWritten)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult CMemBStream::seek(int64 pos, int32 mode, int64* result)
{
    const int64 length = static_cast<int64>(data_.size());
    // Any mode other than current or end counts from the start.
    const int64 base = mode == kIBSeekCur ? position_ : mode == kIBSeekEnd ? length : 0;
    int64 target = 0;
    if (__builtin_add_overflow(base, pos, &target))
        target = pos < 0 ? 0 : length;
    // With length 100 and position 40, -50 from the current position gives -10 and lands on 0; +10
    // from the end gives 110 and lands on 100.
    position_ = std::clamp<int64>(target, 0, length);
    if (result)
        *result = position_;
    return kResultOk;
}

tresult CMemBStream::tell(int64* pos)
{
    if (!pos)
        return kInvalidArgument;
    *pos = position_;
    return kResultOk;
}

bool CMemBStream::Resize(size_t n)
{
    try {
        data_.resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    position_ = std::min<int64>(position_, static_cast<int64>(n));
    return true;
}

bool CMemBStream::SetData(const void* data, size_t n)
{
    if (!Resize(n))
        return false;
    // With n 0 the source pointer is not touched, so it may be null.
    if (n > 0)
        std::memcpy(data_.data(), data, n);
    position_ = 0;
    return true;
}
