// First-generation program files made by the tests: a patch record written field by field at its
// offsets, deflated with zlib, inside an fxp header.
#pragma once

#include "source/Controller/Legacy/LegacyRecord.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace legacytest {

class RecordWriter
{
public:
    explicit RecordWriter(size_t size = kLegacyRecordSize) : bytes_(size, 0) {}

    RecordWriter& setFloat(size_t offset, float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return setInt32(offset, static_cast<int32_t>(bits));
    }
    RecordWriter& setDouble(size_t offset, double value)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        for (size_t i = 0; i < 8; ++i)
            bytes_.at(offset + i) = static_cast<uint8_t>(bits >> (8 * i));
        return *this;
    }
    RecordWriter& setInt32(size_t offset, int32_t value)
    {
        const auto bits = static_cast<uint32_t>(value);
        for (size_t i = 0; i < 4; ++i)
            bytes_.at(offset + i) = static_cast<uint8_t>(bits >> (8 * i));
        return *this;
    }
    RecordWriter& setInt16(size_t offset, int16_t value)
    {
        bytes_.at(offset) = static_cast<uint8_t>(value);
        bytes_.at(offset + 1) = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
        return *this;
    }
    RecordWriter& setByte(size_t offset, uint8_t value)
    {
        bytes_.at(offset) = value;
        return *this;
    }
    RecordWriter& setText(size_t offset, const std::string& text)
    {
        std::memcpy(&bytes_.at(offset), text.c_str(), text.size() + 1);
        return *this;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // The record as a zlib stream.
    std::vector<uint8_t> deflated() const
    {
        uLongf size = compressBound(static_cast<uLong>(bytes_.size()));
        std::vector<uint8_t> out(size);
        compress2(out.data(), &size, bytes_.data(), static_cast<uLong>(bytes_.size()), Z_BEST_SPEED);
        out.resize(size);
        return out;
    }

private:
    std::vector<uint8_t> bytes_;
};

struct ImageOptions
{
    std::string pluginId = "JqvA";
    size_t padding = 0;                    // bytes between the stream and its stored length
    std::optional<uint32_t> storedLength;  // the stream's length unless given

    static ImageOptions plugin(const std::string& id)
    {
        ImageOptions options;
        options.pluginId = id;
        return options;
    }
    static ImageOptions stored(uint32_t length, size_t padding = 0)
    {
        ImageOptions options;
        options.storedLength = length;
        options.padding = padding;
        return options;
    }
    static ImageOptions padded(size_t padding)
    {
        ImageOptions options;
        options.padding = padding;
        return options;
    }
};

// An fxp image whose chunk is the stream, the padding and the stream's length.
inline std::vector<uint8_t> fxpImage(const std::vector<uint8_t>& stream, const ImageOptions& options = {})
{
    const size_t chunk = stream.size() + options.padding + 4;
    std::vector<uint8_t> image(60 + chunk, 0);
    std::memcpy(image.data(), "CcnK", 4);
    std::memcpy(image.data() + 8, "FPCh", 4);
    std::memcpy(image.data() + 16, options.pluginId.data(), std::min<size_t>(4, options.pluginId.size()));
    std::memcpy(image.data() + 28, "Program", 7);
    for (size_t i = 0; i < 4; ++i)
        image[56 + i] = static_cast<uint8_t>(chunk >> (8 * (3 - i)));
    if (!stream.empty())
        std::memcpy(image.data() + 60, stream.data(), stream.size());
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(60 + stream.size()), options.padding,
                uint8_t(0xA5));
    const uint32_t length = options.storedLength.value_or(static_cast<uint32_t>(stream.size()));
    for (size_t i = 0; i < 4; ++i)
        image[56 + chunk + i] = static_cast<uint8_t>(length >> (8 * i));
    return image;
}

// A patch record of the chunk version with every effect in use at the position of its number.
inline RecordWriter patchRecord(float version, size_t size = kLegacyRecordSize)
{
    RecordWriter record(size);
    record.setFloat(18836, version);
    for (int32_t k = 0; k < 10; ++k) {
        record.setInt32(15328 + 4 * static_cast<size_t>(k), k);
        record.setInt16(14700 + 68 * static_cast<size_t>(k) + 2, 1);
    }
    return record;
}

// The program chunk of an fxp image (what follows its 60-byte header).
inline std::vector<uint8_t> chunkOf(const std::vector<uint8_t>& image)
{
    return std::vector<uint8_t>(image.begin() + 60, image.end());
}

}  // namespace legacytest
