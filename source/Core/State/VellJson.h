#pragma once

// The container every stored document travels in: the magic "VellJson\0", a readable JSON
// header, and the document encoded as CBOR and compressed.
//
//   offset 0       9 bytes   "VellJson" and a zero byte
//   offset 9       8 bytes   header length H (little-endian), 0 without a header
//   offset 17      H bytes   header object as compact JSON text
//   offset 17+H    4 bytes   encoded document size S (bit 31 clear)
//   offset 21+H    4 bytes   codec: 0 zlib+UBJSON, 1 zlib+CBOR (read only), 2 zstd+CBOR
//   offset 25+H    ...       payload, to the end
//
// The header's "hash" is the MD5 of the payload in lower-case hex.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VellJson {

// The largest container file read: the largest document (256 MiB), the little its compression can
// add, and room for a header. Larger files are refused before they are read.
inline constexpr uint64_t kMaxFileSize = uint64_t(320) << 20;

// The whole container for the document with the header (an object, or null for none); empty
// when the document is null, too large, cannot be compressed or compresses beyond what decompress
// reads back.
std::vector<uint8_t> compress(const nlohmann::json& document, const nlohmann::json& header);

// Decodes the document of a container; false for anything that is not a whole, valid container,
// and for a document that would cost more than 16 MiB and 256 times the container's bytes, in
// decoded bytes or in memory (refused before it is decoded, or as soon as it is built that far).
bool decompress(nlohmann::json& out, const uint8_t* data, size_t length);

// Parses the header only: true with the header object, or null when the container has none.
bool readHeader(nlohmann::json& out, const uint8_t* data, size_t length);

// Reads a container file; with an expected type, its header's "fileType" must equal it.
bool loadFile(nlohmann::json& out, const std::string& path,
              const std::optional<std::string>& expectedFileType = std::nullopt);

// Lets the edit change the file's header and, when it did, replaces the file by a copy with the
// new header and the same payload (written beside it, then renamed over it).
void rewriteHeader(const std::string& path, const std::function<void(nlohmann::json&)>& edit);

// 32 lower-case hex characters of the MD5 digest; empty for 2^32 bytes or more.
std::string hashPayload(const uint8_t* data, size_t length);

}  // namespace VellJson

// A JSON text file (no comments), or null when it cannot be read or parsed.
nlohmann::json readJsonFile(const std::string& path);

// One JSON text (no comments), or the discarded value on any error; nesting is limited like
// that of the binary forms.
nlohmann::json jsonFromText(std::string_view text);

// One CBOR value, or the discarded value on any error.
nlohmann::json jsonFromCbor(const uint8_t* data, size_t length);
