#include "source/Modules/AudioFile/SoundHeaderReader.h"

#include "source/Modules/AudioFile/ByteOrder.h"
#include "source/Modules/AudioFile/FlacDecoder.h"
#include "source/Modules/AudioFile/OggVorbisHeaderCheck.h"
#include "source/Modules/AudioFile/SoundHeaderParsing.h"
#include "source/Modules/AudioFile/SoundFile.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

using namespace byteorder;
using namespace soundheader;

namespace {
// Chunks of one walk never exceed this many bytes read at once.
constexpr int kChunkPeek = 64;

void setRawDefaults(SoundFile& f)
{
    f.headerType = kHeaderRaw;
    f.sampleRate = 44100;
    f.channelCount = 1;
    f.sampleType = kSampleFloat32BE;
    f.dataLocation = 0;
}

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
        return kSampleUInt8;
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

void setLoop(SoundFile& f, int index, const uint8_t* record, bool little)
{
    f.loopModes[index] = (int32_t)u32(record, little) + 1;
    f.loopStarts[index] = (int32_t)u32(record + 4, little);
    f.loopEnds[index] = (int32_t)u32(record + 8, little);
}

// "smpl" chunk body in the header buffer, chunkSize bytes long.
void readSamplerLoops(SoundFile& f, int64_t chunkSize, bool little, bool requireTopBitClear)
{
    uint32_t loops = u32(f.headerBuffer + 36, little);
    if (requireTopBitClear && (loops & 0x80000000u))
        return;
    if ((int32_t)loops > 0 && chunkSize >= 52)
        setLoop(f, 0, f.headerBuffer + 48, little);
    if ((int32_t)loops > 1 && chunkSize >= 76)
        setLoop(f, 1, f.headerBuffer + 72, little);
}

void readAcid(SoundFile& f, const uint8_t* p, bool little)
{
    int root = u16(p + 12, little);
    uint8_t flags = little ? p[8] : p[11];
    f.baseNote = root + ((flags & 0x10) ? 12 : 0);
}

// Reads count 32-bit values every stride bytes, the first at offset + field, bounded by the file.
std::vector<uint8_t> readRange(SoundFile& f, int64_t offset, int64_t bytes)
{
    bytes = std::clamp<int64_t>(bytes, 0, std::max<int64_t>(f.fileLength - offset, 0));
    std::vector<uint8_t> data((size_t)bytes);
    if (bytes > 0)
        data.resize((size_t)std::max<int64_t>(readAt(f, offset, data.data(), bytes), 0));
    return data;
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

void setComment(SoundFile& f, int64_t offset, int64_t chunkSize)
{
    f.commentStart = offset + 8;
    f.commentEnd = offset + chunkSize + 7;
}

double readExtended(const uint8_t* p)
{
    if (std::all_of(p, p + 10, [](uint8_t b) { return b == 0; }))
        return 0;
    int exponent = (u16be(p) & 0x7FFF) - 16383;
    double mantissa = u32be(p + 2) * std::ldexp(1.0, -31) + u32be(p + 6) * std::ldexp(1.0, -63);
    double value = std::ldexp(mantissa, exponent);
    return (p[0] & 0x80) ? -value : value;
}

int32_t toRate(double rate)
{
    if (!(rate > 0))
        return 0;
    return rate >= 2147483647.0 ? 2147483647 : (int32_t)rate;
}

void addAuxiliaryComment(SoundFile& f, int64_t start, int64_t end)
{
    for (int i = 0; i < 4; ++i)
        if (f.auxCommentStarts[i] == 0) {
            f.auxCommentStarts[i] = start;
            f.auxCommentEnds[i] = end;
            return;
        }
    mus_error(&f, 0, "read_aiff_header: ran out of auxiliary comment space");
    f.auxCommentStarts[0] = start;
    f.auxCommentEnds[0] = end;
}

int aifcSampleType(uint32_t compression, int bitsType)
{
    auto is = [compression](const char* tag) {
        return compression == u32be(reinterpret_cast<const uint8_t*>(tag));
    };
    if (is("NONE") || is("twos"))
        return bitsType;
    if (is("ALAW") || is("alaw"))
        return kSampleALaw;
    if (is("ULAW") || is("ulaw"))
        return kSampleMuLaw;
    if (is("FL32") || is("fl32"))
        return kSampleFloat32BE;
    if (is("fl64"))
        return kSampleFloat64BE;
    if (is("in32"))
        return kSampleInt32BE;
    if (is("in24"))
        return kSampleInt24BE;
    if (is("ni23") || is("sowt"))
        return bitsType == kSampleInt16BE   ? kSampleInt16LE
               : bitsType == kSampleInt24BE ? kSampleInt24LE
               : bitsType == kSampleInt32BE ? kSampleInt32LE
                                            : bitsType;
    if (is("raw "))
        return bitsType == kSampleInt8      ? kSampleUInt8
               : bitsType == kSampleInt16BE ? kSampleUInt16BE
                                            : bitsType;
    return kSampleUnknown;
}

int nextSampleType(uint32_t encoding)
{
    switch (encoding) {
    case 1:
        return kSampleMuLaw;
    case 2:
        return kSampleInt8;
    case 3:
        return kSampleInt16BE;
    case 4:
        return kSampleInt24BE;
    case 5:
        return kSampleInt32BE;
    case 6:
        return kSampleFloat32BE;
    case 7:
        return kSampleFloat64BE;
    case 18:
        return kSampleInt16BE;
    case 27:
        return kSampleALaw;
    case 30:
        return kSampleInt32LE;
    case 31:
        return kSampleFloat32LE;
    case 32:
        return kSampleNormInt32BE;
    case 33:
        return kSampleNormInt32LE;
    case 34:
        return kSampleFloat64LE;
    case 35:
        return kSampleUInt16LE;
    case 36:
        return kSampleUInt16BE;
    case 37:
        return kSampleUnscaledFloat32LE;
    case 38:
        return kSampleUnscaledFloat32BE;
    case 39:
        return kSampleUnscaledFloat64LE;
    case 40:
        return kSampleUnscaledFloat64BE;
    case 41:
        return kSampleInt16LE;
    case 42:
        return kSampleInt24LE;
    case 43:
        return kSampleUInt8;
    default:
        return kSampleUnknown;
    }
}
}  // namespace

int header_read(SoundFile& f, uint8_t* buffer, int count)
{
    if (count <= 0)
        return kSoundFileOk;
    errno = 0;
    size_t got = std::fread(buffer, 1, (size_t)count, f.file.get());
    if ((int)got == count)
        return kSoundFileOk;
    return mus_error(&f, kSoundFileShortHeaderRead, "header_read: read %lld of %d bytes, %s", (long long)got,
                     count, errno ? std::strerror(errno) : "unknown error?");
}

// ---- NeXT / Sun ----

int read_next_header(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    f.typeSpecifier = u32le(p);
    f.dataLocation = u32be(p + 4);
    if (f.dataLocation < 24)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: data location: %lld?", f.path.c_str(),
                         (long long)f.dataLocation);
    f.fileLength = measureLength(f.file.get());
    int64_t dataSize = u32be(p + 8);
    if (dataSize < 25 || dataSize > f.fileLength)
        dataSize = f.fileLength - f.dataLocation;
    uint32_t encoding = u32be(p + 12);
    f.formatSampleCode = (int32_t)encoding;
    f.sampleType = nextSampleType(encoding);
    f.sampleRate = (int32_t)u32be(p + 16);
    f.channelCount = (int32_t)u32be(p + 20);

    int64_t scanEnd = std::min<int64_t>(f.dataLocation - 1, sizeof f.headerBuffer);
    for (int64_t i = 24; i < scanEnd; ++i) {
        if (p[i] == 0)
            break;
        if (p[i] != ' ') {
            f.commentStart = i;
            f.commentEnd = f.dataLocation - 1;
            break;
        }
    }
    if (u32be(p + 28) == 107364)
        f.headerType = kHeaderBicsf;
    return applySizeRule(f, dataSize);
}

// ---- AIFF / AIFC ----

int read_aiff_header(SoundFile& f, int64_t formOffset)
{
    f.fileLength = measureLength(f.file.get());
    uint8_t form[12];
    readAt(f, formOffset, form, 12);
    f.typeSpecifier = u32le(form + 8);
    bool aifc = tagIs(form + 8, "AIFC");
    std::fill(std::begin(f.auxCommentStarts), std::end(f.auxCommentStarts), 0);
    f.sampleType = kSampleInt16BE;
    f.sampleRate = 0;
    f.channelCount = 0;
    f.markerIds.clear();
    f.markerPositions.clear();
    const int64_t formEnd = std::min<int64_t>(formOffset + 8 + u32be(form + 4), f.fileLength);

    bool commSeen = false;
    bool ssndSeen = false;
    int64_t dataSize = 0;
    int64_t ssndSize = -1;
    int64_t offset = formOffset + 12;
    while (offset < formEnd) {
        if (readChunk(f, offset, 8, 0x7FFFFFFF, 32) < 8) {
            if (commSeen && f.dataLocation > 0) {
                mus_error(&f, 0, "%s, aiff header: chunks confused at %lld; will try to continue",
                          f.path.c_str(), (long long)offset);
                break;
            }
            return mus_error(&f, kSoundFileMalformedHeader, "%s, aiff header: chunks confused at %lld",
                             f.path.c_str(), (long long)offset);
        }
        const uint8_t* p = f.headerBuffer;
        int64_t size = u32be(p + 4);
        if (tagIs(p, "COMM")) {
            f.channelCount = u16be(p + 8);
            int64_t frames = u32be(p + 10);
            int bits = u16be(p + 14);
            f.formatSampleCode = bits;
            int rounded = (bits + 7) / 8 * 8;
            switch (rounded) {
            case 8:
                f.sampleType = kSampleInt8;
                break;
            case 16:
                f.sampleType = kSampleInt16BE;
                break;
            case 24:
                f.sampleType = kSampleInt24BE;
                break;
            case 32:
                f.sampleType = kSampleInt32BE;
                break;
            case 64:
                f.sampleType = kSampleFloat64BE;
                break;
            default:
                return mus_error(&f, kSoundFileMalformedHeader, "%s: bits per sample: %d?", f.path.c_str(),
                                 bits);
            }
            f.sampleRate = toRate(readExtended(p + 16));
            if (aifc) {
                if (size == 18)
                    size = 23 + p[30];
                uint32_t compression = u32be(p + 26);
                if (!tagIs(p + 26, "NONE") && !tagIs(p + 26, "twos"))
                    f.formatSampleCode = (int32_t)u32le(p + 26);
                if (tagIs(p + 26, "ima4")) {
                    f.blockAlign = 34;
                    f.formatSampleCode = 99;
                } else
                    f.sampleType = aifcSampleType(compression, f.sampleType);
            }
            dataSize = (int64_t)f.channelCount * mus_bytes_per_sample(f.sampleType) * frames;
            commSeen = true;
        } else if (tagIs(p, "SSND")) {
            if (ssndSeen)
                return mus_error(&f, kSoundFileMalformedHeader, "%s: two SSND chunks found", f.path.c_str());
            ssndSeen = true;
            f.dataLocation = offset + 16 + u32be(p + 8);
            if (size == 0) {
                if (!commSeen)
                    return mus_error(&f, kSoundFileMalformedHeader, "%s: no COMM chunk", f.path.c_str());
                break;
            }
            ssndSize = offset + 8 + size - f.dataLocation;
        } else if (tagIs(p, "INST")) {
            f.baseNote = p[8];
            f.baseDetune = p[9];
            for (int i = 0; i < 2; ++i) {
                f.loopModes[i] = u16be(p + 16 + 6 * i);
                f.loopStarts[i] = u16be(p + 18 + 6 * i);
                f.loopEnds[i] = u16be(p + 20 + 6 * i);
            }
        } else if (tagIs(p, "MARK")) {
            int count = u16be(p + 8);
            std::vector<uint8_t> body = readRange(f, offset + 10, size - 2);
            size_t pos = 0;
            for (int i = 0; i < count && pos + 8 <= body.size(); ++i) {
                f.markerIds.push_back(u16be(body.data() + pos));
                f.markerPositions.push_back((int32_t)u32be(body.data() + pos + 2));
                int nameLength = body[pos + 6];
                pos += 7 + (size_t)nameLength + ((nameLength & 1) == 0 ? 1 : 0);
            }
        } else if (tagIs(p, "APPL")) {
            if (tagIs(p + 8, "CLM ") || tagIs(p + 8, "op-1")) {
                f.commentStart = offset + 12;
                f.commentEnd = offset + size + 7;
            } else if (tagIs(p + 8, "SU7M") || tagIs(p + 8, "SU7R")) {
                mus_error(&f, 0, "this is an SU700 ssp file?");
                f.dataLocation = 512;
                f.channelCount = 1;
            }
        } else if (tagIs(p, "ANNO") || tagIs(p, "AUTH") || tagIs(p, "NAME") || tagIs(p, "COMT"))
            addAuxiliaryComment(f, offset + 8 + (tagIs(p, "COMT") ? 8 : 0), offset + size + 7);
        offset += 8 + size + (size & 1);
    }
    if (!commSeen)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: no COMM chunk", f.path.c_str());
    if (f.dataLocation == 0)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: no SSND (data) chunk", f.path.c_str());
    int result = applySizeRule(f, dataSize);
    if (result == kSoundFileOk && ssndSize >= 0 && f.sampleType != kSampleUnknown) {
        int64_t fromSsnd = std::min(ssndSize, f.fileLength - f.dataLocation);
        if (fromSsnd < f.sampleCount * mus_bytes_per_sample(f.sampleType))
            f.sampleCount = std::max<int64_t>(fromSsnd, 0) / mus_bytes_per_sample(f.sampleType);
    }
    return result;
}

// ---- RIFF / RIFX wave ----

namespace {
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
    if (tagIs(p, "clm "))
        setComment(f, offset, size);
    else if (tagIs(p, "LIST") && tagIs(p + 8, "INFO")) {
        f.auxCommentStarts[0] = offset + 8;
        f.auxCommentEnds[0] = offset + size + 7;
    }
}
}  // namespace

int read_riff_header(SoundFile& f)
{
    const bool little = !tagIs(f.headerBuffer, "RIFX");
    if (int error = beginWaveHeader(f, little))
        return error;

    bool fmtSeen = false;
    bool dataSeen = false;
    int64_t dataSize = 0;
    int64_t offset = 12;
    while (offset < f.fileLength) {
        uint8_t head[8];
        if (readAt(f, offset, head, 8) < 8)
            break;
        int64_t size = u32(head + 4, little);
        bool isSmpl = tagIs(head, "smpl");
        readChunk(f, offset, 8, size, isSmpl ? 84 : kChunkPeek);
        const uint8_t* p = f.headerBuffer;
        if (size == 0 && u32le(head) == 0)
            break;
        if (tagIs(p, "fmt ")) {
            readWaveFormat(f, little);
            fmtSeen = true;
        } else if (tagIs(p, "data") && !dataSeen) {
            dataSeen = true;
            f.dataLocation = offset + 8;
            dataSize = size;
            if (size == 0)
                break;
        } else if (isSmpl)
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
            noteWaveText(f, offset, size);
        offset += 8 + size + (size & 1);
    }
    if (!fmtSeen)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: no fmt chunk?", f.path.c_str());
    if (!dataSeen)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: no data chunk?", f.path.c_str());
    return applySizeRule(f, dataSize);
}

// ---- RF64 wave ----

int read_rf64_header(SoundFile& f)
{
    if (int error = beginWaveHeader(f, true))
        return error;

    bool ds64Seen = false;
    bool fmtSeen = false;
    bool dataSeen = false;
    int64_t dataSize = 0;
    int64_t offset = 12;
    while (offset < f.fileLength) {
        uint8_t head[8];
        if (readAt(f, offset, head, 8) < 8)
            break;
        int64_t size = (int32_t)u32le(head + 4);
        if (size < -1)
            break;
        readChunk(f, offset, 8, size, kChunkPeek);
        const uint8_t* p = f.headerBuffer;
        if (tagIs(p, "ds64")) {
            dataSize = (int64_t)u64le(p + 16);
            f.factSamples = (int32_t)u32le(p + 24);
            ds64Seen = true;
        } else if (tagIs(p, "fmt ")) {
            readWaveFormat(f, true);
            fmtSeen = true;
        } else if (tagIs(p, "data") && !dataSeen) {
            dataSeen = true;
            f.dataLocation = offset + 8;
            if (dataSize < 1)
                break;
            size = dataSize;
        } else
            noteWaveText(f, offset, size);
        if (size < 0)
            break;
        offset += 8 + size + (size & 1);
    }
    if (!fmtSeen)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: no fmt chunk?", f.path.c_str());
    if (!ds64Seen)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: no ds64 chunk?", f.path.c_str());
    if (!dataSeen)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: no data chunk?", f.path.c_str());
    return applySizeRule(f, dataSize);
}

// ---- Wave64 ----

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

// ---- CAF ----

int read_caff_header(SoundFile& f)
{
    f.sampleType = kSampleUnknown;
    f.sampleRate = 0;
    f.channelCount = 0;
    f.sampleCount = 0;
    f.fileLength = measureLength(f.file.get());
    bool failed = false;
    int64_t dataSize = 0;
    for (int64_t offset = 8; offset < f.fileLength;) {
        if (readChunk(f, offset, 12, 0x7FFFFFFF, 44) < 12)
            break;
        const uint8_t* p = f.headerBuffer;
        int64_t size = (int64_t)u64be(p + 4);
        if (tagIs(p, "data")) {
            f.dataLocation = offset + 16;
            // The chunk's size counts the 4-byte edit count before the samples.
            dataSize = size > 0 ? size - 4 : f.fileLength - offset - 16;
            break;
        }
        if (size < 0)
            break;
        if (tagIs(p, "desc")) {
            f.sampleRate = toRate(f64be(p + 12));
            f.channelCount = (int32_t)u32be(p + 36);
            f.formatSampleCode = (int32_t)u32le(p + 20);
            uint32_t flags = u32be(p + 24);
            bool isFloat = flags & 1;
            bool little = flags & 2;
            uint32_t bits = u32be(p + 40);
            f.bitsPerSample = (int32_t)bits;
            if (tagIs(p + 20, "lpcm")) {
                if (isFloat)
                    f.sampleType = bits == 32   ? (little ? kSampleFloat32LE : kSampleFloat32BE)
                                   : bits == 64 ? (little ? kSampleFloat64LE : kSampleFloat64BE)
                                                : kSampleUnknown;
                else
                    f.sampleType = bits == 32   ? (little ? kSampleNormInt32LE : kSampleNormInt32BE)
                                   : bits == 24 ? (little ? kSampleInt24LE : kSampleInt24BE)
                                   : bits == 16 ? (little ? kSampleInt16LE : kSampleInt16BE)
                                   : bits == 8  ? kSampleInt8
                                                : kSampleUnknown;
            } else if (tagIs(p + 20, "alaw"))
                f.sampleType = kSampleALaw;
            else if (tagIs(p + 20, "ulaw"))
                f.sampleType = kSampleMuLaw;
            else
                f.sampleType = kSampleUnknown;
            failed = f.sampleType == kSampleUnknown;
        }
        if (size > f.fileLength)
            break;
        offset += 12 + size;
    }
    if (failed)
        return kSoundFileSampleTypeNotWritable;
    return applySizeRule(f, dataSize);
}

// ---- Ogg Vorbis ----

int mus_header_read_vorbis(SoundFile& f)
{
    f.fileLength = measureLength(f.file.get());
    if (!f.file)
        return mus_error(&f, kSoundFileMalformedHeader, "Failed to open Vorbis header for file %s",
                         f.path.c_str());
    // The decoder trusts the lengths in the comment header: check them first.
    if (!oggVorbisCommentsAreSound(f.file.get()))
        return mus_error(&f, kSoundFileMalformedHeader,
                         "Failed to decode Vorbis header, with error code %d for file %s.",
                         (int)VORBIS_invalid_setup, f.path.c_str());
    // Decoders of ordinary streams fit the small arena; the large one covers 16 channels
    // with the largest blocks and codebooks.
    int error = 0;
    for (int arenaBytes : {1 << 20, 16 << 20}) {
        std::rewind(f.file.get());
        f.vorbis.reset();
        f.vorbisArena.assign((size_t)arenaBytes, 0);
        stb_vorbis_alloc arena{f.vorbisArena.data(), arenaBytes};
        error = 0;
        f.vorbis.reset(stb_vorbis_open_file(f.file.get(), 0, &error, &arena));
        if (error != VORBIS_outofmem)
            break;
    }
    if (error != 0 || !f.vorbis)
        return mus_error(&f, kSoundFileMalformedHeader,
                         "Failed to decode Vorbis header, with error code %d for file %s.", error,
                         f.path.c_str());
    stb_vorbis_info info = stb_vorbis_get_info(f.vorbis.get());
    f.sampleRate = (int32_t)info.sample_rate;
    f.channelCount = info.channels;
    f.sampleType = kSampleOggVorbis;
    f.dataLocation = 0;
    // A Vorbis packet of one byte decodes to at most 4096 frames, which bounds a length
    // that the last page claims.
    int64_t frames =
        std::min<int64_t>(stb_vorbis_stream_length_in_samples(f.vorbis.get()), f.fileLength * 4096);
    f.sampleCount = frames * f.channelCount;

    stb_vorbis_comment comments = stb_vorbis_get_comment(f.vorbis.get());
    std::string text = comments.vendor ? comments.vendor : "";
    for (int i = 0; i < comments.comment_list_length; ++i) {
        if (!text.empty())
            text += '\n';
        text += comments.comment_list[i] ? comments.comment_list[i] : "";
    }
    f.commentText = text;
    return kSoundFileOk;
}

// ---- FLAC ----

namespace {
// Loop points of "loop_start=" and "loop_end=" comment lines, in either case.
void readFlacCommentLoops(SoundFile& f)
{
    size_t start = 0;
    const std::string& text = f.commentText;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        int value = 0;
        if (std::sscanf(line.c_str(), "loop_start=%d", &value) == 1 ||
            std::sscanf(line.c_str(), "LOOP_START=%d", &value) == 1) {
            f.loopStarts[0] = value;
            f.loopModes[0] = 1;
        } else if (std::sscanf(line.c_str(), "loop_end=%d", &value) == 1 ||
                   std::sscanf(line.c_str(), "LOOP_END=%d", &value) == 1) {
            f.loopEnds[0] = value;
            f.loopModes[0] = 1;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}
}  // namespace

int mus_header_read_flac(SoundFile& f)
{
    f.fileLength = measureLength(f.file.get());
    if (!f.file)
        return mus_error(&f, kSoundFileMalformedHeader, "Failed to open FLAC header for file %s",
                         f.path.c_str());
    std::rewind(f.file.get());
    f.flac.reset(flac_open(f.file.get()).release());
    if (!f.flac)
        return mus_error(&f, kSoundFileMalformedHeader, "Failed to decode FLAC header for %s",
                         f.path.c_str());
    FlacDecoder& d = *f.flac;
    f.sampleRate = d.sampleRate();
    f.channelCount = d.channelCount();
    f.bitsPerSample = d.bitsPerSample();
    f.dataLocation = 0;
    f.sampleType = kSampleFlac;
    f.sampleCount = (int64_t)f.channelCount * d.totalSamples();
    if (d.hasComment()) {
        f.commentText = d.commentText();
        readFlacCommentLoops(f);
    }

    // Walk the metadata again for APPLICATION blocks that carry a RIFF chunk.
    d.setReadPosition(0);
    if (flac_read_bits(&d, 32) != 0x664C6143u)
        return kSoundFileOk;
    std::vector<size_t> riffBlocks;
    std::vector<size_t> riffEnds;
    bool last = false;
    while (!last && d.readPosition() + 4 <= d.imageSize()) {
        last = flac_read_bits(&d, 1) != 0;
        int type = (int)flac_read_bits(&d, 7);
        size_t length = (size_t)flac_read_bits(&d, 24);
        size_t start = d.readPosition();
        if (type == 2 && length >= 4 && riffBlocks.size() < 16 && flac_read_bits(&d, 32) == 0x72696666u) {
            riffBlocks.push_back(start + 4);
            riffEnds.push_back(std::min(start + length, d.imageSize()));
        }
        d.setReadPosition(start + length);
    }
    for (size_t i = 0; i < riffBlocks.size(); ++i) {
        // Copy the chunk out of the image, zero-padded to what its fields need.
        uint8_t chunk[84] = {};
        d.setReadPosition(riffBlocks[i]);
        size_t bytes = std::min<size_t>(riffEnds[i] - riffBlocks[i], sizeof chunk);
        for (size_t b = 0; b < bytes; ++b)
            chunk[b] = (uint8_t)flac_read_bits(&d, 8);
        if (tagIs(chunk, "acid"))
            readAcid(f, chunk, true);
        else if (tagIs(chunk, "inst")) {
            f.baseNote = chunk[8];
            f.baseDetune = chunk[9];
        } else if (tagIs(chunk, "smpl")) {
            std::memcpy(f.headerBuffer, chunk, sizeof chunk);
            readSamplerLoops(f, (int64_t)bytes, true, true);
        }
    }
    // Leave the decoder on the first frame.
    d.setReadPosition(0);
    flac_read_bits(&d, 32);
    last = false;
    while (!last && d.readPosition() + 4 <= d.imageSize()) {
        last = flac_read_bits(&d, 1) != 0;
        flac_read_bits(&d, 7);
        size_t length = (size_t)flac_read_bits(&d, 24);
        d.setReadPosition(d.readPosition() + length);
    }
    return kSoundFileOk;
}

// ---- dispatch ----

namespace {
bool startsWith(const uint8_t* buffer, int64_t length, const char* magic)
{
    size_t n = std::strlen(magic);
    return (int64_t)n <= length && std::memcmp(buffer, magic, n) == 0;
}

bool either32(const uint8_t* p, uint32_t value)
{
    return u32be(p) == value || u32le(p) == value;
}

int truncated(SoundFile& f, const char* format, int64_t got)
{
    return mus_error(&f, kSoundFileMalformedHeader, format, f.path.c_str(), (long long)got);
}

bool endsWithMp3(const std::string& path)
{
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".mp3") == 0;
}

bool isInrs(const uint8_t* p)
{
    static const uint8_t kWords[7][4] = {{0x20, 0x00, 0x46, 0xCB}, {0x55, 0x55, 0x46, 0xD0},
                                         {0x00, 0x00, 0x46, 0xFA}, {0x40, 0x00, 0x47, 0x1C},
                                         {0x80, 0x00, 0x47, 0x3B}, {0x00, 0x00, 0x47, 0x7A},
                                         {0x40, 0x00, 0x47, 0x9C}};
    for (const auto& w : kWords)
        if (std::memcmp(p, w, 4) == 0 || (p[0] == w[3] && p[1] == w[2] && p[2] == w[1] && p[3] == w[0]))
            return true;
    return false;
}

// Header types of the minor formats, recognised by their magic; their samples are not read.
int minorHeaderType(const uint8_t* p, int64_t n)
{
    struct Magic
    {
        const char* text;
        int type;
    };
    static const Magic kMagics[] = {
        {"NIST", kHeaderNist},
        {"MATLAB 5", kHeaderMatlab},
        {"SOUND SAMPLE", kHeaderSmp},
        {"SOUN", kHeaderSndt},
        {".SoX", kHeaderSox},
        {"XoS.", kHeaderSox},
        {"Creative", kHeaderVoc},
        {"2BIT", kHeaderAvr},
        {"ALawSoun", kHeaderPsion},
        {"GF1PATCH", kHeaderGravis},
        {"$SIGNAL_", kHeaderComdisco},
        {"GOLD SAM", kHeaderGoldwave},
        {"DiamondW", kHeaderDiamondware},
        {"CSRE", kHeaderAdf},
        {"ajkg", kHeaderShorten},
        {"TTA1", kHeaderTta},
        {"wvpk", kHeaderWavpack},
        {"file=sam", kHeaderFileSamp},
        {"%//\n", kHeaderIeee},
        {"%---", kHeaderIeee},
        {"PVF1", kHeaderPvf},
        {"PVF2", kHeaderPvf},
        {"SND ", kHeaderSbStudio},
        {"FSM\xFE", kHeaderFarandole},
        {"SDX:", kHeaderSampleDump},
        {"DDSF", kHeaderDelusion},
        {"LM89", kHeaderYamahaTx16w},
        {"SY85", kHeaderYamahaSy85},
        {"SY80", kHeaderYamahaSy99},
        {"PRAM", kHeaderKurzweil2000},
        {"SMP1", kHeaderKorg},
        {"Maui", kHeaderMaui},
        {"IMPS", kHeaderImpulseTracker},
        {" paf", kHeaderPaf},
        {"fap ", kHeaderPaf},
        {"SDIF", kHeaderSdif},
        {"TWIN", kHeaderTwinVq},
        {"SRFS", kHeaderSrfs},
    };
    for (const Magic& m : kMagics)
        if (startsWith(p, n, m.text))
            return m.type;
    if (either32(p, 0x64A30100) || either32(p, 0x64A30200) || either32(p, 0x64A30300) ||
        either32(p, 0x64A30400))
        return kHeaderIrcam;
    if (u16be(p) == 1336)
        return kHeaderSd1;
    if (p[0] == 0xF0 && p[1] == 0x7E && p[3] == 1)
        return kHeaderMidiSampleDump;
    if (u32be(p) == 0xAAAAAAAAu)
        return kHeaderMus10;
    if (n >= 39 && std::memcmp(p + 35, "UWFD", 4) == 0)
        return kHeaderUltratracker;
    if (n >= 80 && std::memcmp(p + 76, "SCRS", 4) == 0)
        return kHeaderDigiplayer;
    if (u32be(p) == 0xFF55FFAAu)
        return kHeaderCovox;
    if (n >= 20 && either32(p + 16, 27162))
        return kHeaderEsps;
    if (n >= 254 && p[252] == 0x40 && p[253] == 0xC3)
        return kHeaderSppack;
    if (n >= 132 && std::memcmp(p + 65, "FSSD", 4) == 0 && std::memcmp(p + 128, "HCOM", 4) == 0)
        return kHeaderHcom;
    if (u32be(p) == 0x00080001u)
        return kHeaderAdc;
    if (p[0] == 0x01 && p[1] == 0x04)
        return kHeaderAkai4;
    if (isInrs(p))
        return kHeaderInrs;
    static const uint8_t kAsf[16] = {0xD1, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11,
                                     0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE};
    if (n >= 16 && std::memcmp(p, kAsf, 16) == 0)
        return kHeaderAsf;
    return kHeaderNone;
}
}  // namespace

int mus_header_read(SoundFile& f)
{
    f.headerType = kHeaderNone;
    f.sampleType = kSampleUnknown;
    f.commentStart = f.commentEnd = 0;
    f.sampleCount = 0;
    f.dataLocation = 0;
    f.loopModes[0] = f.loopModes[1] = 0;
    if (!f.file)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: %s", f.path.c_str(), "bytes read < 0?");

    errno = 0;
    std::rewind(f.file.get());
    std::memset(f.headerBuffer, 0, sizeof f.headerBuffer);
    int64_t n = (int64_t)std::fread(f.headerBuffer, 1, sizeof f.headerBuffer, f.file.get());
    if (std::ferror(f.file.get()))
        return mus_error(&f, kSoundFileMalformedHeader, "%s: %s", f.path.c_str(),
                         errno ? std::strerror(errno) : "bytes read < 0?");
    const uint8_t* p = f.headerBuffer;
    if (n == 0) {
        setRawDefaults(f);
        f.fileLength = 0;
        return kSoundFileOk;
    }
    if (n < 4) {
        setRawDefaults(f);
        f.fileLength = measureLength(f.file.get());
        f.sampleCount = f.fileLength / 4;
        return kSoundFileOk;
    }

    if (startsWith(p, n, "CAT ")) {
        f.headerType = kHeaderCat;
        return read_next_header(f);
    }
    if (startsWith(p, n, ".snd") || (n >= 4 && std::memcmp(p, ".sd\0", 4) == 0)) {
        f.headerType = kHeaderNext;
        if (n < 24)
            return truncated(f, "%s NeXT header truncated? found only %lld bytes", n);
        return read_next_header(f);
    }
    if (startsWith(p, n, "FORM")) {
        if (n < 12)
            return truncated(f, "%s AIFF header truncated? found only %lld bytes", n);
        if (tagIs(p + 8, "AIFF") || tagIs(p + 8, "AIFC")) {
            f.headerType = tagIs(p + 8, "AIFF") ? kHeaderAiff : kHeaderAifc;
            return read_aiff_header(f, 0);
        }
        if (tagIs(p + 8, "8SVX") || tagIs(p + 8, "16SV"))
            f.headerType = kHeaderSvx;
        else if (tagIs(p + 8, "MAUD"))
            f.headerType = kHeaderMaud;
        else if (tagIs(p + 4, "DS16"))
            f.headerType = kHeaderCsl;
        else
            return mus_error(&f, kSoundFileMalformedHeader, "%s: unrecognized \"FORM\" (i.e. AIFF) header",
                             f.path.c_str());
        return readMinorHeader(f);
    }
    if (startsWith(p, n, "RIFF") || startsWith(p, n, "RIFX")) {
        if (n < 12)
            return truncated(f, "%s RIFF header truncated? found only %lld bytes", n);
        if (tagIs(p + 8, "WAVE")) {
            f.headerType = kHeaderRiff;
            return read_riff_header(f);
        }
        if (tagIs(p + 8, "sfbk"))
            f.headerType = kHeaderSoundFont;
        else if (tagIs(p + 8, "AVI "))
            f.headerType = kHeaderAvi;
        else
            return mus_error(&f, kSoundFileMalformedHeader, "%s: unrecognized \"RIFF\" (i.e. 'wave') header",
                             f.path.c_str());
        return kSoundFileOk;
    }
    if (startsWith(p, n, "RF64")) {
        f.headerType = kHeaderRf64;
        if (n < 28)
            return truncated(f, "%s RF64 header truncated? found only %lld bytes", n);
        if (u32be(p + 4) == 0xFFFFFFFFu && tagIs(p + 8, "WAVE"))
            return read_rf64_header(f);
        return mus_error(&f, kSoundFileMalformedHeader, "%s: messed up RF64 header", f.path.c_str());
    }
    if (startsWith(p, n, "caff")) {
        f.headerType = kHeaderCaff;
        if (n < 32)
            return truncated(f, "%s CAFF header truncated? found only %lld bytes", n);
        return read_caff_header(f);
    }
    if (startsWith(p, n, "fLaC")) {
        f.headerType = kHeaderFlac;
        return mus_header_read_flac(f);
    }
    if (startsWith(p, n, "OggS")) {
        if (n >= 32 && std::memcmp(p + 29, "vor", 3) == 0) {
            f.headerType = kHeaderOgg;
            return mus_header_read_vorbis(f);
        }
        if (n >= 31 && std::memcmp(p + 28, "Spe", 3) == 0)
            f.headerType = kHeaderSpeex;
        return kSoundFileOk;
    }
    if (startsWith(p, n, "riff")) {
        f.headerType = kHeaderSoundForge;
        return read_w64_header(f);
    }
    if (startsWith(p, n, "MThd")) {
        f.headerType = kHeaderMidi;
        return kSoundFileUnsupported;
    }
    if (int minor = minorHeaderType(p, n)) {
        f.headerType = minor;
        return readMinorHeader(f);
    }
    if (u32be(p) == 0xFFFFFFFFu && n >= 24 && tagIs(p + 12, "FORM")) {
        f.headerType = kHeaderOmf;
        return read_aiff_header(f, 12);
    }
    if (u32be(p) == 0 && n >= 8 && tagIs(p + 4, "mdat")) {
        f.headerType = kHeaderQuicktime;
        f.fileLength = measureLength(f.file.get());
        f.channelCount = 1;
        f.dataLocation = 12;
        f.sampleCount = std::max<int64_t>(f.fileLength - 12, 0);
        f.sampleRate = 11025;
        f.sampleType = kSampleUInt8;
        return kSoundFileOk;
    }
    if (endsWithMp3(f.path)) {
        f.headerType = kHeaderMpeg;
        return kSoundFileOk;
    }
    setRawDefaults(f);
    f.fileLength = measureLength(f.file.get());
    f.sampleCount = f.fileLength / 4;
    return kSoundFileOk;
}

bool mus_header_no_header(const std::string& path)
{
    std::FILE* stream = fopen_utf8_read(path);
    if (!stream) {
        mus_error(nullptr, 0, "mus_header: can't open %s: %s", path.c_str(), std::strerror(errno));
        return true;
    }
    uint8_t p[256] = {};
    int64_t n = (int64_t)std::fread(p, 1, sizeof p, stream);
    std::fclose(stream);
    if (n < 5)
        return true;
    static const char* const kMagics[] = {
        "FORM", ".snd", "RIFF", "RIFX",    "RF64", "caff", "NIST", "SOUN",  "Crea", "2BIT", "ALaw",
        "GF1P", "$SIG", "GOLD", "Diam",    "SRFS", "CSRE", "file", "%//\n", "%---", "riff", "PVF1",
        "PVF2", "MThd", "SND ", "FSM\xFE", "DDSF", "LM89", "SY85", "SY80",  "PRAM", " paf", "fap ",
        "TWIN", "IMPS", "SMP1", "Maui",    "SDIF", "ajkg", "OggS", "fLaC"};
    for (const char* magic : kMagics)
        if (std::memcmp(p, magic, 4) == 0)
            return false;
    if (u32be(p) == 0xFF55FFAAu)
        return false;
    for (uint32_t value : {107364u, 172900u, 238436u, 303972u})
        if (either32(p, value))
            return false;
    if (u16be(p) == 1336 || (p[0] == 0xF0 && p[1] == 0x7E && p[3] == 1))
        return false;
    if (either32(p + 16, 27162))
        return false;
    if (std::memcmp(p + 35, "UWFD", 4) == 0 || std::memcmp(p + 76, "SCRS", 4) == 0)
        return false;
    return true;
}
