// The patch record of a first-generation program file: a zlib stream that inflates into a record of
// fixed size, read through bounds-checked little-endian accessors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr size_t kLegacyRecordSize = 172736;

class LegacyRecord
{
public:
    // How an inflate ended.
    enum class Inflate
    {
        kComplete,  // the stream ended inside the record (the rest stays zero)
        kCut,       // the stream went on past the record's end and was cut there
        kFailed,    // not a zlib stream, or one that is damaged or ends early
    };

    LegacyRecord() : bytes_(kLegacyRecordSize, 0) {}

    // Zero-fills the record and inflates the stream into it.
    Inflate inflate(const uint8_t* stream, size_t length);

    // The value at the offset; 0 (or the empty text) where it would reach past the record's end.
    float readFloat(size_t offset) const;
    int32_t readInt32(size_t offset) const;
    int16_t readInt16(size_t offset) const;
    uint8_t readByte(size_t offset) const;
    double readDouble(size_t offset) const;
    int64_t readInt64(size_t offset) const;
    // Writes the value at the offset; nothing where it would reach past the record's end.
    void writeFloat(size_t offset, float value);
    void writeInt32(size_t offset, int32_t value);
    void writeInt16(size_t offset, int16_t value);
    void writeByte(size_t offset, uint8_t value);
    // Copies count bytes of `source` from `from` to `target` of this record (within both).
    void copyBytes(size_t target, const LegacyRecord& source, size_t from, size_t count);
    // The count bytes at the offset, or null where they would reach past the record's end.
    const uint8_t* span(size_t offset, size_t count) const;
    // The text from the offset to its NUL, at most maxLength bytes (and not past the record's end).
    std::string readText(size_t offset, size_t maxLength = SIZE_MAX) const;
    // Writes the text and its NUL, cut to fit maxLength bytes with the NUL.
    void writeText(size_t offset, const std::string& text, size_t maxLength);
    // Sets count bytes from the offset to zero (within the record).
    void clear(size_t offset, size_t count);

    const uint8_t* data() const { return bytes_.data(); }

private:
    std::vector<uint8_t> bytes_;
};
