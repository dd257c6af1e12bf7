#pragma once

// Containers made by hand, around any payload, for tests and fuzz seeds: the older zlib codecs
// the writer no longer uses, and headers that lie about the document.

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace testsupport {

// A container without header around the payload, with the stated document size and codec.
inline std::vector<uint8_t> containerAround(const std::vector<uint8_t>& payload, uint32_t documentSize,
                                            uint32_t codec)
{
    std::vector<uint8_t> bytes = {'V', 'e', 'l', 'l', 'J', 's', 'o', 'n', 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t value : {documentSize, codec}) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

inline std::vector<uint8_t> zlibOf(const std::vector<uint8_t>& bytes, int level = 6)
{
    uLongf size = compressBound(bytes.size());
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, bytes.data(), bytes.size(), level);
    out.resize(size);
    return out;
}

// The encoded document (UBJSON for codec 0, CBOR for codec 1) as a zlib container.
inline std::vector<uint8_t> zlibContainer(const std::vector<uint8_t>& encoded, uint32_t codec)
{
    return containerAround(zlibOf(encoded), static_cast<uint32_t>(encoded.size()), codec);
}

}  // namespace testsupport
