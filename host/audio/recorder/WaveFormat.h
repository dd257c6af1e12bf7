#pragma once

#include <cstdint>

// The 18-byte wave format record of a sound file's "fmt " chunk, as stored (little-endian).
#pragma pack(push, 1)
struct WaveFormat
{
    static constexpr uint16_t kPcm = 1;
    static constexpr uint16_t kFloat = 3;

    uint16_t formatTag = kPcm;
    uint16_t channels = 2;
    uint32_t samplesPerSec = 44100;
    uint32_t avgBytesPerSec = 44100 * 8;
    uint16_t blockAlign = 8;
    uint16_t bitsPerSample = 32;
    uint16_t extraSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormat) == 18);
