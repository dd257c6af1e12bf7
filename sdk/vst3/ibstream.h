// Byte streams handed across the interface for states and presets.
#pragma once

#include "sdk/vst3/funknown.h"

namespace vst3 {

// Positions are int64 but a single transfer counts in int32, so a long stream has to be moved in
// several calls.
class IBStream : public FUnknown
{
public:
    enum IStreamSeekMode : int32
    {
        kIBSeekSet = 0,
        kIBSeekCur = 1,
        kIBSeekEnd = 2
    };

    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult tell(int64* pos) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B};
};

// Derives from FUnknown and not from IBStream, so a stream's size calls are reached by querying
// for this id.
class ISizeableStream : public FUnknown
{
public:
    virtual tresult getStreamSize(int64& size) = 0;
    virtual tresult setStreamSize(int64 size) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x04F9549E, 0xE02F4E6E, 0x87E86A87, 0x47F4E17F};
};

}  // namespace vst3
