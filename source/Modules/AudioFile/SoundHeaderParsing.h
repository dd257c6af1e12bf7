#pragma once
// Shared steps of the header readers: bounded reads at file offsets and the size rule.

#include "source/Modules/AudioFile/SoundFileRecord.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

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

// Loop records of a "smpl" chunk whose body of chunkSize bytes is in the header buffer; with
// requireTopBitClear a loop count with its top bit set means no loops.
void readSamplerLoops(SoundFile& f, int64_t chunkSize, bool little, bool requireTopBitClear);
// The root note of an "acid" chunk at p.
void readAcid(SoundFile& f, const uint8_t* p, bool little);
// Up to bytes bytes at offset, fewer where the file ends.
std::vector<uint8_t> readRange(SoundFile& f, int64_t offset, int64_t bytes);
// A sample rate read as a double, cut to a positive 32-bit value (0 when not positive).
int32_t toRate(double rate);

// Runs the reader of the minor header type already set in file; a type without a reader
// returns 0 and leaves the sample type 0.
int readMinorHeader(SoundFile& file);
// Readers of the minor formats of fixed layouts and short text headers, and of those that walk
// chunks; a type that is neither returns 0.
int readFixedLayoutHeader(SoundFile& file);
int readChunkedHeader(SoundFile& file);
// The BICSF fields that follow a NeXT header: sample type, data location and comment.
int readBicsfTail(SoundFile& file);
}  // namespace soundheader
