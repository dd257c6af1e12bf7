#pragma once

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/ibstream.h"

#include <vector>

class CVST3PlugIn;

// A stream on a growable memory block, for the state copy at load and the state chunks. In dry-run
// mode writes only move the position.
class CMemBStream : public vst3::ImplementsInterfaces<vst3::IBStream>
{
public:
    explicit CMemBStream(CVST3PlugIn* plugIn = nullptr, bool dryRun = false)
        : plugIn_(plugIn), dryRun_(dryRun)
    {}

    // n is cut to the bytes left; none left: kOutOfMemory.
    vst3::tresult read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead) override;
    vst3::tresult write(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesWritten) override;
    // The result is clamped to 0 ... length.
    vst3::tresult seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override;
    vst3::tresult tell(vst3::int64* pos) override;

    // The length becomes n; a position beyond it moves to n.
    bool Resize(size_t n);
    // Replaces the data by a copy of the bytes, position 0.
    bool SetData(const void* data, size_t n);

    const std::vector<unsigned char>& GetData() const { return data_; }
    unsigned char* GetBytes() { return data_.data(); }
    size_t GetSize() const { return data_.size(); }
    vst3::int64 GetPosition() const { return position_; }

private:
    CVST3PlugIn* plugIn_;
    bool dryRun_;
    vst3::int64 position_ = 0;
    std::vector<unsigned char> data_;
};
