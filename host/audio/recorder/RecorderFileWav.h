#pragma once

#include "host/audio/recorder/AlignedBuffer.h"
#include "host/audio/recorder/RecorderFile.h"

#include <string>

// A RIFF WAVE file of PCM or float samples, read or written with plain file I/O. A file being
// written carries correct RIFF and data sizes after every write, so that it stays playable even
// when the program never gets to close it.
class CRecorderFileWav : public CRecorderFile
{
public:
    // The chunk header bytes in front of the samples of a written file.
    static constexpr int kHeaderBytes = 46;

    CRecorderFileWav() = default;
    ~CRecorderFileWav() override;

    bool EnsureBuffer(int frames) override;
    // Opens a regular file; folders, devices and pipes are refused, as are headers it cannot play.
    bool Open(const char* path, bool forWriting) override;
    void Close() override;
    bool IsOpen() const override { return fd_ >= 0; }
    bool Flush() override;
    bool Read(float* const* channels, int frames, int* framesRead) override;
    bool Write(const float* const* channels, int frames, int* framesWritten) override;
    bool Seek(int64_t frame) override;
    int64_t Tell() override;
    bool ReadHeader() override;
    bool WriteHeader() override;

    // Why the last Open failed, for the user.
    const std::string& LastError() const { return error_; }

private:
    bool Fail(std::string text);
    bool WriteSizes();

    TAlignedBuf<uint8_t> buffer_;
    int fd_ = -1;
    bool writing_ = false;
    int64_t offset_ = 0;
    int64_t dataBytes_ = 0;  // the data chunk's size as read, or as written so far
    std::string error_;
};
