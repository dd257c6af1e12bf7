// Writes bytes to a file whole (seed writers and fixtures); a file that cannot be opened is
// left unwritten.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace testsupport {

inline void writeFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
}

}  // namespace testsupport
