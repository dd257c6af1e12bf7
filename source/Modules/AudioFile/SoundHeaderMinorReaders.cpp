// Readers of the minor header formats: IRCAM, NIST, the Sox native format, Creative VOC,
// 8SVX, AVR, SMP, SNDT, Psion and MAUD here; the others in the fixed-layout and chunk readers.

#include "source/Modules/AudioFile/ByteOrder.h"
#include "source/Modules/AudioFile/SoundHeaderParsing.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstdint>
#include <string>

using namespace byteorder;

namespace soundheader {
namespace {
int sixteenBit(bool little)
{
    return little ? kSampleInt16LE : kSampleInt16BE;
}

// Zero, negative, NaN and too large rates all give 0. NaN fails both comparisons, and the upper
// bound keeps the cast in range, since converting an out-of-range double to int32_t is undefined.
// 44100.7 is cut to 44100.
int32_t rateOf(double rate)
{
    return rate > 0 && rate < 2147483647.0 ? (int32_t)rate : 0;
}

// Fixes the byte order from the magic first, because every later field is read through it. The
// sample type then comes from the format code, and the comment from a walk over the tagged blocks
// in the 1024-byte header.
int readIrcam(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    uint32_t magicLe = u32le(p);
    // These values are the files that begin with the bytes 64 A3 01 00 or 64 A3 03 00; every other
    // start that gets here is read as big-endian.
    bool little = magicLe == 107364 || magicLe == 238436;
    f.littleEndian = little;
    // Must be set before the first readAt, which refuses any offset at or beyond fileLength. The
    // other readers that call readAt or readChunk depend on the same order.
    f.fileLength = measureLength(f.file.get());
    f.dataLocation = 1024;
    f.sampleRate = rateOf(std::bit_cast<float>(u32(p + 4, little)));
    f.channelCount = (int32_t)u32(p + 8, little);
    uint32_t code = u32(p + 12, little);
    f.formatSampleCode = (int32_t)code;
    switch (code) {
    case 1:
        f.sampleType = kSampleInt8;
        break;
    case 2:
        f.sampleType = sixteenBit(little);
        break;
    case 3:
        f.sampleType = little ? kSampleInt24LE : kSampleInt24BE;
        break;
    case 4:
        // Code 4 means floats, but files starting with 64 A3 01 00 get the unscaled type. This
        // case is tested first because that magic also counts as little-endian.
        f.sampleType = u32be(p) == 0x64A30100u ? kSampleUnscaledFloat32LE
                       : little                ? kSampleFloat32LE
                                               : kSampleFloat32BE;
        break;
    case 8:
        f.sampleType = little ? kSampleFloat64LE : kSampleFloat64BE;
        break;
    case 0x10001:
        f.sampleType = kSampleALaw;
        break;
    case 0x20001:
        f.sampleType = kSampleMuLaw;
        break;
    case 0x40004:
        f.sampleType = little ? kSampleInt32LE : kSampleInt32BE;
        break;
    default:
        f.sampleType = kSampleUnknown;
    }
    uint8_t header[1024];
    // A file shorter than 1024 bytes leaves zeros at the end of the array, and the walk below
    // takes those as block code 0 and stops.
    readAt(f, 0, header, sizeof header);
    // The blocks follow the 16 bytes of fixed fields. Each has a two-byte code, a two-byte size
    // and a body of that size, so the walk moves on by at least 4 bytes even when the size is 0,
    // and it always ends.
    for (int pos = 16; pos + 4 <= 1024;) {
        int blockCode = u16(header + pos, little);
        int size = u16(header + pos + 2, little);
        if (blockCode == 0)
            break;
        if (blockCode == 2 && size > 0) {
            f.commentStart = pos + 4;
            // The end is the last byte of the comment, not the one after it, and is held inside
            // the header. A block at 16 with size 80 gives 20 to 99.
            f.commentEnd = std::min(pos + 4 + size, 1024) - 1;
            break;
        }
        pos += 4 + size;
    }
    // An unknown sample type still counts as a successful read. The size rule, which divides by
    // the bytes per sample, is passed over, and sampleCount keeps the 0 set by mus_header_read.
    return f.sampleType == kSampleUnknown ? kSoundFileOk : applySizeRule(f, f.fileLength - 1024);
}

namespace {
// A decimal field of a NIST header, clamped to the range (atoi is undefined beyond int).
int64_t nistNumber(const std::string& text, int64_t low, int64_t high)
{
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return std::clamp<int64_t>(value, low, high);
}
}  // namespace

// Takes the header as lines of text from byte 16 up to "end_head". The fields may come in any
// order, so they are only gathered in the loop; the sample type and data size are worked out after
// it.
int readNist(SoundFile& f)
{
    f.fileLength = measureLength(f.file.get());
    uint8_t header[1024];
    int64_t got = readAt(f, 0, header, sizeof header);
    if (got < 1024)
        return mus_error(&f, kSoundFileMalformedHeader, "%s NIST header truncated?", f.path.c_str());
    // The eight characters are copied into a string first because atoi needs a terminating zero,
    // which the raw header does not promise.
    int location = std::atoi(std::string(reinterpret_cast<char*>(header + 8), 8).c_str());
    if (location != 1024)
        return mus_error(&f, kSoundFileMalformedHeader, "%s NIST data location: %d?", f.path.c_str(),
                         location);
    f.dataLocation = 1024;

    int64_t count = 0;
    int bytes = 0, bits = 0;
    std::string order = "01";
    std::string text(reinterpret_cast<char*>(header + 16), 1024 - 16);
    size_t pos = 0;
    while (pos < text.size()) {
        // A last line without a newline runs to the end of the text; pos then passes the size and
        // the loop ends.
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.rfind("end_head", 0) == 0)
            break;
        size_t keyEnd = line.find(' ');
        std::string key = line.substr(0, keyEnd);
        // A key this long ends the read with an error, and the type is set back to raw so that the
        // caller does not see a NIST file.
        if (key.size() >= 80) {
            f.headerType = kHeaderRaw;
            f.sampleType = kSampleUnknown;
            return mus_error(&f, kSoundFileUnsupported, "%s nist header: unreadable field (length = %d)?",
                             f.path.c_str(), (int)key.size());
        }
        // The value is whatever follows the last space, which skips the type mark in the middle:
        // "sample_rate -i 16000" gives the key "sample_rate" and the value "16000". A line without
        // a space has an empty value, which reads as 0.
        size_t valueStart = line.rfind(' ');
        std::string value = valueStart == std::string::npos ? std::string() : line.substr(valueStart + 1);
        if (key == "sample_rate")
            f.sampleRate = (int)nistNumber(value, INT32_MIN, INT32_MAX);
        else if (key == "channel_count")
            f.channelCount = (int)nistNumber(value, INT32_MIN, INT32_MAX);
        else if (key == "sample_count")
            count = nistNumber(value, INT64_MIN, INT64_MAX);
        else if (key == "sample_n_bytes")
            bytes = (int)nistNumber(value, INT32_MIN, INT32_MAX);
        else if (key == "sample_sig_bits")
            bits = (int)nistNumber(value, INT32_MIN, INT32_MAX);
        else if (key == "sample_byte_format")
            order = value;
    }
    // The width in bytes is preferred; only when it is absent or 0 is it derived from the
    // significant bits, so 16 bits give 2 bytes.
    if (bytes == 0)
        bytes = bits / 8;
    // "01" names the low byte first. It is also the value when the header has no
    // sample_byte_format field.
    bool little = order == "01";
    f.littleEndian = little;
    switch (bytes) {
    case 1:
        f.sampleType = kSampleMuLaw;
        break;
    case 2:
        f.sampleType = sixteenBit(little);
        break;
    case 3:
        f.sampleType = little ? kSampleInt24LE : kSampleInt24BE;
        break;
    case 4:
        f.sampleType = little ? kSampleInt32LE : kSampleInt32BE;
        break;
    default:
        f.sampleType = kSampleInt8;
    }
    if (!order.empty() && order[0] == 's')
        f.sampleType = kSampleUnknown;  // compressed
    // The sample count is per channel. Each factor is clamped before multiplying, so that the
    // product stays within what the file could hold plus one frame.
    const int64_t frameBytes = std::clamp(bytes, 0, 8) * std::clamp(f.channelCount, 1, 65535);
    // For 2-byte mono in a file of 33024 bytes the limit is 16513 frames, so the product is at
    // most 33026 however large the count field is. applySizeRule then cuts that to the 32000 bytes
    // after the header. The test for 0 avoids a division by zero when no width is known.
    const int64_t countLimit = frameBytes > 0 ? f.fileLength / frameBytes + 1 : 0;
    const int64_t dataSize = frameBytes * std::clamp<int64_t>(count, 0, countLimit);
    return f.sampleType == kSampleUnknown ? kSoundFileOk : applySizeRule(f, dataSize);
}

int readSox(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    // The magic is ".SoX" in a little-endian file and "XoS." in a big-endian one, and it decides
    // how all fields below are read.
    bool little = tagIs(p, ".SoX");
    f.littleEndian = little;
    f.fileLength = measureLength(f.file.get());
    f.sampleType = little ? kSampleNormInt32LE : kSampleNormInt32BE;
    // The stored header size does not include the 4 bytes of the magic, hence the 4 added here.
    f.dataLocation = (int64_t)u32(p + 4, little) + 4;
    f.sampleRate = rateOf(std::bit_cast<double>(u64(p + 16, little)));
    f.channelCount = (int32_t)u32(p + 24, little);
    uint32_t commentLength = u32(p + 28, little);
    // The comment is accepted only if it ends before the samples begin. The sum is made in 64 bits
    // so that a huge length cannot wrap. A length of 10 gives bytes 32 to 41.
    if (commentLength > 0 && 32 + (int64_t)commentLength <= f.dataLocation) {
        f.commentStart = 32;
        f.commentEnd = 32 + commentLength - 1;
    }
    int result = applySizeRule(f, f.fileLength - f.dataLocation);
    int64_t claimed = (int64_t)u64(p + 8, little);
    // The count from the header can only lower the one derived from the file length. A larger
    // claim, or one that turns negative as a signed number, is ignored. This has to follow
    // applySizeRule, which sets sampleCount.
    if (result == kSoundFileOk && claimed >= 0 && claimed < f.sampleCount)
        f.sampleCount = claimed;
    return result;
}

// Walks the blocks until one of type 1 or 9 gives the sample data, and returns there. Blocks of
// type 8 and 5 met on the way supply the rate, channels and comment, so those placed after the
// data are not seen.
int readVoc(SoundFile& f)
{
    f.fileLength = measureLength(f.file.get());
    // The offset of the first block is stored in the file header at byte 20.
    int64_t block = u16le(f.headerBuffer + 20);
    if (block > f.fileLength)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: block location %lld > file length: %lld",
                         f.path.c_str(), (long long)block, (long long)f.fileLength);
    f.channelCount = 1;
    bool extended = false;
    while (block + 4 <= f.fileLength) {
        uint8_t h[16];
        readAt(f, block, h, sizeof h);
        int type = h[0];
        // A 24-bit little-endian length that counts the bytes after the 4-byte block header.
        int64_t length = h[1] | (h[2] << 8) | (h[3] << 16);
        if (type == 0)
            break;
        if (type == 1) {
            // The byte encodes the rate as a divisor: 166 gives 1000000 / 90 = 11111. The divisor
            // runs from 1 to 256 and so is never 0. An earlier type 8 block has a finer rate,
            // which is kept.
            if (!extended)
                f.sampleRate = 1000000 / (256 - h[4]);
            f.sampleType = h[5] == 0 ? kSampleUInt8 : kSampleUnknown;
            // Two bytes, the rate and the codec, stand between the block header and the samples;
            // they are part of length and so are taken off it below.
            f.dataLocation = block + 6;
            return applySizeRule(f, length - 2);
        }
        if (type == 9) {
            f.sampleRate = (int32_t)u32le(h + 4);
            int bits = h[8];
            f.channelCount = h[9];
            int codec = u16le(h + 10);
            f.sampleType = bits == 16  ? kSampleInt16LE
                           : bits == 8 ? (codec == 6   ? kSampleALaw
                                          : codec == 7 ? kSampleMuLaw
                                                       : kSampleUInt8)
                                       : kSampleUnknown;
            // The block header takes 4 bytes and the fields 12, so the samples start at 16 and
            // length is reduced by those 12.
            f.dataLocation = block + 16;
            return applySizeRule(f, length - 12);
        }
        if (type == 8) {
            // The divisor is at least 1. The result is the rate for all channels together, so
            // stereo halves it: a field of 55536 gives 256000000 / 10000 = 25600, or 12800 in
            // stereo.
            f.sampleRate = 256000000 / (65536 - u16le(h + 4));
            f.channelCount = h[7] ? 2 : 1;
            if (f.channelCount == 2)
                f.sampleRate /= 2;
            extended = true;
        }
        // The last byte of the text, its terminating zero, is left out. A block at 26 with length
        // 6 has its body at 30 to 35 and gives a comment from 30 to 34.
        if (type == 5 && length > 1) {
            f.commentStart = block + 4;
            f.commentEnd = block + 4 + length - 2;
        }
        block += 4 + length;
    }
    return mus_error(&f, kSoundFileMalformedHeader, "%s: no data(type 1 or 9) chunk?", f.path.c_str());
}

// 8SVX and MAUD: big-endian IFF forms.
int readIff(SoundFile& f, bool maud)
{
    f.fileLength = measureLength(f.file.get());
    f.channelCount = 1;
    // The form tag must be looked at before the loop, because readChunk overwrites headerBuffer
    // with each chunk.
    f.sampleType = maud ? kSampleInt16BE : tagIs(f.headerBuffer + 8, "16SV") ? kSampleInt16BE : kSampleInt8;
    // The value -1 means that no sample chunk was met, which keeps an empty one, of size 0, from
    // being reported as missing.
    int64_t dataSize = -1;
    // Chunks are looked for only inside the form, and never beyond the real end of the file when
    // the form claims more.
    const int64_t formEnd = std::min<int64_t>(8 + (int64_t)u32be(f.headerBuffer + 4), f.fileLength);
    for (int64_t offset = 12; offset + 8 <= formEnd;) {
        // Loads the chunk header and the first 32 bytes of its body, so that field offsets below
        // count from the chunk start: body byte n is at p[8 + n].
        readChunk(f, offset, 8, 0x7FFFFFFF, 40);
        const uint8_t* p = f.headerBuffer;
        int64_t size = u32be(p + 4);
        if (!maud && tagIs(p, "VHDR")) {
            // A nonzero byte at 23 marks compressed samples, for which the type becomes unknown.
            f.sampleRate = u16be(p + 20);
            if (p[23])
                f.sampleType = kSampleUnknown;
        } else if (!maud && tagIs(p, "CHAN")) {
            uint32_t mask = u32be(p + 8) & 0xF;
            // Each of the low four bits stands for one channel: a mask of 6 gives 2. A mask of 0
            // still gives one channel.
            f.channelCount = std::max(1, std::popcount(mask));
        } else if (maud && tagIs(p, "MHDR")) {
            int bits = u16be(p + 12);
            int compression = u16be(p + 26);
            if (bits == 8)
                f.sampleType = compression == 0   ? kSampleUInt8
                               : compression == 2 ? kSampleALaw
                               : compression == 3 ? kSampleMuLaw
                                                  : kSampleUnknown;
            else
                f.sampleType = kSampleInt16BE;
            int divisor = u16be(p + 20);
            // The rate is stored as a clock and a divisor; a divisor of 0 gives rate 0 instead of
            // a division by zero.
            f.sampleRate = divisor ? (int32_t)(u32be(p + 16) / (uint32_t)divisor) : 0;
            f.channelCount = u16be(p + 22) ? 2 : 1;
        } else if (tagIs(p, maud ? "MDAT" : "BODY")) {
            // The walk goes on after the sample chunk, so a comment stored behind it is still
            // found.
            f.dataLocation = offset + 8;
            dataSize = size;
        } else if (tagIs(p, "ANNO") || (!maud && tagIs(p, "NAME"))) {
            f.commentStart = offset + 8;
            f.commentEnd = offset + 7 + size;
        }
        // IFF pads chunks of odd size with one byte: a size of 5 moves on by 8 + 5 + 1 = 14.
        offset += 8 + size + (size & 1);
    }
    if (dataSize < 0)
        return mus_error(&f, kSoundFileMalformedHeader, maud ? "%s: no MDAT chunk?" : "%s: no BODY chunk?",
                         f.path.c_str());
    return f.sampleType == kSampleUnknown ? kSoundFileOk : applySizeRule(f, dataSize);
}

int readAvr(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    f.fileLength = measureLength(f.file.get());
    f.dataLocation = 128;
    int mono = u16be(p + 12);
    // Only 0 for mono and 0xFFFF for stereo are accepted; the 0 stands for anything else and leads
    // to the error below.
    f.channelCount = mono == 0 ? 1 : mono == 0xFFFF ? 2 : 0;
    if (f.channelCount == 0)
        return mus_error(&f, kSoundFileMalformedHeader, "%s chans: %d", f.path.c_str(), mono);
    int bits = u16be(p + 14);
    bool isUnsigned = u16be(p + 16) == 0;
    if (bits == 16)
        f.sampleType = isUnsigned ? kSampleUInt16BE : kSampleInt16BE;
    else if (bits == 8)
        f.sampleType = isUnsigned ? kSampleUInt8 : kSampleInt8;
    else
        return mus_error(&f, kSoundFileMalformedHeader, "%s: unknown sample type", f.path.c_str());
    f.sampleRate = u16be(p + 24);
    f.commentStart = 64;
    f.commentEnd = 64;
    // The comment field is the last 64 bytes of the 128-byte header and need not end in a zero, so
    // the scan stops at 127. "abc" gives 64 to 66.
    while (f.commentEnd < 127 && p[f.commentEnd + 1])
        ++f.commentEnd;
    // The scan begins at byte 64 without testing it, so an empty field is recognised here and
    // reset to no comment.
    if (!p[64])
        f.commentStart = f.commentEnd = 0;
    // The size counts frames.
    return applySizeRule(f, (int64_t)u32be(p + 26) * mus_bytes_per_sample(f.sampleType) * f.channelCount);
}

int readSmp(SoundFile& f)
{
    uint8_t header[116];
    f.fileLength = measureLength(f.file.get());
    // The sample count is in the last 4 of these 116 bytes, so a shorter file cannot be read.
    if (readAt(f, 0, header, sizeof header) < 116)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: SMP header truncated?", f.path.c_str());
    f.dataLocation = 116;
    f.sampleType = kSampleInt16LE;
    f.channelCount = 1;
    f.sampleRate = 8000;
    f.commentStart = 22;
    f.commentEnd = 81;
    int64_t count = u32le(header + 112);
    // Both numbers are in 16-bit samples. In a file of 1116 bytes 500 are available, so a count of
    // 1000 is cut to 500, or 1000 bytes.
    int64_t available = (f.fileLength - 116) / 2;
    return applySizeRule(f, std::min(count, available) * 2);
}

int readSndt(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    // The file was recognised by "SOUN" alone, so the fifth letter is checked here.
    if (p[4] != 'D')
        return mus_error(&f, kSoundFileMalformedHeader, "%s: SNDT[4] != 'D'", f.path.c_str());
    f.fileLength = measureLength(f.file.get());
    // The header is 124 bytes: "SOUND", 0x1A, 2 unused, 3 counts, rate, 3 words, 96-byte name.
    f.dataLocation = 124;
    f.sampleType = kSampleUInt8;
    f.channelCount = 1;
    // A value of 0 or 1 at byte 20 is not taken as a rate; the one at byte 22 is used instead.
    f.sampleRate = u16le(p + 20) > 1 ? u16le(p + 20) : u16le(p + 22);
    // Byte 11 is the top byte of the number at 8. With its high bit set that number would be 2^31
    // or more, and the size is then taken from two bytes further on.
    int64_t dataSize = (p[11] & 0x80) ? u32le(p + 10) : u32le(p + 8);
    return applySizeRule(f, dataSize);
}

int readPsion(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    // Recognition compared only the first eight characters, so the two asterisks further on are
    // confirmed here.
    if (p[13] != '*' || p[14] != '*')
        return mus_error(&f, kSoundFileMalformedHeader, "%s: PSION[13, 14] != '*'", f.path.c_str());
    f.fileLength = measureLength(f.file.get());
    f.dataLocation = 32;
    f.sampleType = kSampleALaw;
    f.channelCount = 1;
    f.sampleRate = 8000;
    return applySizeRule(f, u32le(p + 18));
}
}  // namespace

// Expects headerBuffer to still hold the start of the file as mus_header_read left it, since
// several of the readers take their fields from it without reading again.
int readMinorHeader(SoundFile& f)
{
    switch (f.headerType) {
    case kHeaderIrcam:
        return readIrcam(f);
    case kHeaderNist:
        return readNist(f);
    case kHeaderSox:
        return readSox(f);
    case kHeaderVoc:
        return readVoc(f);
    case kHeaderSvx:
        return readIff(f, false);
    case kHeaderMaud:
        return readIff(f, true);
    case kHeaderAvr:
        return readAvr(f);
    case kHeaderSmp:
        return readSmp(f);
    case kHeaderSndt:
        return readSndt(f);
    case kHeaderPsion:
        return readPsion(f);
    case kHeaderSoundFont:
    case kHeaderAvi:
    case kHeaderCsl:
    case kHeaderSbStudio:
    case kHeaderSdif:
    case kHeaderAsf:
    case kHeaderMatlab:
        return readChunkedHeader(f);
    // Every type not named above ends up here, so a new type that needs a chunk walk must be added
    // to the cases before this one.
    default:
        return readFixedLayoutHeader(f);
    }
}
}  // namespace soundheader
