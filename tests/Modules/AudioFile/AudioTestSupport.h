/*
 * Supplies the audio tests with input and a way to read it back: fixture files found through an
 * environment variable, files in a scratch folder, and byte images put together in memory.
 * loadSound takes one SoundFile through open, read and close and copies the results out, so a test
 * compares plain values after the file is closed. The Bytes builders return the object itself,
 * which lets a header be written as one chain; riff then wraps the finished chunks.
 */
#pragma once
// Helpers of the audio-file tests: fixture paths, whole-file reads and small byte builders.

#include "source/Modules/AudioFile/SoundFile.h"
#include "support/ScratchDir.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace audiotest {
// The folder the fixture script filled (set by ctest).
inline std::filesystem::path fixtureDir()
{
    // An unset variable gives an empty path. The folder built on it then normally holds no
    // manifest, so the fixture tests stop at their check for an empty list.
    const char* dir = std::getenv("NORVA_AUDIO_FIXTURES");
    return dir ? std::filesystem::path(dir) : std::filesystem::path();
}

inline std::vector<std::string> manifest(const std::filesystem::path& file)
{
    std::vector<std::string> names;
    std::ifstream in(file);
    // A file that did not open fails the first getline, so the result is an empty list rather than
    // an error; callers have to check for that.
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            names.push_back(line);
    return names;
}

// A scratch folder of its own per test program.
inline std::filesystem::path scratchDir()
{
    return testsupport::scratchDir("norva_audio_");
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

inline std::vector<uint8_t> readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A whole file read through the sound-file interface.
struct LoadedSound
{
    int error = -1;
    int channels = 0;
    int rate = 0;
    int headerType = 0;
    int sampleType = 0;
    int64_t framesRead = 0;
    std::vector<std::vector<float>> samples;
    std::string comment;
    int32_t loopInfo[8] = {};
    std::vector<int64_t> slices;
};

inline LoadedSound loadSound(const std::string& path)
{
    LoadedSound result;
    SoundFile file;
    sound_file_open(file, path);
    result.error = file.errorCode;
    result.channels = file.channelCount;
    result.rate = file.sampleRate;
    result.headerType = file.headerType;
    result.sampleType = file.sampleType;
    result.comment = file.commentText;
    std::copy(std::begin(file.loopInfo), std::end(file.loopInfo), result.loopInfo);
    result.slices = file.slicePositions;
    // The channel count is checked before it is used as a divisor. sampleCount covers all channels
    // together: 200 samples in 2 channels make 100 frames.
    if (file.errorCode == 0 && file.channelCount > 0) {
        int64_t frames = file.sampleCount / file.channelCount;
        result.samples.assign((size_t)file.channelCount, std::vector<float>((size_t)frames));
        // The pointers stay valid because no channel is resized after this point.
        std::vector<float*> arrays;
        for (auto& channel : result.samples)
            arrays.push_back(channel.data());
        // A short read leaves the rest of each channel at 0.0f, so framesRead and not the vector
        // size tells how much arrived.
        result.framesRead = sound_file_read(file, frames, arrays.data());
    }
    sound_file_close(file);
    return result;
}

// Little-endian byte builder for hand-made headers.
struct Bytes
{
    std::vector<uint8_t> data;
    Bytes& tag(const char* t)
    {
        // Exactly four characters are read, with no look at a terminator, so a shorter string must
        // not be passed.
        for (int i = 0; i < 4; ++i)
            data.push_back((uint8_t)t[i]);
        return *this;
    }
    Bytes& u8(unsigned v)
    {
        data.push_back((uint8_t)v);
        return *this;
    }
    Bytes& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    // The low half goes first: 0x12345678 becomes 78 56 34 12.
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& u16be(unsigned v) { return u8((v >> 8) & 0xFF).u8(v & 0xFF); }
    Bytes& u32be(uint32_t v) { return u16be(v >> 16).u16be(v & 0xFFFF); }
    Bytes& text(const std::string& s)
    {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& text(const char* s, size_t n) { return text(std::string(s, n)); }
    Bytes& zeros(size_t n)
    {
        data.insert(data.end(), n, 0);
        return *this;
    }
    Bytes& append(const Bytes& other)
    {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
    size_t size() const { return data.size(); }
};

// A RIFF chunk: id, little-endian size, body, pad byte when odd.
inline Bytes chunk(const char* id, const Bytes& body)
{
    Bytes c;
    // The size field leaves out the pad byte: a 3-byte body is stored with size 3 but takes 12
    // bytes with its header and padding.
    c.tag(id).u32((uint32_t)body.size()).append(body);
    if (body.size() & 1)
        c.u8(0);
    return c;
}

inline Bytes pcmFormat(int channels, int rate, int bits, int tag = 1)
{
    Bytes fmt;
    int width = bits / 8;
    // For 2 channels at 44100 Hz and 16 bits the width is 2, which gives 176400 bytes per second
    // and 4 bytes per frame.
    fmt.u16(tag).u16(channels).u32(rate).u32(rate * channels * width).u16(channels * width).u16(bits);
    return fmt;
}

inline Bytes riff(const std::vector<Bytes>& chunks)
{
    Bytes body;
    body.tag("WAVE");
    for (const auto& c : chunks)
        body.append(c);
    Bytes file;
    // The size counts "WAVE" and the chunks but not the 8 bytes of "RIFF" and the size itself.
    file.tag("RIFF").u32((uint32_t)body.size()).append(body);
    return file;
}
}  // namespace audiotest
