#pragma once

#include "host/audio/dll/Mpg123.h"
#include "host/audio/recorder/AlignedBuffer.h"
#include "host/audio/recorder/RecorderFile.h"

// An MPEG audio file, read only, decoded through the run-time bound decoding library. Without the
// library (or when its initialisation failed) the object has no decoder and opens nothing.
class CRecorderFileMP3 : public CRecorderFile
{
public:
    CRecorderFileMP3();
    ~CRecorderFileMP3() override;

    bool EnsureBuffer(int frames) override;
    bool Open(const char* path, bool forWriting) override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    bool Flush() override { return true; }
    bool Read(float* const* channels, int frames, int* framesRead) override;
    bool Write(const float* const* channels, int frames, int* framesWritten) override { return false; }
    bool Seek(int64_t frame) override;
    int64_t Tell() override;
    bool ReadHeader() override;
    bool WriteHeader() override { return false; }

    bool HasDecoder() const { return decoder_ != nullptr; }

private:
    CMpg123 library_;
    TAlignedBuf<uint8_t> buffer_;
    void* decoder_ = nullptr;
    bool open_ = false;
};
