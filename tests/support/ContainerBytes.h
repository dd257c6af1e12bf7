#pragma once

// Containers made by hand, around any payload, for tests and fuzz seeds: the older zlib codecs
// the writer no longer uses, and headers that lie about the document.

#include <zlib.h>
#include <zstd.h>

#include "WaitFor.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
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

// The value's eight bytes, most significant first (the sizes of UBJSON and CBOR).
inline std::vector<uint8_t> bigEndian64(uint64_t value)
{
    std::vector<uint8_t> bytes;
    for (int i = 7; i >= 0; --i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return bytes;
}

inline std::vector<uint8_t> joined(std::vector<uint8_t> head, const std::vector<uint8_t>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The headerless container given the header text (no hash: readers do not check it).
inline std::vector<uint8_t> withHeaderText(const std::vector<uint8_t>& container, const std::string& text)
{
    std::vector<uint8_t> bytes(container.begin(), container.begin() + 9);
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<uint8_t>(uint64_t(text.size()) >> (8 * i)));
    }
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.insert(bytes.end(), container.begin() + 17, container.end());
    return bytes;
}

// An encoded document (UBJSON for codec 0, CBOR for codec 1) that lies in one of the ways the
// binary forms allow.
struct HostilePayload
{
    std::string what;
    std::vector<uint8_t> encoded;
    uint32_t codec;
};

// Payloads that announce counts and sizes no input holds (UBJSON's optimized containers among
// them, whose null elements take no bytes), and one of empty arrays under an unknown key (40
// million by default: 40 MB that zlib packs into 40 KB). Made at run time; none is large on disk.
inline std::vector<HostilePayload> hostilePayloads(uint32_t emptyArrays = 40000000)
{
    const uint64_t huge = uint64_t(1) << 40;
    const std::vector<uint8_t> tail = {'Z', 'Z', 'Z', 'Z'};
    std::vector<HostilePayload> out = {
        {"UBJSON array of 2^40 nulls", joined({'[', '$', 'Z', '#', 'L'}, bigEndian64(huge)), 0},
        {"UBJSON array of 2^27 nulls", joined({'[', '$', 'Z', '#', 'L'}, bigEndian64(uint64_t(1) << 27)), 0},
        {"UBJSON array of 2^40 int8", joined(joined({'[', '$', 'i', '#', 'L'}, bigEndian64(huge)), tail), 0},
        {"UBJSON object of 2^40 members", joined(joined({'{', '#', 'L'}, bigEndian64(huge)), tail), 0},
        {"UBJSON object of 2^40 nulls", joined({'{', '$', 'Z', '#', 'L'}, bigEndian64(huge)), 0},
        {"UBJSON text of 2^40 bytes", joined(joined({'S', 'L'}, bigEndian64(huge)), tail), 0},
        {"CBOR array of 2^40 elements", joined(joined({0x9B}, bigEndian64(huge)), tail), 1},
        {"CBOR map of 2^40 members", joined(joined({0xBB}, bigEndian64(huge)), tail), 1},
        {"CBOR byte string of 2^40 bytes", joined(joined({0x5B}, bigEndian64(huge)), tail), 1},
        {"CBOR text of 2^40 bytes", joined(joined({0x7B}, bigEndian64(huge)), tail), 1},
    };
    // {"unknownKey": [[], [], ...]}
    std::vector<uint8_t> cbor = {0xA1, 0x6A, 'u', 'n', 'k', 'n', 'o', 'w', 'n', 'K', 'e', 'y', 0x9A};
    for (int i = 3; i >= 0; --i) {
        cbor.push_back(static_cast<uint8_t>(emptyArrays >> (8 * i)));
    }
    cbor.resize(cbor.size() + emptyArrays, 0x80);
    out.push_back({std::to_string(emptyArrays / 1000000) + " million empty arrays", std::move(cbor), 1});
    return out;
}

// A Zstandard frame of `head` followed by `count` copies of `fill`: one raw block, then run-length
// blocks of 128 KiB (four bytes each), so that 268 million bytes take about 8 KB.
inline std::vector<uint8_t> zstdRunFrame(const std::vector<uint8_t>& head, uint8_t fill, uint32_t count)
{
    const uint32_t content = static_cast<uint32_t>(head.size()) + count;
    std::vector<uint8_t> frame = {0x28, 0xB5, 0x2F, 0xFD, 0xA0};  // magic; single segment, 4-byte size
    for (int i = 0; i < 4; ++i) {
        frame.push_back(static_cast<uint8_t>(content >> (8 * i)));
    }
    const auto block = [&](bool last, uint32_t type, uint32_t size) {
        const uint32_t value = uint32_t(last) | (type << 1) | (size << 3);
        frame.insert(frame.end(), {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16)});
    };
    block(count == 0, 0, static_cast<uint32_t>(head.size()));
    frame.insert(frame.end(), head.begin(), head.end());
    constexpr uint32_t kLargestBlock = 128u * 1024u;
    for (uint32_t left = count; left > 0;) {
        const uint32_t size = std::min(left, kLargestBlock);
        left -= size;
        block(left == 0, 1, size);
        frame.push_back(fill);
    }
    return frame;
}

// A Zstandard CBOR container of a document that is small when stored but large when decoded: an
// array of `count` empty texts, or (`map`) a map of count / 2 members of empty names and texts.
inline std::vector<uint8_t> emptyTextsContainer(uint32_t count, bool map)
{
    std::vector<uint8_t> head = {uint8_t(map ? 0xBA : 0x9A)};
    const uint32_t announced = map ? count / 2 : count;
    for (int i = 3; i >= 0; --i) {
        head.push_back(static_cast<uint8_t>(announced >> (8 * i)));
    }
    return containerAround(zstdRunFrame(head, 0x60, count), static_cast<uint32_t>(head.size()) + count, 2);
}

// A Zstandard CBOR container of a map of `count` distinct four-byte names (0, step, 2 * step, ...)
// with null values, compressed a block at a time: about 2.3 stored bytes a member at level 1, 0.3
// at level 3 with a step of 11; each member takes a tree node when decoded.
inline std::vector<uint8_t> distinctNamesContainer(uint32_t count, int level = 1, uint32_t step = 1)
{
    const size_t documentSize = 5 + size_t(count) * 6;
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setPledgedSrcSize(context, documentSize);
    std::vector<uint8_t> frame(ZSTD_CStreamOutSize());
    size_t written = 0;
    const auto compress = [&](const std::vector<uint8_t>& block, ZSTD_EndDirective mode) {
        ZSTD_inBuffer in = {block.data(), block.size(), 0};
        for (bool done = false; !done;) {
            if (frame.size() - written < ZSTD_CStreamOutSize()) {
                frame.resize(frame.size() * 2);
            }
            ZSTD_outBuffer out = {frame.data() + written, frame.size() - written, 0};
            const size_t left = ZSTD_compressStream2(context, &out, &in, mode);
            written += out.pos;
            done = ZSTD_isError(left) || (mode == ZSTD_e_end ? left == 0 : in.pos == in.size);
        }
    };
    compress({0xBA, uint8_t(count >> 24), uint8_t(count >> 16), uint8_t(count >> 8), uint8_t(count)},
             ZSTD_e_continue);
    constexpr uint32_t kNamesABlock = 1u << 18;
    std::vector<uint8_t> block;
    for (uint32_t first = 0; first < count; first += kNamesABlock) {
        block.resize(size_t(std::min(kNamesABlock, count - first)) * 6);
        uint8_t* member = block.data();
        for (uint32_t index = first; member != block.data() + block.size(); ++index, member += 6) {
            const uint32_t name = index * step;
            member[0] = 0x64;
            member[1] = uint8_t(name >> 24);
            member[2] = uint8_t(name >> 16);
            member[3] = uint8_t(name >> 8);
            member[4] = uint8_t(name);
            member[5] = 0xF6;
        }
        compress(block, first + kNamesABlock >= count ? ZSTD_e_end : ZSTD_e_continue);
    }
    ZSTD_freeCCtx(context);
    frame.resize(written);
    return containerAround(frame, static_cast<uint32_t>(documentSize), 2);
}

// A container whose payload lies in one of the ways above.
struct HostileContainer
{
    std::string what;
    std::vector<uint8_t> bytes;
};

inline std::vector<HostileContainer> hostileContainers()
{
    std::vector<HostileContainer> out;
    for (const HostilePayload& payload : hostilePayloads()) {
        out.push_back({payload.what, zlibContainer(payload.encoded, payload.codec)});
    }
    // Small documents that decode into much work: 268 million empty texts in 8 KB, and within the
    // decoded size their stored size allows, 8 million empty texts and 4 million members.
    out.push_back({"268 million empty texts in 8 KB", emptyTextsContainer(268000000, false)});
    out.push_back({"8 million empty texts in 300 bytes", emptyTextsContainer(8000000, false)});
    out.push_back({"4 million members in 300 bytes", emptyTextsContainer(8000000, true)});
    // A document of distinct names, within its decoded size and memory: each name is work.
    out.push_back({"4 million distinct names in 9 MB", distinctNamesContainer(4000000)});
    // 38 million of them, within the largest document and packed tighter: made once a process.
    static const std::vector<uint8_t> manyNames = distinctNamesContainer(38000000, 3, 11);
    out.push_back(
        {"38 million distinct names in " + std::to_string((manyNames.size() + 500000) / 1000000) + " MB",
         manyNames});
    return out;
}

// How long the refusal of a hostile container may hold the caller's thread: a second on an idle
// machine, stretched by the load, and by the sanitizers' own slowdown in their build (their
// allocator makes a parse that builds a node per member five to ten times slower).
inline std::chrono::milliseconds refusalLimit()
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kSanitizerSlowdown = 10;
#else
    constexpr int kSanitizerSlowdown = 1;
#endif
    return scaledLimit(std::chrono::seconds(kSanitizerSlowdown));
}

}  // namespace testsupport
