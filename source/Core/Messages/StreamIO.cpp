/*
 * Turns stream calls that may move only part of the data into all-or-nothing transfers. Both
 * directions share one loop, which asks for the remaining bytes at a growing offset, and reading a
 * whole stream measures it first and then uses that same loop.
 */
#include "source/Core/Messages/StreamIO.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t kMaxStreamLength = std::numeric_limits<int32_t>::max();

// Moves size bytes in calls of at most 2^31 - 1 bytes, continuing after short transfers; a call
// that fails or moves nothing ends it.
template <typename Transfer>
bool transferFully(int64_t size, Transfer&& transfer)
{
    int64_t done = 0;
    while (done < size) {
        // For 3,000,000,000 bytes the first call asks for 2,147,483,647 and, if that is met, the
        // second for 852,516,353.
        const int32_t chunk = static_cast<int32_t>(std::min(size - done, kMaxStreamLength));
        int32_t moved = 0;
        // Refusing a count above the request keeps done from passing size.
        if (transfer(done, chunk, moved) != vst3::kResultOk || moved <= 0 || moved > chunk)
            return false;
        done += moved;
    }
    return true;
}

}  // namespace

bool readStreamFully(vst3::IBStream* stream, void* data, int64_t size)
{
    // Size 0 is valid even with null data: the loop never runs and the answer is true.
    if (!stream || size < 0 || (size > 0 && !data))
        return false;
    auto* bytes = static_cast<uint8_t*>(data);
    return transferFully(size, [&](int64_t offset, int32_t chunk, int32_t& moved) {
        return stream->read(bytes + offset, chunk, &moved);
    });
}

bool writeStreamFully(vst3::IBStream* stream, const void* data, int64_t size)
{
    if (!stream || size < 0 || (size > 0 && !data))
        return false;
    auto* bytes = static_cast<uint8_t*>(const_cast<void*>(data));
    return transferFully(size, [&](int64_t offset, int32_t chunk, int32_t& moved) {
        return stream->write(bytes + offset, chunk, &moved);
    });
}

std::vector<uint8_t> readWholeStream(vst3::IBStream* stream)
{
    if (!stream)
        return {};
    int64_t length = 0;
    // The length is the position at the end; the stream must then be rewound, or the read would
    // start there.
    if (stream->seek(0, vst3::IBStream::kIBSeekEnd, nullptr) != vst3::kResultOk ||
        stream->tell(&length) != vst3::kResultOk ||
        stream->seek(0, vst3::IBStream::kIBSeekSet, nullptr) != vst3::kResultOk)
        return {};
    if (length <= 0 || length > kMaxStreamLength)
        return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(length), 0);
    if (!readStreamFully(stream, bytes.data(), length))
        return {};
    return bytes;
}
