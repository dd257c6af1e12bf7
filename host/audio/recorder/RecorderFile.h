#pragma once

#include "host/audio/recorder/WaveFormat.h"

#include <cstdint>

// One sound file of the recorder: the format the owner wants (in which a file is written), the
// format of the open file, and the conversion between the file's interleaved samples and the
// engine's per-channel float arrays. The base opens nothing.
class CRecorderFile
{
public:
    static constexpr int kMaxChannels = 32;

    CRecorderFile() = default;
    virtual ~CRecorderFile() = default;
    CRecorderFile(const CRecorderFile&) = delete;
    CRecorderFile& operator=(const CRecorderFile&) = delete;

    virtual bool SetFormat(uint32_t rate, int channels, int bits, bool isFloat);
    virtual bool SetFormat(const WaveFormat& format);
    virtual void SetSampleRate(uint32_t rate);
    virtual uint32_t GetSampleRate() const { return wanted_.samplesPerSec; }
    virtual uint32_t GetFileSampleRate() const { return file_.samplesPerSec; }
    virtual bool SetChannels(int channels);
    virtual int GetChannels() const { return wanted_.channels; }
    virtual int GetFileChannels() const { return file_.channels; }
    virtual void SetBits(int bits);
    virtual int GetBits() const { return wanted_.bitsPerSample; }
    virtual int GetFileBits() const { return file_.bitsPerSample; }
    virtual int GetBlockAlign() const { return wanted_.blockAlign; }
    virtual int GetFileBlockAlign() const { return file_.blockAlign; }
    virtual void SetFloat(bool isFloat);
    virtual bool IsFloat() const { return wanted_.formatTag == WaveFormat::kFloat; }
    virtual bool IsFileFloat() const { return file_.formatTag == WaveFormat::kFloat; }
    virtual bool EnsureBuffer(int frames) { return false; }
    virtual bool Open(const char* path, bool forWriting) { return false; }
    virtual void Close() {}
    virtual bool IsOpen() const { return false; }
    virtual bool Flush() { return false; }
    // Reads up to `frames` frames into the first min(file channels, 32) channel arrays.
    virtual bool Read(float* const* channels, int frames, int* framesRead) { return false; }
    // Writes `frames` frames of the file's channels.
    virtual bool Write(const float* const* channels, int frames, int* framesWritten) { return false; }
    virtual bool Seek(int64_t frame) { return false; }
    virtual int64_t Tell() { return 0; }
    virtual int64_t GetLength() const { return length_; }
    virtual bool ReadHeader() { return false; }
    virtual bool WriteHeader() { return false; }
    // Off: a symbolic link in the file's place is refused instead of followed.
    void SetFollowLinks(bool follow) { followLinks_ = follow; }

    const WaveFormat& WantedFormat() const { return wanted_; }
    const WaveFormat& FileFormat() const { return file_; }

    // One interleaved frame run of the given format into channel arrays and back, by the sample
    // rules of the file formats (integers little-endian, rounded to nearest, clamped to full scale).
    static void Decode(const WaveFormat& format, const uint8_t* bytes, int frames, float* const* channels);
    static void Encode(const WaveFormat& format, const float* const* channels, int frames, uint8_t* bytes);

protected:
    WaveFormat wanted_ = Make(44100, 2, 32, false);
    WaveFormat file_ = wanted_;
    int64_t length_ = 0;
    bool followLinks_ = true;
    int64_t dataStart_ = 0;

    static WaveFormat Make(uint32_t rate, int channels, int bits, bool isFloat);
};
