#pragma once
// One sample file of an SFZ instrument, shared by every region that names it: its audio as
// band-limited octave copies per channel, and the loop the file carries.

#include "source/DSP/Tables/OctavePyramid.h"

#include <cstdint>
#include <string>

namespace libsfz {

struct Sample
{
    // Files of more frames than this are refused (the octave copies count frames in 32 bits).
    static constexpr int64_t kMaxFrames = int64_t(1) << 30;

    int32_t channels = 0;
    int32_t frames = 0;
    int64_t frames64 = 0;
    int32_t sampleRate = 0;
    std::string path;  // resolved
    // The file's first loop in frames; 0 and 0 when it has none.
    int64_t loopStart = 0;
    int64_t loopEnd = 0;
    OctavePyramid left;
    OctavePyramid right;  // empty for a mono file
    // 0 after a successful load, else the sound-file error code (0 also when the file opened
    // but its channels or frames were refused).
    int32_t errorCode = 0;

    explicit Sample(std::string resolvedPath = {}) : path(std::move(resolvedPath)) {}

    // Loads the file at path; true on success. A failed load leaves no audio.
    bool load();
    bool isLoaded() const { return !left.empty(); }
};

}  // namespace libsfz
