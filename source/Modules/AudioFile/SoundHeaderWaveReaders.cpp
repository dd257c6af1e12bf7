// The wave family: RIFF and RIFX waves, RF64 and Sony Wave64.

#include "source/Modules/AudioFile/SoundHeaderReader.h"

#include "source/Modules/AudioFile/ByteOrder.h"
#include "source/Modules/AudioFile/SoundHeaderParsing.h"

#include <algorithm>
#include <iterator>
#include <vector>

using namespace byteorder;
using namespace soundheader;

namespace {
// Chunks of one walk never exceed this many bytes read at once.
constexpr int64_t kChunkPeek = 64;

int waveSampleType(int tag, int bits, bool little)
{
    switch (tag) {
    case 1:
        if (bits == 16)
            return little ? kSampleInt16LE : kSampleInt16BE;
        if (bits == 24)
            return little ? kSampleInt24LE : kSampleInt24BE;
        if (bits == 32)
            return little ? kSampleInt32LE : kSampleInt32BE;
        // Other sizes (12 or 20 bits packed) are not read: taking them as bytes gives noise.
        return bits == 8 ? kSampleUInt8 : kSampleUnknown;
    case 3:
        if (bits == 64)
            return little ? kSampleFloat64LE : kSampleFloat64BE;
        return little ? kSampleFloat32LE : kSampleFloat32BE;
    case 6:
        return bits == 8 ? kSampleALaw : kSampleUnknown;
    case 7:
        return bits == 8 ? kSampleMuLaw : kSampleUnknown;
    case 257:
        return kSampleMuLaw;
    case 258:
        return kSampleALaw;
    default:
        return kSampleUnknown;
    }
}

// The fields of a wave format chunk in the header buffer.
void readWaveFormat(SoundFile& f, bool little)
{
    const uint8_t* p = f.headerBuffer;
    int tag = (int16_t)u16(p + 8, little);
    if (tag == -2)
        tag = u16(p + 32, little);
    f.formatSampleCode = tag;
    f.channelCount = u16(p + 10, little);
    f.sampleRate = (int32_t)u32(p + 12, little);
    f.blockAlign = u16(p + 20, little);
    f.bitsPerSample = u16(p + 22, little);
    f.sampleType = waveSampleType(tag, f.bitsPerSample, little);
}

void readCuePoints(SoundFile& f, int64_t offset, int64_t chunkSize, bool little)
{
    int64_t count = u32(f.headerBuffer + 8, little);
    count = std::min(count, std::max<int64_t>(chunkSize - 4, 0) / 24);
    std::vector<uint8_t> points = readRange(f, offset + 12, count * 24);
    count = (int64_t)points.size() / 24;
    f.slicePositions.resize((size_t)count);
    for (int64_t i = 0; i < count; ++i)
        f.slicePositions[(size_t)i] = u32(points.data() + i * 24 + 20, little);
}

void readSliceChunk(SoundFile& f, int64_t offset, int64_t chunkSize, bool little)
{
    uint32_t count = u32(f.headerBuffer + 12, little);
    if (count == 0 || (chunkSize - 28) / (int64_t)count != 32)
        return;
    std::vector<uint8_t> entries = readRange(f, offset + 36, (int64_t)count * 32);
    size_t n = entries.size() / 32;
    f.slicePositions.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* e = entries.data() + i * 32;
        f.slicePositions[i] = (int64_t)(((uint64_t)u32(e + 12, little) << 32) | u32(e + 8, little));
    }
}

// The fields both wave readers clear before their walk; 4 for a file too short for chunks.
int beginWaveHeader(SoundFile& f, bool little)
{
    f.littleEndian = little;
    f.typeSpecifier = u32le(f.headerBuffer + 8);
    f.sampleType = kSampleUnknown;
    f.sampleRate = 0;
    f.channelCount = 0;
    f.factSamples = 0;
    f.bitsPerSample = 0;
    std::fill(std::begin(f.auxCommentStarts), std::end(f.auxCommentStarts), 0);
    f.fileLength = measureLength(f.file.get());
    if (f.fileLength < 13)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: no fmt chunk?", f.path.c_str());
    return kSoundFileOk;
}

// "clm " and "LIST"/"INFO" chunks, whose text the opener reads later.
void noteWaveText(SoundFile& f, int64_t offset, int64_t size)
{
    const uint8_t* p = f.headerBuffer;
    if (tagIs(p, "clm ")) {
        f.commentStart = offset + 8;
        f.commentEnd = offset + size + 7;
    } else if (tagIs(p, "LIST") && tagIs(p + 8, "INFO")) {
        f.auxCommentStarts[0] = offset + 8;
        f.auxCommentEnds[0] = offset + size + 7;
    }
}

// Chunks that only RIFF and RIFX waves carry: sampler loops, instrument, loop-file note, fact
// count, slices and cue points. False for any other chunk.
bool readRiffOnlyChunk(SoundFile& f, int64_t offset, int64_t size, bool little)
{
    const uint8_t* p = f.headerBuffer;
    if (tagIs(p, "smpl"))
        readSamplerLoops(f, 8 + size, little, false);
    else if (tagIs(p, "inst")) {
        f.baseNote = p[8];
        f.baseDetune = p[9];
    } else if (tagIs(p, "acid"))
        readAcid(f, p, little);
    else if (tagIs(p, "fact"))
        f.factSamples = (int32_t)u32(p + 8, little);
    else if (tagIs(p, "strc"))
        readSliceChunk(f, offset, size, little);
    else if (tagIs(p, "cue "))
        readCuePoints(f, offset, size, little);
    else
        return false;
    return true;
}

enum class WaveForm
{
    Riff,  // RIFF or RIFX: unsigned 32-bit chunk sizes
    Rf64,  // signed 32-bit chunk sizes; the data size comes from the "ds64" chunk
};

// The one chunk walk of the RIFF and RF64 waves, from offset 12 to the end of the file: each
// chunk's header and the first bytes of its body are read into the header buffer, then its
// fields into the record. The errors name the first missing chunk of "fmt ", "ds64" (RF64
// only) and "data".
int walkWaveChunks(SoundFile& f, WaveForm form, bool little)
{
    const bool rf64 = form == WaveForm::Rf64;
    bool ds64Seen = false;
    bool fmtSeen = false;
    bool dataSeen = false;
    int64_t dataSize = 0;
    int64_t offset = 12;
    while (offset < f.fileLength) {
        uint8_t head[8];
        if (readAt(f, offset, head, 8) < 8)
            break;
        int64_t size = rf64 ? (int64_t)(int32_t)u32le(head + 4) : (int64_t)u32(head + 4, little);
        if (size < -1)
            break;
        bool isSmpl = !rf64 && tagIs(head, "smpl");
        readChunk(f, offset, 8, size, isSmpl ? 84 : kChunkPeek);
        const uint8_t* p = f.headerBuffer;
        if (!rf64 && size == 0 && u32le(head) == 0)
            break;
        if (rf64 && tagIs(p, "ds64")) {
            dataSize = (int64_t)u64le(p + 16);
            f.factSamples = (int32_t)u32le(p + 24);
            ds64Seen = true;
        } else if (tagIs(p, "fmt ")) {
            readWaveFormat(f, little);
            fmtSeen = true;
        } else if (tagIs(p, "data") && !dataSeen) {
            dataSeen = true;
            f.dataLocation = offset + 8;
            if (rf64) {
                if (dataSize < 1)
                    break;
                size = dataSize;
            } else {
                dataSize = size;
                if (size == 0)
                    break;
            }
        } else if (rf64 || !readRiffOnlyChunk(f, offset, size, little))
            noteWaveText(f, offset, size);
        // A chunk that runs past the end has nothing after it (checked before adding: an RF64
        // data size can be near 2^63).
        if (size < 0 || size > f.fileLength - offset - 8)
            break;
        offset += 8 + size + (size & 1);
    }
    if (!fmtSeen)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: no fmt chunk?", f.path.c_str());
    if (rf64 && !ds64Seen)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: no ds64 chunk?", f.path.c_str());
    if (!dataSeen)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: no data chunk?", f.path.c_str());
    return applySizeRule(f, dataSize);
}
}  // namespace

int read_riff_header(SoundFile& f)
{
    const bool little = !tagIs(f.headerBuffer, "RIFX");
    if (int error = beginWaveHeader(f, little))
        return error;
    return walkWaveChunks(f, WaveForm::Riff, little);
}

int read_rf64_header(SoundFile& f)
{
    if (int error = beginWaveHeader(f, true))
        return error;
    return walkWaveChunks(f, WaveForm::Rf64, true);
}

// Wave64: GUID chunk names, 64-bit sizes that count the 24-byte chunk header, 8-byte alignment.
int read_w64_header(SoundFile& f)
{
    f.littleEndian = true;
    f.fileLength = measureLength(f.file.get());
    bool dataSeen = false;
    int64_t dataSize = 0;
    for (int64_t offset = 40; f.fileLength > 40 && offset < f.fileLength;) {
        uint8_t head[24];
        if (readAt(f, offset, head, 24) < 24)
            break;
        int64_t size = (int32_t)u32le(head + 16);
        if (size <= 0)
            break;
        readChunk(f, offset, 24, size - 24, kChunkPeek);
        const uint8_t* p = f.headerBuffer;
        if (tagIs(p, "fmt ")) {
            int tag = (int16_t)u16le(p + 24);
            f.formatSampleCode = tag;
            f.channelCount = u16le(p + 26);
            f.sampleRate = (int32_t)u32le(p + 28);
            f.blockAlign = u16le(p + 36);
            f.bitsPerSample = u16le(p + 38);
            f.sampleType = waveSampleType(tag, f.bitsPerSample, true);
        } else if (tagIs(p, "data") && !dataSeen) {
            dataSeen = true;
            f.dataLocation = offset + 24;
            dataSize = size - 24;
        }
        offset += (size + 7) / 8 * 8;
    }
    if (!dataSeen)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: no data chunk?", f.path.c_str());
    return applySizeRule(f, dataSize);
}
