// Readers of the minor header formats that walk chunks or objects: BICSF comments, SoundFont,
// AVI, CSL, SB Studio II, SDIF, ASF and Matlab 5. Every walk moves forward by at least one
// chunk header, so a size of zero cannot hold it in place.

#include "source/Modules/AudioFile/ByteOrder.h"
#include "source/Modules/AudioFile/SoundHeaderParsing.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

using namespace byteorder;

namespace soundheader {
namespace {

// Bounds the time spent on a big file made of tiny chunks. When a walk reaches it, the loop just
// ends and the code behind it decides on what was found.
constexpr int64_t kLargestWalk = 1 << 20;  // chunks visited at most

int confused(SoundFile& f, const char* format, int64_t offset)
{
    return mus_error(&f, kSoundFileMalformedHeader, format, f.path.c_str(), (long long)offset);
}

// The WAVE format tag and width as a sample type (little-endian data).
int waveSampleType(int tag, int bits)
{
    // Tag 1 is PCM, 3 is IEEE float, 6 is A-law and 7 is mu-law. WAVE stores 8-bit PCM unsigned
    // and wider PCM signed.
    if (tag == 1)
        return bits == 16   ? kSampleInt16LE
               : bits == 8  ? kSampleUInt8
               : bits == 24 ? kSampleInt24LE
               : bits == 32 ? kSampleInt32LE
                            : kSampleUnknown;
    if (tag == 3)
        return bits == 32 ? kSampleFloat32LE : bits == 64 ? kSampleFloat64LE : kSampleUnknown;
    if (tag == 6)
        return kSampleALaw;
    if (tag == 7)
        return kSampleMuLaw;
    return kSampleUnknown;
}

// Finds the samples in the sdta list and the table of sample records in the shdr chunk, then takes
// the rate and the end of the sound from the table. If no record is kept, nothing here sets the
// rate, and a rate of 0 is refused.
int readSoundFont(SoundFile& f)
{
    f.sampleType = kSampleInt16LE;
    f.channelCount = 1;
    int64_t shdrOffset = -1, shdrSize = 0;
    // The RIFF size does not count the 8 bytes of tag and size before it.
    const int64_t riffEnd = std::min<int64_t>((int64_t)u32le(f.headerBuffer + 4) + 8, f.fileLength);
    int64_t visited = 0;
    for (int64_t offset = 12; offset + 8 <= riffEnd && ++visited < kLargestWalk;) {
        uint8_t h[12];
        readAt(f, offset, h, sizeof h);
        const int64_t size = u32le(h + 4);
        if (tagIs(h, "LIST")) {
            // The samples are taken to lie in the list's first chunk: 12 bytes of list header and
            // 8 of chunk header come before them.
            if (tagIs(h + 8, "sdta"))
                f.dataLocation = offset + 20;
            // The lists hold chunks: walk into them.
            offset += 12;
            continue;
        }
        if (tagIs(h, "shdr")) {
            shdrOffset = offset + 8;
            shdrSize = size;
        }
        if (offset + 8 + size > f.fileLength)
            return confused(f, "%s soundfont header: chunks confused at %lld", offset);
        offset += 8 + size + (size & 1);
    }
    if (f.dataLocation == 0)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: no sdta chunk?", f.path.c_str());
    int64_t largestEnd = 0;
    // Without a shdr chunk the range is empty, so the loop below keeps no record.
    const std::vector<uint8_t> records =
        readRange(f, std::max<int64_t>(shdrOffset, 0), shdrOffset < 0 ? 0 : shdrSize);
    // A record takes 46 bytes: name, start at 20, end at 24, loop at 28 and 32, rate at 36, type
    // at 44. An incomplete last record is left out.
    for (size_t at = 0; at + 46 <= records.size(); at += 46) {
        const uint8_t* r = records.data() + at;
        const int32_t end = (int32_t)u32le(r + 24);
        // Type 1 is a mono sample. The test on end drops empty records, and also ends of 2^31 or
        // more, which the cast makes negative.
        if (u16le(r + 44) != 1 || end <= 0)
            continue;
        SoundFontSample sample;
        // The name may fill all 20 bytes, so it need not end in a zero byte; readers must bound it
        // by the array's size.
        std::memcpy(sample.name, r, 20);
        sample.start = (int32_t)u32le(r + 20);
        sample.end = end;
        sample.loopStart = (int32_t)u32le(r + 28);
        sample.loopEnd = (int32_t)u32le(r + 32);
        // The file has a single rate, so the first kept record sets it and the rates of later ones
        // are not stored.
        if (f.soundFontSamples.empty())
            f.sampleRate = toRate((double)u32le(r + 36));
        f.soundFontSamples.push_back(sample);
        largestEnd = std::max<int64_t>(largestEnd, end);
    }
    if (f.sampleRate == 0)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: srate == 0", f.path.c_str());
    // The rest of the file can include lists that follow the samples. The highest sample end
    // therefore caps the count; with one channel, both are in single samples.
    const int result = applySizeRule(f, f.fileLength - f.dataLocation);
    if (result == kSoundFileOk && largestEnd > 0)
        f.sampleCount = std::min(f.sampleCount, largestEnd);
    return result;
}

// Walks into the lists and looks for the format of the first audio stream, then for the first
// audio chunk after the movi list began. That chunk ends the walk from inside the loop, so leaving
// the loop normally means no audio data was found.
int readAvi(SoundFile& f)
{
    f.sampleType = kSampleUnknown;
    bool audioStream = false, formatFound = false;
    int64_t visited = 0;
    bool sawMovi = false;
    const int64_t riffEnd = std::min<int64_t>((int64_t)u32le(f.headerBuffer + 4) + 8, f.fileLength);
    for (int64_t offset = 12; offset + 8 <= riffEnd && ++visited < kLargestWalk;) {
        uint8_t h[32];
        readAt(f, offset, h, sizeof h);
        const int64_t size = u32le(h + 4);
        if (tagIs(h, "LIST")) {
            sawMovi = sawMovi || tagIs(h + 8, "movi");
            offset += 12;
            continue;
        }
        // A strf chunk describes the stream of the strh before it, so this flag carries the
        // stream's kind from one chunk to the next.
        if (tagIs(h, "strh"))
            audioStream = tagIs(h + 8, "auds");
        else if (tagIs(h, "strf") && audioStream && !formatFound && size >= 16) {
            formatFound = true;
            const int tag = u16le(h + 8);
            const int bits = u16le(h + 22);
            // PCM of 16 bits is the one format given a type here; others keep their channels and
            // rate but stay unknown.
            f.sampleType = tag == 1 && bits == 16 ? kSampleInt16LE : kSampleUnknown;
            f.channelCount = u16le(h + 10);
            f.sampleRate = toRate((double)u32le(h + 12));
        } else if (sawMovi && h[2] == 'w' && h[3] == 'b') {
            // Audio chunks are named by a two-digit stream number and "wb", as in "01wb", so the
            // test looks at the last two letters.
            f.dataLocation = offset + 8;
            if (f.dataLocation > f.fileLength)
                return mus_error(&f, kSoundFileMalformedHeader, "%s: data_location %lld > file length: %lld",
                                 f.path.c_str(), (long long)f.dataLocation, (long long)f.fileLength);
            // Bytes cannot be counted as samples without a type. The header still succeeds, with
            // the data location set and the size rule not applied.
            if (f.sampleType == kSampleUnknown)
                return kSoundFileOk;
            return applySizeRule(f, f.fileLength - f.dataLocation);
        }
        if (offset + 8 + size > f.fileLength)
            return confused(f, "%s avi header: chunks confused at %lld", offset);
        offset += 8 + size + (size & 1);
    }
    return mus_error(&f, kSoundFileMalformedHeader, "%s: no movi chunk?", f.path.c_str());
}

// Collects rate and channels from the header chunk, the data range from an SD chunk and the
// comment from NOTE, in whatever order they come. A dataSize still at -1 after the walk means that
// no data chunk was seen, which differs from an empty one.
int readCsl(SoundFile& f)
{
    f.sampleType = kSampleInt16LE;
    f.channelCount = 1;
    int64_t dataSize = -1;
    int64_t visited = 0;
    for (int64_t offset = 12; offset + 8 <= f.fileLength && ++visited < kLargestWalk;) {
        uint8_t h[40];
        readAt(f, offset, h, sizeof h);
        const int64_t size = u32le(h + 4);
        if (tagIs(h, "HEDR") || tagIs(h, "HDR8")) {
            f.sampleRate = toRate((double)u32le(h + 28));
            // A value of 0xFFFF in either 16-bit field, at 36 or 38, marks a channel as absent and
            // makes the file mono.
            f.channelCount = u16le(h + 36) != 0xFFFF && u16le(h + 38) != 0xFFFF ? 2 : 1;
        } else if (tagIs(h, "SDA_") || tagIs(h, "SDAB") || tagIs(h, "SD_B")) {
            f.dataLocation = offset + 8;
            dataSize = size;
        } else if (tagIs(h, "NOTE") && size > 0) {
            f.commentStart = offset + 8;
            f.commentEnd = offset + 7 + size;
        }
        // A data chunk may claim more than the file holds: its size equals dataSize, so it passes,
        // the next offset lies beyond the file and the loop ends. Before a data chunk is seen,
        // dataSize is -1 and matches no size.
        if (offset + 8 + size > f.fileLength && dataSize != size)
            return confused(f, "%s csl header: chunks confused at %d", offset);
        offset += 8 + size + (size & 1);
    }
    if (dataSize < 0)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: no SDxx chunk?", f.path.c_str());
    return applySizeRule(f, dataSize);
}

// SB Studio II: "SNIN" (rate LE 16-bit at 12, flags at 15) and "SNDT" (data size LE 32-bit at 4)
// within the first 256 bytes.
int readSbStudio(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    int snin = -1, sndt = -1;
    // The tags are searched at every byte, not just at chunk starts, and the first match of each
    // counts. The bound keeps the four-byte compare inside headerBuffer.
    for (int i = 0; i + 4 <= 256; ++i) {
        if (snin < 0 && tagIs(p + i, "SNIN"))
            snin = i;
        if (sndt < 0 && tagIs(p + i, "SNDT"))
            sndt = i;
    }
    // The size field after the tag must lie within the buffer too, as it is read from there below.
    if (sndt < 0 || sndt + 8 > 256)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: no SNDT chunk?", f.path.c_str());
    f.channelCount = 1;
    f.sampleType = kSampleUnknown;
    if (snin >= 0 && snin + 16 <= 256) {
        const int flags = p[snin + 15];
        // Bit 0 must be set for a type to be known, and bit 1 then selects 16 bits: flags 3 give
        // kSampleInt16LE, 1 gives kSampleInt8, and 2 is refused below.
        f.sampleType = (flags & 1) ? ((flags & 2) ? kSampleInt16LE : kSampleInt8) : kSampleUnknown;
        f.sampleRate = u16le(p + snin + 12);
    }
    const int64_t dataSize = u32le(p + sndt + 4);
    f.dataLocation = sndt + 8;
    if (dataSize <= 0 || f.sampleType == kSampleUnknown)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: data size or sample type bogus", f.path.c_str());
    return applySizeRule(f, dataSize);
}

// SDIF holds analysis frames, never sampled sound: it always fails, naming what it holds.
int readSdif(SoundFile& f)
{
    struct Kind
    {
        const char* tag;
        const char* name;
    };
    static const Kind kKinds[] = {{"1FQ0", "fundamental frequency"}, {"1STF", "FFT"},
                                  {"1PIC", "spectral peak"},         {"1TRC", "sinusoidal track"},
                                  {"1HRM", "harmonic track"},        {"1RES", "resonance"}};
    const uint8_t* p = f.headerBuffer;
    // The tag compared below occupies bytes 16 to 19, so a shorter file has none.
    if (f.fileLength < 20)
        return confused(f, "%s, sdif header: chunks confused at %d", 16);
    if (tagIs(p + 16, "1TDS"))
        return kSoundFileMalformedHeader;
    const char* name = "unknown";
    for (const Kind& kind : kKinds)
        if (tagIs(p + 16, kind.tag))
            name = kind.name;
    return mus_error(&f, kSoundFileMalformedHeader, "this SDIF file contains %s data, not sampled sound",
                     name);
}

// ASF: the audio stream's WAVE format inside the header object, the samples after the data
// object's 50-byte header.
int readAsf(SoundFile& f)
{
    static const uint8_t kStreamProperties[16] = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                                  0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    static const uint8_t kAudioStream[16] = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                                             0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
    static const uint8_t kDataObject[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    f.littleEndian = true;
    // Clamping the unsigned size to INT64_MAX / 2 keeps it positive after the cast; the file
    // length then limits the walk.
    const int64_t headerEnd = std::min<int64_t>(
        (int64_t)std::min<uint64_t>(u64le(f.headerBuffer + 16), INT64_MAX / 2), f.fileLength);
    bool audio = false;
    int64_t visited = 0;
    // The header object opens with a 16-byte id, an 8-byte size, a 4-byte object count and 2
    // reserved bytes, so its first inner object is at 30.
    for (int64_t offset = 30; offset + 24 <= headerEnd && ++visited < kLargestWalk;) {
        uint8_t h[96];
        readAt(f, offset, h, sizeof h);
        const int64_t size = (int64_t)std::min<uint64_t>(u64le(h + 16), INT64_MAX / 2);
        // An object's size includes its own 24 bytes of id and size. A smaller value would hold
        // the walk in place or lead it into the same object again.
        if (size < 24)
            break;
        if (std::memcmp(h, kStreamProperties, 16) == 0 && std::memcmp(h + 24, kAudioStream, 16) == 0) {
            // 78 is 24 for the object header plus 54 for two 16-byte ids, an 8-byte time offset,
            // two 4-byte lengths, 2 bytes of flags and 4 reserved. The walk goes on after a match,
            // so with several audio streams the last one's format stays.
            const uint8_t* format = h + 78;  // after the object header and the stream fields
            f.channelCount = u16le(format + 2);
            f.sampleRate = toRate((double)u32le(format + 4));
            f.sampleType = waveSampleType(u16le(format), u16le(format + 14));
            audio = true;
        }
        offset += size;
    }
    if (!audio || f.sampleType == kSampleUnknown)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: unknown sample type", f.path.c_str());
    uint8_t d[24];
    // The data object must follow the header object directly; no search is made for it.
    readAt(f, headerEnd, d, sizeof d);
    if (std::memcmp(d, kDataObject, 16) != 0)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: unknown sample type", f.path.c_str());
    f.dataLocation = headerEnd + 50;
    // The object's size includes its 50-byte header, which is not sound.
    const int64_t dataSize = (int64_t)std::min<uint64_t>(u64le(d + 16), INT64_MAX / 2) - 50;
    return applySizeRule(f, dataSize);
}

// One data element of a Matlab 5 file: its type, where its data starts and how many bytes it has.
struct MatElement
{
    uint32_t type = 0;
    int64_t data = 0;
    int64_t size = 0;
    int64_t next = 0;  // the element after it
};

// Tells the two tag layouts apart by the upper half of the first word, which is zero in a full
// element. The word 0x00040005 is a small element of type 5 with 4 bytes at offset + 4. A full
// element's data is padded to 8 bytes, so a size of 10 puts the next element 16 bytes after the
// data's start.
MatElement readElement(SoundFile& f, int64_t offset, bool little)
{
    uint8_t tag[8];
    readAt(f, offset, tag, sizeof tag);
    MatElement e;
    const uint32_t first = u32(tag, little);
    if (first >> 16) {  // small element: type, size and up to 4 bytes of data in 8 bytes
        e.type = first & 0xFFFF;
        e.size = first >> 16;
        e.data = offset + 4;
        e.next = offset + 8;
    } else {
        e.type = first;
        e.size = u32(tag + 4, little);
        e.data = offset + 8;
        e.next = e.data + ((e.size + 7) & ~int64_t(7));
    }
    return e;
}

// Gives the element's first value as a number, whatever its stored type. Eight bytes are read in
// any case, and each type uses just its own width of them. A type outside the list gives 0.
double elementNumber(SoundFile& f, const MatElement& e, bool little)
{
    uint8_t v[8];
    readAt(f, e.data, v, sizeof v);
    switch (e.type) {
    case 1:
        return (int8_t)v[0];
    case 2:
        return v[0];
    case 3:
        return (int16_t)u16(v, little);
    case 4:
        return u16(v, little);
    case 5:
        return (int32_t)u32(v, little);
    case 6:
        return u32(v, little);
    case 7:
        return std::bit_cast<float>(u32(v, little));
    case 9:
        return std::bit_cast<double>(u64(v, little));
    default:
        return 0.0;
    }
}

// Goes through the matrices after the 128-byte header. One named "samplerate" sets the rate, and
// the first with another name is taken as the sound and ends the walk. The rate must therefore
// come before the sound; otherwise 44100 stays.
int readMatlab(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    // The comment is the header text up to its first zero byte. Starting at 1 keeps the inclusive
    // end from becoming -1.
    for (int i = 1; i < 124; ++i)
        if (p[i] == 0) {
            f.commentStart = 0;
            f.commentEnd = i - 1;
            break;
        }
    // The mark is the 16-bit value "MI", so finding it as "IM" means the low byte was written
    // first.
    const bool little = p[126] == 'I' && p[127] == 'M';
    f.channelCount = 1;
    f.sampleRate = 44100;
    f.sampleType = kSampleUnknown;
    int64_t visited = 0;
    for (int64_t offset = 128; offset + 8 <= f.fileLength && ++visited < kLargestWalk;) {
        const MatElement matrix = readElement(f, offset, little);
        // Type 14 is a matrix. A compressed element, type 15, is refused here as well.
        if (matrix.type != 14)
            return mus_error(&f, kSoundFileMalformedHeader, "%s: unknown Matlab sample type (%d)",
                             f.path.c_str(), (int)matrix.type);
        // Array flags, dimensions, name, then the real part.
        const MatElement flags = readElement(f, matrix.data, little);
        const MatElement dims = readElement(f, flags.next, little);
        const MatElement name = readElement(f, dims.next, little);
        const MatElement real = readElement(f, name.next, little);
        // The cut to 64 bytes bounds the allocation when the size is overstated, and still leaves
        // a longer name unequal to "samplerate".
        const std::vector<uint8_t> nameBytes = readRange(f, name.data, std::min<int64_t>(name.size, 64));
        const std::string variable(nameBytes.begin(), nameBytes.end());
        if (variable == "samplerate") {
            f.sampleRate = toRate(elementNumber(f, real, little));
        } else {
            uint8_t d[8];
            readAt(f, dims.data, d, sizeof d);
            // Only the first dimension is looked at: 1 x 44100 is read as one channel, while 2 x
            // 44100 makes the type unknown below.
            const bool severalColumns = u32(d, little) > 1;
            int type = kSampleUnknown;
            switch (real.type) {
            case 9:
                type = little ? kSampleFloat64LE : kSampleFloat64BE;
                break;
            case 7:
                type = little ? kSampleFloat32LE : kSampleFloat32BE;
                break;
            case 5:
                type = little ? kSampleInt32LE : kSampleInt32BE;
                break;
            case 3:
                type = little ? kSampleInt16LE : kSampleInt16BE;
                break;
            default:
                break;
            }
            f.sampleType = severalColumns ? kSampleUnknown : type;
            f.dataLocation = real.data;
            // As in readAvi, the header succeeds with a data location but no sample count derived
            // from it.
            if (f.sampleType == kSampleUnknown)
                return kSoundFileOk;
            return applySizeRule(f, real.size);
        }
        if (matrix.next <= offset)
            break;
        offset = matrix.next;
    }
    return kSoundFileOk;
}

}  // namespace

// Finishes a header whose first bytes are already in headerBuffer; fileLength must be set too, as
// it is not measured here. The samples start at byte 1024, and the space from 44 up to there may
// hold chunks with a comment.
int readBicsfTail(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    // The code is the width of a sample in bytes. For other values sampleType keeps what it held
    // before the call.
    switch (u32be(p + 40)) {
    case 2:
        f.sampleType = kSampleInt16BE;
        break;
    case 4:
        f.sampleType = kSampleFloat32BE;
        break;
    case 8:
        f.sampleType = kSampleFloat64BE;
        break;
    default:
        break;
    }
    f.dataLocation = 1024;
    uint8_t header[1024];
    readAt(f, 0, header, sizeof header);
    for (int64_t offset = 44; offset + 8 <= 1024;) {
        const int64_t size = u32be(header + offset + 4);
        // A zero where a tag should start means the rest of the header is padding.
        if (header[offset] == 0)
            break;
        // Must come before the comment is taken and offset moves, so that neither reaches beyond
        // the 1024 bytes read.
        if (offset + 8 + size > 1024)
            return confused(f, "%s bicsf header: chunks confused at %d", offset);
        if (tagIs(header + offset, "COMM")) {
            f.commentStart = offset + 8;
            f.commentEnd = offset + 7 + size;
            break;
        }
        offset += 8 + size;
    }
    // A size of 0 stands for an unknown length, and the data then runs to the end of the file.
    const int64_t nextSize = u32be(p + 8);
    return applySizeRule(f, nextSize == 0 ? f.fileLength - 1024 : nextSize);
}

// Passes the file to the reader for its headerType. That field and the file's first bytes in
// headerBuffer must be set before, since the readers take tags and sizes from the buffer. The
// length is measured first because the walks are bounded by it. A type not listed succeeds with
// just fileLength changed.
int readChunkedHeader(SoundFile& f)
{
    f.fileLength = measureLength(f.file.get());
    switch (f.headerType) {
    case kHeaderSoundFont:
        return readSoundFont(f);
    case kHeaderAvi:
        return readAvi(f);
    case kHeaderCsl:
        return readCsl(f);
    case kHeaderSbStudio:
        return readSbStudio(f);
    case kHeaderSdif:
        return readSdif(f);
    case kHeaderAsf:
        return readAsf(f);
    case kHeaderMatlab:
        return readMatlab(f);
    default:
        return kSoundFileOk;
    }
}

}  // namespace soundheader
