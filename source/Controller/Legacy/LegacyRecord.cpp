/*
 * Holds a patch record as a fixed-size byte buffer, filled by inflating a zlib stream and then
 * read or patched by offset. Numbers are assembled byte by byte in little-endian order, with
 * floats passing through their integer bits. Reads and writes of multi-byte numbers test their
 * whole range through span first, so a value that would cross the end reads as zero or is not
 * written at all. Text and clearing are instead cut to the part that fits.
 */
#include "source/Controller/Legacy/LegacyRecord.h"

#include "source/Controller/Legacy/LittleEndian.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

LegacyRecord::Inflate LegacyRecord::inflate(const uint8_t* stream, size_t length)
{
    // Without this, a short stream would leave the tail of an earlier record behind its own data.
    std::fill(bytes_.begin(), bytes_.end(), uint8_t(0));
    // zlib's length type has only 32 bits on some platforms, where a longer size would be silently
    // truncated by the cast below.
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
    const uint8_t* p = span(offset, 4);
    return p ? legacy::readLittleEndian<int32_t>(p) : 0;
}

int16_t LegacyRecord::readInt16(size_t offset) const
{
    const uint8_t* p = span(offset, 2);
    // The two bytes are joined as unsigned and then reinterpreted, so FF FF reads as -1.
    return p ? static_cast<int16_t>(uint16_t(p[0]) | uint16_t(p[1]) << 8) : int16_t(0);
}

uint8_t LegacyRecord::readByte(size_t offset) const
{
    return offset < bytes_.size() ? bytes_[offset] : uint8_t(0);
}

double LegacyRecord::readDouble(size_t offset) const
{
    const uint8_t* p = span(offset, 8);
    return p ? legacy::readLittleEndian<double>(p) : 0.0;
}

int64_t LegacyRecord::readInt64(size_t offset) const
{
    const uint8_t* p = span(offset, 8);
    return p ? legacy::readLittleEndian<int64_t>(p) : 0;
}

void LegacyRecord::writeFloat(size_t offset, float value)
{
    writeInt32(offset, std::bit_cast<int32_t>(value));
}

void LegacyRecord::writeInt32(size_t offset, int32_t value)
{
    // Shifting the unsigned value gives the same bytes on any host: 0x01020304 is stored as 04 03
    // 02 01.
    if (span(offset, 4))
        for (size_t i = 0; i < 4; ++i)
            bytes_[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

void LegacyRecord::writeInt16(size_t offset, int16_t value)
{
    if (span(offset, 2)) {
        bytes_[offset] = static_cast<uint8_t>(static_cast<uint16_t>(value));
        bytes_[offset + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
    }
}

void LegacyRecord::writeByte(size_t offset, uint8_t value)
{
    if (offset < bytes_.size())
        bytes_[offset] = value;
}

void LegacyRecord::copyBytes(size_t target, const LegacyRecord& source, size_t from, size_t count)
{
    // Both ranges must fit or nothing is copied. The source may be this same record with
    // overlapping ranges, hence memmove.
    if (span(target, count) && source.span(from, count))
        std::memmove(bytes_.data() + target, source.bytes_.data() + from, count);
}

const uint8_t* LegacyRecord::span(size_t offset, size_t count) const
{
    // Subtracting instead of adding offset and count avoids wrap-around for huge arguments. Four
    // bytes at 172734 give null, as only two remain.
    if (offset > bytes_.size() || bytes_.size() - offset < count)
        return nullptr;
    return bytes_.data() + offset;
}

std::string LegacyRecord::readText(size_t offset, size_t maxLength) const
{
    if (offset >= bytes_.size())
        return {};
    const auto* start = reinterpret_cast<const char*>(bytes_.data() + offset);
    const size_t available = std::min(maxLength, bytes_.size() - offset);
    // Text without a NUL in the available bytes is returned at full available length.
    const void* end = std::memchr(start, 0, available);
    return std::string(start, end ? static_cast<size_t>(static_cast<const char*>(end) - start) : available);
}

void LegacyRecord::writeText(size_t offset, const std::string& text, size_t maxLength)
{
    if (maxLength == 0 || offset >= bytes_.size())
        return;
    // One byte is kept for the NUL, and the zero test above stops this subtraction from wrapping.
    // With maxLength 4, "abcdef" is stored as "abc" and a NUL; bytes after the NUL keep their old
    // contents.
    const size_t room = std::min(maxLength, bytes_.size() - offset) - 1;
    const size_t count = std::min(text.size(), room);
    std::memcpy(bytes_.data() + offset, text.data(), count);
    bytes_[offset + count] = 0;
}

void LegacyRecord::clear(size_t offset, size_t count)
{
    if (offset >= bytes_.size())
        return;
    std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), std::min(count, bytes_.size() - offset),
                uint8_t(0));
}
