#pragma once
// Shared steps of the header readers: bounded reads at file offsets and the size rule.

#include "source/Modules/AudioFile/SoundFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace soundheader {
inline int64_t measureLength(std::FILE* stream)
{
    if (fseeko(stream, 0, SEEK_END) != 0)
        return 0;
    int64_t length = ftello(stream);
    return length < 0 ? 0 : length;
}

// Reads up to count bytes at offset into buffer, zero-filling what the file does not hold;
// returns the bytes read, or -1 when the offset cannot be reached.
inline int64_t readAt(SoundFile& f, int64_t offset, uint8_t* buffer, int64_t count)
{
    std::memset(buffer, 0, (size_t)count);
    if (offset < 0 || offset >= f.fileLength || fseeko(f.file.get(), offset, SEEK_SET) != 0)
        return -1;
    count = std::min(count, f.fileLength - offset);
    return (int64_t)std::fread(buffer, 1, (size_t)count, f.file.get());
}

// Reads the header of the chunk at offset and as much of its body as fits in want bytes,
// never past the chunk's own end (bodyBytes from its header) or the end of the file.
inline int64_t readChunk(SoundFile& f, int64_t offset, int64_t headerBytes, int64_t bodyBytes, int64_t want)
{
    int64_t got = readAt(f, offset, f.headerBuffer, std::min<int64_t>(want, sizeof f.headerBuffer));
    if (got < headerBytes)
        return got < 0 ? -1 : got;
    int64_t limit = headerBytes + std::max<int64_t>(bodyBytes, 0);
    if (got > limit)
        std::memset(f.headerBuffer + limit, 0, (size_t)(got - limit));
    return got;
}

// Cuts the data size to the bytes that follow the data location and turns it into the
// sample count.
inline int applySizeRule(SoundFile& f, int64_t dataSize)
{
    int64_t remaining = f.fileLength - f.dataLocation;
    if (dataSize > remaining)
        dataSize = remaining;
    if (dataSize < 0)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: data_size = %lld?", f.path.c_str(),
                         (long long)dataSize);
    f.sampleCount = dataSize / mus_bytes_per_sample(f.sampleType);
    return kSoundFileOk;
}

// Runs the reader of the minor header type already set in file; a type without a reader
// returns 0 and leaves the sample type 0.
int readMinorHeader(SoundFile& file);
}  // namespace soundheader
