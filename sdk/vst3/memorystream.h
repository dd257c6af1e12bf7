// A growable in-memory byte stream, as hosts hand to setState/getState.
#pragma once

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/ibstream.h"

#include <vector>

namespace vst3 {

class MemoryStream : public ImplementsInterfaces<IBStream, ISizeableStream>
{
public:
    MemoryStream() = default;
    // A stream holding a copy of the bytes, positioned at the start.
    MemoryStream(const void* data, size_t size);

    // IBStream: reads stop at the end (numBytesRead tells how many arrived); writes grow the
    // stream, filling any gap before the position with zeros.
    tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult seek(int64 pos, int32 mode, int64* result) override;
    tresult tell(int64* pos) override;

    // ISizeableStream
    tresult getStreamSize(int64& size) override;
    tresult setStreamSize(int64 size) override;

    const std::vector<uint8>& bytes() const { return bytes_; }
    int64 position() const { return position_; }

private:
    std::vector<uint8> bytes_;
    int64 position_ = 0;
};

}  // namespace vst3
