// Appends a sampler chunk ("smpl") with one forward loop to a RIFF WAVE file written by another
// tool (sox writes none), fixing the RIFF size.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace testsupport {

inline void appendSamplerLoop(const std::filesystem::path& path, uint32_t loopStart, uint32_t loopEnd)
{
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto putU32 = [&bytes](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    };
    bytes.insert(bytes.end(), {'s', 'm', 'p', 'l'});
    putU32(36 + 24);
    for (int i = 0; i < 7; ++i)
        putU32(0);  // maker, product, period, note, fraction, SMPTE format and offset
    putU32(1);      // loops
    putU32(0);      // sampler data
    for (uint32_t value : {0u, 0u, loopStart, loopEnd, 0u, 0u})
        putU32(value);  // id, type 0 (forward), start, end, fraction, play count
    const auto riffSize = uint32_t(bytes.size() - 8);
    std::memcpy(bytes.data() + 4, &riffSize, 4);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace testsupport
