#include "source/Controller/Legacy/LegacyRecord.h"

#include "source/Controller/Legacy/LittleEndian.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

LegacyRecord::Inflate LegacyRecord::inflate(const uint8_t* stream, size_t length)
{
    std::fill(bytes_.begin(), bytes_.end(), uint8_t(0));
    if (!stream || length == 0 || length > UINT_MAX)
        return Inflate::kFailed;
    uLongf produced = static_cast<uLongf>(bytes_.size());
    const int rc = ::uncompress(bytes_.data(), &produced, stream, static_cast<uLong>(length));
    if (rc == Z_OK)
        return Inflate::kComplete;
    // zlib answers "buffer too small" only when the record is full and the stream goes on.
    if (rc == Z_BUF_ERROR)
        return Inflate::kCut;
    return Inflate::kFailed;
}

float LegacyRecord::readFloat(size_t offset) const
{
    return std::bit_cast<float>(readInt32(offset));
}

int32_t LegacyRecord::readInt32(size_t offset) const
{
    if (offset > bytes_.size() || bytes_.size() - offset < sizeof(int32_t))
        return 0;
    return legacy::readLittleEndian<int32_t>(bytes_.data() + offset);
}

std::string LegacyRecord::readText(size_t offset) const
{
    if (offset >= bytes_.size())
        return {};
    const auto* start = reinterpret_cast<const char*>(bytes_.data() + offset);
    const size_t available = bytes_.size() - offset;
    const void* end = std::memchr(start, 0, available);
    return std::string(start, end ? static_cast<size_t>(static_cast<const char*>(end) - start) : available);
}

void LegacyRecord::clear(size_t offset, size_t count)
{
    if (offset >= bytes_.size())
        return;
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), std::min(count, bytes_.size() - offset),
                uint8_t(0));
}
