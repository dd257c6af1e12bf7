// Exports of a wavetable: a raw 8-bit ".256" file (256 unsigned bytes per frame, no header) and
// WAV files at 44,100 Hz mono, 16-bit PCM or 32-bit float, of the whole table, of chosen frames
// or of one frame. The writers work on a copy of the table taken on the user-interface thread,
// so nothing a loader frees is read while the files are written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class WavetableFrames;

struct WavetableExportSource
{
    static constexpr int kFrameSize = 2048;
    static constexpr int kMaxFrames = 256;

    std::vector<float> samples;  // frameCount whole frames, one after the other
    int32_t frameCount = 0;
    int32_t interpolationMode = 0;                // 0: no frame counts as interpolated
    std::array<bool, kMaxFrames> interpolated{};  // frames derived from the key frames

    static WavetableExportSource copyOf(const WavetableFrames& table);
    const float* frame(int index) const { return samples.data() + size_t(index) * kFrameSize; }
    // Whether the frame is left out of whole-table and selection exports.
    bool skipsFrame(int index) const { return interpolationMode != 0 && interpolated[size_t(index)]; }
};

using WavetableFrameSelection = std::array<bool, WavetableExportSource::kMaxFrames>;

// The ".256" byte of eight samples: their sum x 15.9375 + 127.5, rounded half away from zero, its
// low eight bits (so averages -1, 0 and 1 give 0, 128 and 255; values beyond them wrap).
uint8_t encodeRaw256Byte(const float* eightSamples);

// Appends ".256" unless the path ends in it, then numbers the name while a file of it exists
// (Table.256, Table 1.256, Table 2.256 ...). The path actually written is stored in writtenPath.
// False for an empty path, an empty table or a file that cannot be written.
bool writeWavetableRaw256(const std::string& path, const WavetableExportSource& table,
                          std::string* writtenPath = nullptr);

// The path a whole-table WAV goes to: ".wav" appended unless it ends in ".wav" or ".WAV".
std::string wavetableWavPath(const std::string& path);
// The path of frame `index` of a per-frame export: folder and file name of the path without
// its extension, then "_001.wav" for frame 0 and so on.
std::string wavetableFramePath(const std::string& path, int index);

// One WAV of the selected frames (every frame when the selection is null or selects none), the
// interpolated ones left out, with the wavetable marker comment carrying the interpolation mode.
// 16-bit files are scaled by 0.99969. False when no frame is left or the file cannot be written.
bool writeWavetableWav(const std::string& path, const WavetableExportSource& table,
                       const WavetableFrameSelection* selection, bool sixteenBit);
// Frame `index` alone, with no comment, to wavetableFramePath(path, index).
bool writeWavetableFrameWav(const std::string& path, const WavetableExportSource& table, int index,
                            bool sixteenBit);
// Every frame to its own file, stopping at the first that fails (the files before it stay).
bool writeWavetableFrameWavs(const std::string& path, const WavetableExportSource& table, bool sixteenBit);
