/*
 * Builds sound file headers in memory and writes each to a C stream in one go. Control enters
 * through mus_header_write, which opens and closes the file, or through mus_header_write_to, which
 * works on a stream the caller keeps open. The latter turns its arguments into a HeaderSpec with
 * the data size in bytes and picks a format writer by header type. Most writers fill a HeaderBytes
 * of the format's byte order, while NIST formats text. Sizes are worked out before the bytes they
 * count are appended, so a change to a chunk's layout must be matched in the constants and helpers
 * that measure it.
 */
#include "source/Modules/AudioFile/SoundHeaderWriter.h"

#include "source/Modules/AudioFile/ByteOrder.h"
#include "source/Modules/AudioFile/HeaderType.h"
#include "source/Modules/AudioFile/SampleType.h"
#include "source/Modules/AudioFile/SoundFileIO.h"

#include <cerrno>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

using namespace byteorder;

namespace {
// Assembles the fixed part of a header in memory.
class HeaderBytes
{
public:
    explicit HeaderBytes(bool little) : little_(little) {}
    // Copies exactly four characters whatever the byte order, so t must point to at least four; a
    // terminating null is not copied.
    void tag(const char* t) { bytes_.insert(bytes_.end(), t, t + 4); }
    void u16(uint32_t v) { put(2, v); }
    void u32(uint32_t v) { put(4, v); }
    void u64(uint64_t v)
    {
        uint8_t b[8];
        little_ ? put64le(b, v) : put64be(b, v);
        bytes_.insert(bytes_.end(), b, b + 8);
    }
    void raw(const void* data, size_t count)
    {
        auto* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + count);
    }
    void zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    size_t size() const { return bytes_.size(); }
    int writeTo(std::FILE* stream) const
    {
        return write_header_bytes(stream, bytes_.data(), (int64_t)bytes_.size());
    }

private:
    // n must be 2 or 4: any value other than 2 takes the 32-bit branch, and n is also the number
    // of bytes appended.
    void put(int n, uint32_t v)
    {
        uint8_t b[4];
        if (n == 2)
            little_ ? put16le(b, v) : put16be(b, v);
        else
            little_ ? put32le(b, v) : put32be(b, v);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    // Fixed at construction, so a header cannot mix byte orders through the number methods; tag
    // and raw bypass it.
    bool little_;
    std::vector<uint8_t> bytes_;
};

// Zero bytes needed to bring length up to a multiple of 4: 5 gives 3, and 8 gives 0 because the
// outer remainder turns 4 into 0.
int padOf(int length)
{
    return (4 - length % 4) % 4;
}

struct FormatCode
{
    int tag;
    int bits;
};

// Maps a sample type to the format tag and bit width that waveSampleType in the wave readers maps
// back. Only little-endian and 8-bit types appear, as both wave writers build little-endian
// headers. A tag of 0 means the type has no wave form, which appendFmtChunk turns into its error.
FormatCode waveFormatOf(int sampleType)
{
    switch (sampleType) {
    case kSampleMuLaw:
        return {7, 8};
    case kSampleALaw:
        return {6, 8};
    case kSampleUInt8:
        return {1, 8};
    case kSampleInt16LE:
        return {1, 16};
    case kSampleInt32LE:
        return {1, 32};
    case kSampleFloat32LE:
        return {3, 32};
    case kSampleFloat64LE:
        return {3, 64};
    case kSampleInt24LE:
        return {1, 24};
    default:
        return {0, 0};
    }
}

// The format chunk; returns 3 for a sample type that it cannot carry.
int appendFmtChunk(HeaderBytes& h, int sampleType, int rate, int channels)
{
    FormatCode code = waveFormatOf(sampleType);
    int width = mus_bytes_per_sample(sampleType);
    h.tag("fmt ");
    h.u32(16);
    h.u16((uint32_t)code.tag);
    h.u16((uint32_t)channels);
    h.u32((uint32_t)rate);
    // Bytes per second, then bytes per frame: 44100 Hz, 2 channels and 2-byte samples give 176400
    // and 4.
    h.u32((uint32_t)(rate * width * channels));
    h.u16((uint32_t)(channels * width));
    h.u16((uint32_t)code.bits);
    // The error is returned only after the whole 24-byte chunk is in place, so the header keeps
    // its computed length either way.
    return code.tag == 0 ? kSoundFileSampleTypeNotWritable : kSoundFileOk;
}

// The stored size includes the padding, so the next chunk starts at a multiple of 4: a 5-byte
// comment gives a size of 8 with 3 zeros after the text.
void appendClmChunk(HeaderBytes& h, const HeaderSpec& spec)
{
    int pad = padOf(spec.commentLength);
    h.tag("clm ");
    h.u32((uint32_t)(spec.commentLength + pad));
    h.raw(spec.comment, (size_t)spec.commentLength);
    h.zeros((size_t)pad);
}

// Must equal what appendClmChunk appends, 8 bytes of chunk header plus the padded text, since the
// outer size field is written first. A 5-byte comment gives 16; an empty one gives 0 because the
// writers then leave the chunk out.
int64_t commentChunkBytes(const HeaderSpec& spec)
{
    return spec.commentLength > 0 ? 8 + spec.commentLength + padOf(spec.commentLength) : 0;
}

// Named cases win over the range test in the default, so the other codes from 1 to 16 count as
// 16-bit. 0 tells write_aiff_header that the type cannot be written.
int aiffBitsOf(int sampleType)
{
    switch (sampleType) {
    case kSampleMuLaw:
    case kSampleInt8:
    case kSampleALaw:
    case kSampleUInt8:
        return 8;
    case kSampleFloat32BE:
    case kSampleInt32BE:
    case kSampleInt32LE:
    case kSampleFloat32LE:
        return 32;
    case kSampleInt24BE:
    case kSampleInt24LE:
        return 24;
    case kSampleFloat64BE:
    case kSampleFloat64LE:
        return 64;
    default:
        return sampleType >= 1 && sampleType <= 16 ? 16 : 0;
    }
}

// Each result must be exactly four characters: write_aiff_header stores it both as the compression
// type and as the text of a counted string whose length byte is fixed at 4.
const char* aifcCompressionOf(int sampleType)
{
    switch (sampleType) {
    case kSampleMuLaw:
        return "ulaw";
    case kSampleFloat32BE:
        return "fl32";
    case kSampleALaw:
        return "alaw";
    case kSampleUInt8:
    case kSampleUInt16BE:
        return "raw ";
    case kSampleFloat64BE:
        return "fl64";
    case kSampleInt16LE:
    case kSampleInt32LE:
    case kSampleInt24LE:
        return "sowt";
    default:
        return "NONE";
    }
}

// Indexed by sample type code. Entry 0 is the only zero, and zero is also what write_next_header
// uses for codes outside 1 to 22, so a new sample type needs both a new entry here and a wider
// range check there.
constexpr int kNextEncodings[23] = {0,  3,  1,  2,  6,  5,  27, 43, 4,  7,  41, 30,
                                    31, 34, 36, 35, 42, 32, 33, 38, 37, 40, 39};
}  // namespace

int write_header_bytes(std::FILE* stream, const void* bytes, int64_t count)
{
    // Cleared first so that a non-zero value after a short write comes from this call and not from
    // an earlier failure; if it stays 0 the message says the error is unknown.
    errno = 0;
    size_t written = std::fwrite(bytes, 1, (size_t)count, stream);
    if ((int64_t)written == count)
        return kSoundFileOk;
    return mus_error(nullptr, kSoundFileShortWrite, "header_write: wrote %lld of %d bytes, %s",
                     (long long)written, (int)count, errno ? std::strerror(errno) : "unknown error?");
}

// Encodes a rate as an 80-bit big-endian extended float: sign and exponent biased by 16383 in 2
// bytes, then a 64-bit mantissa whose leading 1 is stored. For 44100 the exponent is 15, so the
// first field is 16398 (0x400E); the upper mantissa word is 44100 * 2^16 = 0xAC440000 and the
// lower word is 0.
void encodeExtendedRate(double rate, uint8_t out[10])
{
    std::memset(out, 0, 10);
    // Zero has no logarithm, so it is left as ten zero bytes.
    if (rate == 0)
        return;
    double magnitude = std::fabs(rate);
    int exponent = (int)std::trunc(std::log2(magnitude));
    uint32_t biased = (uint32_t)(exponent + 16383) | (rate < 0 ? 0x8000u : 0u);
    double mantissa = magnitude * std::ldexp(1.0, 31 - exponent);
    double upper = std::floor(mantissa);
    // The upper word holds the integer part after scaling by 2^(31 - exponent); the fraction left
    // over, scaled by 2^32, becomes the lower word.
    double lower = std::floor((mantissa - upper) * 4294967296.0);
    put16be(out, biased);
    put32be(out + 2, (uint32_t)upper);
    put32be(out + 6, (uint32_t)lower);
}

// Lays out RIFF, JUNK, fmt, the optional comment and cue chunks, then the data chunk header, after
// which the samples follow.
int write_riff_header(std::FILE* stream, const HeaderSpec& spec)
{
    int64_t cueBytes = spec.cueCount > 0 ? 12 + 24 * (int64_t)spec.cueCount : 0;
    // The 80 bytes are 12 for RIFF and WAVE, 36 for JUNK, 24 for fmt and 8 for the data chunk
    // header. The RIFF size leaves out its own first 8 bytes, so 1000 data bytes with no comment
    // or cues give 1072.
    int64_t headerSize = 80 + commentChunkBytes(spec) + cueBytes;
    HeaderBytes h(true);
    h.tag("RIFF");
    h.u32((uint32_t)(spec.dataBytes + headerSize - 8));
    h.tag("WAVE");
    h.tag("JUNK");
    // A 28-byte body in this place matches the ds64 chunk of write_rf64_header, so without cues
    // both headers have the same length and layout.
    h.u32(28);
    h.zeros(28);
    int result = appendFmtChunk(h, spec.sampleType, spec.sampleRate, spec.channels);
    if (spec.commentLength > 0)
        appendClmChunk(h, spec);
    if (spec.cueCount > 0) {
        int width = mus_bytes_per_sample(spec.sampleType);
        int64_t frames = spec.channels > 0 ? spec.dataBytes / width / spec.channels : 0;
        h.tag("cue ");
        h.u32((uint32_t)(24 * spec.cueCount + 4));
        h.u32((uint32_t)spec.cueCount);
        for (int i = 0; i < spec.cueCount; ++i) {
            // Cue positions are fractions of the sound's length: 0.5 in a sound of 1000 frames is
            // stored as frame 500.
            uint32_t position = (uint32_t)(int64_t)std::trunc(spec.cuePositions[i] * (double)frames);
            h.u32((uint32_t)(i + 1));
            h.u32(position);
            h.tag("data");
            h.u32(0);
            h.u32(0);
            // This last field, at byte 20 of the 24-byte entry, is the one readCuePoints takes
            // back.
            h.u32(position);
        }
    }
    h.tag("data");
    h.u32((uint32_t)spec.dataBytes);
    int written = h.writeTo(stream);
    // An unsupported sample type outranks the outcome of the write, though the header has been
    // written by then.
    return result != kSoundFileOk ? result : written;
}

int write_rf64_header(std::FILE* stream, const HeaderSpec& spec)
{
    int64_t headerSize = 80 + commentChunkBytes(spec);
    HeaderBytes h(true);
    h.tag("RF64");
    // All ones in a 32-bit size field means that the real size is in ds64. The same marker stands
    // in the data chunk, where walkWaveChunks reads it as -1 and puts the ds64 size in its place,
    // so ds64 has to come before data.
    h.u32(0xFFFFFFFFu);
    h.tag("WAVE");
    h.tag("ds64");
    h.u32(28);
    h.u64((uint64_t)(spec.dataBytes + headerSize - 8));
    h.u64((uint64_t)spec.dataBytes);
    h.u64((uint64_t)spec.dataBytes);
    h.u32(0);
    int result = appendFmtChunk(h, spec.sampleType, spec.sampleRate, spec.channels);
    if (spec.commentLength > 0)
        appendClmChunk(h, spec);
    h.tag("data");
    h.u32(0xFFFFFFFFu);
    int written = h.writeTo(stream);
    return result != kSoundFileOk ? result : written;
}

int write_aiff_header(std::FILE* stream, const HeaderSpec& spec, bool aifc)
{
    int width = mus_bytes_per_sample(spec.sampleType);
    int pad = padOf(spec.commentLength);
    int bits = aiffBitsOf(spec.sampleType);
    if (bits == 0) {
        mus_error(nullptr, kSoundFileSampleTypeNotWritable, "aiff header: can't write sample type: %d",
                  spec.sampleType);
        bits = 3;
    }
    HeaderBytes h(false);
    h.tag("FORM");
    // The FORM size counts everything after its own 8 bytes. For AIFF, 84 is 4 for the form type,
    // 26 for COMM, 10 for MARK, 28 for INST and 16 for the start of SSND. AIFC adds 12 for FVER
    // and 10 for the compression fields in COMM. A comment adds its padded length plus 12 for the
    // APPL header and signature.
    h.u32((uint32_t)(spec.dataBytes + (aifc ? 106 : 84) +
                     (spec.commentLength > 0 ? 12 + spec.commentLength + pad : 0)));
    h.tag(aifc ? "AIFC" : "AIFF");
    if (aifc) {
        h.tag("FVER");
        h.u32(4);
        h.raw("\xA2\x80\x51\x40", 4);
    }
    h.tag("COMM");
    h.u32(aifc ? 28 : 18);
    h.u16((uint32_t)spec.channels);
    // COMM counts frames, not single samples: 24000 bytes of 2-byte stereo give 6000.
    h.u32(spec.channels > 0 ? (uint32_t)(spec.dataBytes / (spec.channels * width)) : 0);
    h.u16((uint32_t)bits);
    uint8_t rate[10];
    encodeExtendedRate(spec.sampleRate, rate);
    h.raw(rate, 10);
    if (aifc) {
        const char* compression = aifcCompressionOf(spec.sampleType);
        h.tag(compression);
        // Length byte of the compression name. With the four characters and the closing zero the
        // name takes 6 bytes, which keeps the chunk at an even 28.
        h.raw("\x04", 1);
        h.tag(compression);
        h.zeros(1);
    }
    if (spec.commentLength > 0) {
        h.tag("APPL");
        h.u32((uint32_t)(spec.commentLength + pad + 4));
        h.tag("CLM ");
        h.raw(spec.comment, (size_t)spec.commentLength);
        h.zeros((size_t)pad);
    }
    h.tag("MARK");
    h.u32(2);
    h.u16(0);
    h.tag("INST");
    h.u32(20);
    // The fourteen elements without an initializer are zero and are written too, filling the 20
    // bytes declared above.
    const uint8_t inst[20] = {60, 0, 0, 127, 1, 127};
    h.raw(inst, sizeof inst);
    h.tag("SSND");
    // The extra 8 bytes are the two zero words, offset and block size, that stand before the
    // samples.
    h.u32((uint32_t)(spec.dataBytes + 8));
    h.u32(0);
    h.u32(0);
    return h.writeTo(stream);
}

int write_next_header(std::FILE* stream, const HeaderSpec& spec)
{
    int encoding = spec.sampleType >= 1 && spec.sampleType <= 22 ? kNextEncodings[spec.sampleType] : 0;
    if (encoding == 0) {
        mus_error(nullptr, kSoundFileSampleTypeNotWritable, "Next header: can't write sample type: %d",
                  spec.sampleType);
        encoding = 3;
    }
    // Data offset: 24 bytes of fields plus the comment, rounded so that 1 to 4 zeros always end
    // the text. Lengths 0, 4 and 5 give 28, 32 and 32, with 4, 4 and 3 zeros.
    int location = 4 * (spec.commentLength / 4) + 28;
    HeaderBytes h(false);
    h.tag(".snd");
    h.u32((uint32_t)location);
    h.u32((uint32_t)spec.dataBytes);
    h.u32((uint32_t)encoding);
    h.u32((uint32_t)spec.sampleRate);
    h.u32((uint32_t)spec.channels);
    h.raw(spec.comment, (size_t)spec.commentLength);
    h.zeros((size_t)(location - 24 - spec.commentLength));
    return h.writeTo(stream);
}

int write_ircam_header(std::FILE* stream, const HeaderSpec& spec)
{
    uint32_t code = 0;
    switch (spec.sampleType) {
    case kSampleInt16BE:
        code = 2;
        break;
    case kSampleMuLaw:
        code = 0x20001;
        break;
    case kSampleFloat32BE:
        code = 4;
        break;
    case kSampleInt32BE:
        code = 0x40004;
        break;
    case kSampleALaw:
        code = 0x10001;
        break;
    default:
        mus_error(nullptr, kSoundFileSampleTypeNotWritable, "IRCAM header unsupported sample type: %d",
                  spec.sampleType);
        code = 3;
    }
    HeaderBytes h(false);
    h.raw("\x00\x02\xA3\x64", 4);
    h.u32(std::bit_cast<uint32_t>((float)spec.sampleRate));
    h.u32((uint32_t)spec.channels);
    h.u32(code);
    // A comment longer than the header holds is cut to fit.
    int length = std::min(spec.commentLength, 1024 - 16 - 4);
    if (length > 0) {
        h.u16(2);
        h.u16((uint32_t)length);
        h.raw(spec.comment, (size_t)length);
    } else
        h.zeros(4);
    // Pads the header to 1024 bytes. The cut at 1004 comment bytes keeps size() at or below 1024;
    // without it this unsigned subtraction would wrap to a huge count.
    h.zeros(1024 - h.size());
    return h.writeTo(stream);
}

int write_nist_header(std::FILE* stream, const HeaderSpec& spec)
{
    int width = mus_bytes_per_sample(spec.sampleType);
    bool bigEndian = spec.sampleType == kSampleInt16BE || spec.sampleType == kSampleInt32BE ||
                     spec.sampleType == kSampleInt24BE;
    // Zero-filled so that all 1024 bytes can be written: the rest after the text is zeros, and the
    // total matches the size stated in its second line.
    char text[1024] = {};
    std::snprintf(text, sizeof text,
                  "NIST_1A\n   1024\nchannel_count -i %d\nsample_rate -i %d\nsample_n_bytes -i "
                  "%d\nsample_byte_format -s2 %s\n"
                  "sample_sig_bits -i %d\nsample_count -i %lld\nend_head\n",
                  spec.channels, spec.sampleRate, width, bigEndian ? "10" : "01", width * 8,
                  // the format counts samples per channel
                  (long long)(spec.channels > 0 ? spec.dataBytes / width / spec.channels : 0));
    return write_header_bytes(stream, text, sizeof text);
}

int write_caff_header(std::FILE* stream, const HeaderSpec& spec)
{
    const char* format = spec.sampleType == kSampleMuLaw  ? "ulaw"
                         : spec.sampleType == kSampleALaw ? "alaw"
                                                          : "lpcm";
    // Bit 1 marks floating-point samples and bit 2 little-endian ones, so little-endian floats get
    // 3 and big-endian integers 0.
    uint32_t flags = 0;
    switch (spec.sampleType) {
    case kSampleFloat32BE:
    case kSampleFloat64BE:
        flags = 1;
        break;
    case kSampleFloat32LE:
    case kSampleFloat64LE:
        flags = 3;
        break;
    case kSampleInt16LE:
    case kSampleInt24LE:
    case kSampleNormInt32LE:
        flags = 2;
        break;
    default:
        break;
    }
    int bits = 0;
    switch (spec.sampleType) {
    case kSampleInt16BE:
    case kSampleInt16LE:
        bits = 16;
        break;
    case kSampleInt8:
    case kSampleMuLaw:
    case kSampleALaw:
        bits = 8;
        break;
    case kSampleFloat32BE:
    case kSampleFloat32LE:
    case kSampleNormInt32BE:
    case kSampleNormInt32LE:
        bits = 32;
        break;
    case kSampleInt24BE:
    case kSampleInt24LE:
        bits = 24;
        break;
    case kSampleFloat64BE:
    case kSampleFloat64LE:
        bits = 64;
        break;
    default:
        break;
    }
    HeaderBytes h(false);
    h.tag("caff");
    h.u16(1);
    h.u16(0);
    h.tag("desc");
    // The description body: 8 bytes of rate, then six 4-byte fields, from the format tag to the
    // bits per sample.
    h.u64(32);
    h.u64(std::bit_cast<uint64_t>((double)spec.sampleRate));
    h.tag(format);
    h.u32(flags);
    h.u32((uint32_t)(spec.channels * mus_bytes_per_sample(spec.sampleType)));
    // Frames per packet; with one frame in each, the field before it is the size of a frame in
    // bytes.
    h.u32(1);
    h.u32((uint32_t)spec.channels);
    h.u32((uint32_t)bits);
    // The data chunk's size counts its 4-byte edit count.
    h.tag("data");
    h.u64((uint64_t)spec.dataBytes + 4);
    h.u32(0);
    return h.writeTo(stream);
}

// Creates the file at path, has mus_header_write_to write the header, and closes the stream
// whether or not that worked.
int mus_header_write(const std::string& path, int headerType, int sampleRate, int channels,
                     int64_t sampleCount, int sampleType, const char* comment, int commentLength,
                     const double* cuePositions, int cueCount)
{
    std::FILE* stream = fopen_utf8_write(path, false);
    if (!stream)
        return mus_error(nullptr, kSoundFileCannotOpen, "can't write %s: %s", path.c_str(),
                         std::strerror(errno));
    int result = mus_header_write_to(stream, path, headerType, sampleRate, channels, sampleCount, sampleType,
                                     comment, commentLength, cuePositions, cueCount);
    errno = 0;
    // Buffered bytes may reach the disk only on closing, so a failed close counts as a short
    // write, unless an earlier error is already being returned.
    if (std::fclose(stream) != 0 && result == kSoundFileOk)
        result = mus_error(nullptr, kSoundFileShortWrite, "header_write: can't finish %s, %s", path.c_str(),
                           errno ? std::strerror(errno) : "unknown error?");
    return result;
}

// Writes at the stream's current position and leaves it open. sampleCount counts the samples of
// all channels together, as the writers divide by the channel count to get frames.
int mus_header_write_to(std::FILE* stream, const std::string& path, int headerType, int sampleRate,
                        int channels, int64_t sampleCount, int sampleType, const char* comment,
                        int commentLength, const double* cuePositions, int cueCount)
{
    HeaderSpec spec;
    spec.sampleRate = sampleRate;
    spec.channels = channels;
    spec.dataBytes = sampleCount * mus_bytes_per_sample(sampleType);
    spec.sampleType = sampleType;
    spec.comment = comment;
    // A null comment or a negative length becomes 0. The writers rely on this: write_next_header
    // passes the length on as an unsigned size without testing it.
    spec.commentLength = comment ? std::max(commentLength, 0) : 0;
    spec.cuePositions = cuePositions;
    spec.cueCount = cuePositions ? std::max(cueCount, 0) : 0;
    bool fullRange = headerType == kHeaderNext || headerType == kHeaderRiff || headerType == kHeaderRf64 ||
                     headerType == kHeaderRaw || headerType == kHeaderIrcam || headerType == kHeaderCaff;
    // The remaining types, AIFF, AIFC and NIST, record at most 2^31 - 1 bytes: 3000000000 data
    // bytes are entered as 2147483647.
    if (!fullRange && spec.dataBytes >= (int64_t(1) << 31))
        spec.dataBytes = 0x7FFFFFFF;

    int result;
    switch (headerType) {
    case kHeaderNext:
        result = write_next_header(stream, spec);
        break;
    case kHeaderAifc:
        result = write_aiff_header(stream, spec, true);
        break;
    case kHeaderRiff:
        result = write_riff_header(stream, spec);
        // A second message that adds the path and the sound's parameters, which write_riff_header
        // does not report; the code returned stays the first one.
        if (result != kSoundFileOk)
            mus_error(nullptr, result,
                      "can't write %s header for %s (fd: %d, sample type: %s, srate: %d, chans: %d)", "RIFF",
                      path.c_str(), fileno(stream), mus_sample_type_name(sampleType), sampleRate, channels);
        break;
    case kHeaderRf64:
        result = write_rf64_header(stream, spec);
        break;
    case kHeaderNist:
        result = write_nist_header(stream, spec);
        break;
    case kHeaderRaw:
        // Raw files have no header, so nothing is written and the call succeeds.
        result = kSoundFileOk;
        break;
    case kHeaderIrcam:
        result = write_ircam_header(stream, spec);
        break;
    case kHeaderAiff:
        result = write_aiff_header(stream, spec, false);
        break;
    case kHeaderCaff:
        result = write_caff_header(stream, spec);
        break;
    default:
        return mus_error(nullptr, kSoundFileUnsupported, "can't write %s header for %s",
                         mus_header_type_name(headerType), path.c_str());
    }
    return result;
}
