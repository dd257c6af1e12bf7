/*
 * Implements a byte stream over a vector and a separate position. Reading and writing both start
 * at the position and advance it, while seeking and resizing change only one of the two. The
 * position may therefore lie past the end: a read there yields nothing and a write fills the gap.
 * Position and size both stay within 0 and kMaxStreamSize.
 */
#include "sdk/vst3/memorystream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vst3 {

namespace {
// Keeps streams within what a 32-bit count of bytes and a vector can address.
constexpr int64 kMaxStreamSize = std::numeric_limits<int32>::max();
}  // namespace

// Null data or a zero size gives an empty stream.
MemoryStream::MemoryStream(const void* data, size_t size)
{
    if (data && size > 0) {
        const auto* first = static_cast<const uint8*>(data);
        bytes_.assign(first, first + size);
    }
}

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytesRead)
        *numBytesRead = 0;
    if (numBytes < 0 || (numBytes > 0 && !buffer))
        return kInvalidArgument;
    // Clamped to zero because the position can lie past the end after a seek or a shrink.
    const int64 available = std::max<int64>(0, static_cast<int64>(bytes_.size()) - position_);
    const int32 count = static_cast<int32>(std::min<int64>(numBytes, available));
    if (count > 0) {
        std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(count));
        position_ += count;
    }
    if (numBytesRead)
        *numBytesRead = count;
    // Reaching the end is no error: with 10 bytes and the position at 8, a request for 4 copies 2
    // and succeeds. Callers must look at the count.
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytesWritten)
        *numBytesWritten = 0;
    if (numBytes < 0 || (numBytes > 0 && !buffer))
        return kInvalidArgument;
    // Both terms are at most 2^31 - 1, so the 64-bit sum cannot overflow. An oversized write is
    // refused before anything changes.
    const int64 end = position_ + numBytes;
    if (end > kMaxStreamSize)
        return kOutOfMemory;
    if (end > static_cast<int64>(bytes_.size()))
        bytes_.resize(static_cast<size_t>(end), 0);
    if (numBytes > 0)
        std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(numBytes));
    position_ = end;
    if (numBytesWritten)
        *numBytesWritten = numBytes;
    return kResultOk;
}

// Moves the position without touching the bytes. In a stream of 10 bytes, -4 from the end gives 6,
// and 5 from the end gives 15, which is allowed.
tresult MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    int64 base;
    switch (mode) {
    case kIBSeekSet:
        base = 0;
        break;
    case kIBSeekCur:
        base = position_;
        break;
    case kIBSeekEnd:
        base = static_cast<int64>(bytes_.size());
        break;
    default:
        return kInvalidArgument;
    }
    // Compared before adding, so that no offset can overflow.
    if (pos < -base || pos > kMaxStreamSize - base)
        return kInvalidArgument;
    const int64 target = base + pos;
    position_ = target;
    if (result)
        *result = position_;
    return kResultOk;
}

tresult MemoryStream::tell(int64* pos)
{
    if (!pos)
        return kInvalidArgument;
    *pos = position_;
    return kResultOk;
}

tresult MemoryStream::getStreamSize(int64& size)
{
    size = static_cast<int64>(bytes_.size());
    return kResultOk;
}

// Leaves the position alone even when the stream shrinks below it; bytes added by growth are zero.
tresult MemoryStream::setStreamSize(int64 size)
{
    if (size < 0 || size > kMaxStreamSize)
        return kInvalidArgument;
    bytes_.resize(static_cast<size_t>(size), 0);
    return kResultOk;
}

}  // namespace vst3
