// The most a preset pack may unpack to. Each entry is held to its limit by the bytes that
// actually inflate, whatever the archive's directory claims.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace packlimits {

inline constexpr uint64_t kMaxEntryBytes = uint64_t(1) << 30;  // 1 GiB per file
inline constexpr uint64_t kMaxPackBytes = uint64_t(8) << 30;   // 8 GiB per pack
// Beyond 64 KiB an entry may inflate to at most 200 times its stored size: sound files deflate
// to a half or a third, presets and tables are stored compressed, while a zip bomb's runs of one
// byte deflate a thousandfold. Only small entries (a text, a folder's worth of names) may do more.
inline constexpr uint64_t kFreeRatioBytes = uint64_t(64) << 10;
inline constexpr uint64_t kMaxRatio = 200;
inline constexpr uint64_t kMaxDescriptionBytes = uint64_t(1) << 20;
// The most entries (files and folders) an archive may hold: each costs a file written on the
// caller's thread, and this many install within a second.
inline constexpr uint64_t kMaxEntries = 5000;

// The refusal of an archive of more entries.
inline std::string tooManyEntries()
{
    return "archive holds more than 5,000 files and folders";
}

// The most bytes an entry of that stored size may inflate to.
inline uint64_t entryLimit(uint64_t compressedSize)
{
    const uint64_t byRatio =
        compressedSize > kMaxEntryBytes / kMaxRatio ? kMaxEntryBytes : compressedSize * kMaxRatio;
    return std::min(kMaxEntryBytes, std::max(kFreeRatioBytes, byRatio));
}

}  // namespace packlimits
