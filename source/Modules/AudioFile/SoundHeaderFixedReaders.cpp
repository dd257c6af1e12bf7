// Readers of the minor header formats whose fields stand at fixed offsets or in short text
// headers: Sound Designer 1, Gravis, Comdisco, Goldwave, SRFS, DiamondWare, CSRE, snack, PVF,
// Farandole, sample dump, Delusion, TX-16W, Yamaha, Kurzweil, Korg, Turtle Beach, Impulse
// Tracker, Ultratracker, Digiplayer, Covox, Ensoniq PARIS, TwinVQ, ESPS, SPPACK, ADC, AKAI and
// INRS.

#include "source/Modules/AudioFile/ByteOrder.h"
#include "source/Modules/AudioFile/SoundHeaderParsing.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using namespace byteorder;

namespace soundheader {
namespace {

// The fields every reader sets; the size rule then counts the samples after the location.
int fixedLayout(SoundFile& f, int64_t location, int sampleType, int channels, int32_t rate)
{
    // The fields are stored before the check, so a record refused for its location still carries
    // them. A location equal to the file length passes and leaves zero bytes for samples.
    f.dataLocation = location;
    f.sampleType = sampleType;
    f.channelCount = channels;
    f.sampleRate = rate;
    if (location > f.fileLength)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: data_location %lld > file length: %lld",
                         f.path.c_str(), (long long)location, (long long)f.fileLength);
    // An unknown sample type has no width to divide by, so the size rule is skipped and the call
    // still succeeds; the sample count is then left as it was.
    return sampleType == kSampleUnknown ? kSoundFileOk : applySizeRule(f, f.fileLength - location);
}

int readSd1(SoundFile& f)
{
    uint8_t h[1336];
    // The sample data starts right after these 1336 bytes, so a shorter file is refused before any
    // field is used.
    if (readAt(f, 0, h, sizeof h) < (int64_t)sizeof h)
        return mus_error(&f, kSoundFileMalformedHeader, "%s Sound Designer I header truncated?",
                         f.path.c_str());
    // The comment is a length byte followed by its text, and commentEnd is the last character, not
    // one past it: length 10 gives 1065 to 1074.
    const int commentLength = h[1064];
    if (commentLength > 0) {
        f.commentStart = 1065;
        f.commentEnd = 1064 + commentLength;
    }
    // A width other than 16 is taken as signed 8-bit.
    const int type = u16be(h + 1028) == 16 ? kSampleInt16BE : kSampleInt8;
    return fixedLayout(f, 1336, type, 1, (int32_t)u32be(h + 1020));
}

int readGravis(SoundFile& f)
{
    uint8_t h[337];
    readAt(f, 0, h, sizeof h);
    const uint8_t* record = h + 239;
    const int mode = record[55];
    // Bit 0 selects 16-bit samples and bit 1 unsigned ones, so mode 3 means unsigned 16-bit and
    // mode 0 signed 8-bit.
    const bool sixteen = mode & 1, isUnsigned = mode & 2;
    const int type =
        sixteen ? (isUnsigned ? kSampleUInt16LE : kSampleInt16LE) : (isUnsigned ? kSampleUInt8 : kSampleInt8);
    f.commentStart = 22;
    f.commentEnd = 81;
    // A channel count of zero is read as mono.
    const int result = fixedLayout(f, 337, type, h[84] == 0 ? 1 : h[84], u16le(record + 20));
    // The layout call sized the samples by everything up to the end of the file; this second pass
    // applies the byte length stated in the record instead.
    if (result == kSoundFileOk)
        applySizeRule(f, u16le(record + 8));
    return result;
}

// Text lines of a header, each at most 256 characters.
struct TextLines
{
    // This is only a view, so the buffer behind it must outlive the lines taken from it.
    std::string_view text;
    size_t pos = 0;
    bool next(std::string_view& line)
    {
        if (pos >= text.size())
            return false;
        size_t end = text.find('\n', pos);
        // A last line without a newline leaves pos one past the text size, which readComdisco uses
        // to tell that the line was cut off.
        if (end == std::string_view::npos)
            end = text.size();
        // The limit shortens only the returned line; pos still moves past the whole of it, so the
        // rest is not taken for a new line.
        line = text.substr(pos, std::min<size_t>(end - pos, 256));
        pos = end + 1;
        return true;
    }
};

// The text after "= " on a key line.
std::string_view valueOf(std::string_view line)
{
    const size_t at = line.find("= ");
    return at == std::string_view::npos ? std::string_view() : line.substr(at + 2);
}

int32_t rateFromText(std::string_view text)
{
    // The view may have no terminator, so it is copied for strtod. Text that is not a number
    // converts to 0.0.
    return toRate(std::strtod(std::string(text).c_str(), nullptr));
}

int readComdisco(SoundFile& f)
{
    // Only the first 4096 bytes are searched, so the $DATA line has to end within them.
    const std::vector<uint8_t> bytes = readRange(f, 0, 4096);
    TextLines lines{std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())};
    int type = kSampleInt16BE;
    int32_t rate = 0;
    // Minus one means that no count line was seen, which keeps a stated count of zero distinct.
    int64_t count = -1;
    std::string_view line;
    bool inComment = false;
    // lineStart is the offset of the line in hand, while lines.pos is already at the following
    // one.
    for (size_t lineStart = 0; lines.next(line); lineStart = lines.pos) {
        // The comment: the lines after "$USER_COMMENT" up to the next '$' line.
        if (inComment && line.starts_with("$")) {
            inComment = false;
            // Stepping back 2 from the '$' line passes the newline and lands on the last comment
            // character: with that line at 120, commentEnd is 118. A comment with no lines has
            // lineStart equal to commentStart, and both ends are cleared.
            if (lineStart > (size_t)f.commentStart)
                f.commentEnd = (int64_t)lineStart - 2;
            else
                f.commentStart = f.commentEnd = 0;
        }
        if (line.starts_with("$DATA BINARY") || line.starts_with("$DATA ASCII")) {
            // A position past the buffer means the $DATA line had no newline, so the start of the
            // samples cannot be known.
            if (lines.pos > bytes.size())
                break;
            // The rate line must come before the $DATA line, since nothing after that line is
            // parsed.
            if (rate == 0)
                return mus_error(&f, kSoundFileMalformedHeader, "%s: srate == 0", f.path.c_str());
            // Text samples are not read.
            const int result = fixedLayout(f, (int64_t)lines.pos,
                                           line.starts_with("$DATA ASCII") ? kSampleUnknown : type, 1, rate);
            // The stated count can only lower the one worked out from the file size, so it cannot
            // reach past the end of the file.
            if (result == kSoundFileOk && count >= 0)
                f.sampleCount = std::min(f.sampleCount, count);
            return result;
        }
        if (line.starts_with("$USER_COMMENT") && f.commentStart == 0) {
            f.commentStart = (int64_t)lines.pos;
            inComment = true;
        }
        // Keys are told apart by their first eight characters only.
        const std::string_view key = line.substr(0, std::min<size_t>(8, line.size()));
        const std::string_view value = valueOf(line);
        // The second character of the value decides: "double" has 'o' and "float" has 'l'. Other
        // values keep the type set so far.
        if (key == "Signal T" && value.size() > 1)
            type = value[1] == 'o' ? kSampleFloat64BE : value[1] == 'l' ? kSampleFloat32BE : type;
        else if (key == "Fixed Po" && value.size() > 1 && value[1] == '8')
            type = kSampleInt8;
        else if (key == "Sampling")
            rate = rateFromText(value);
        else if (key == "Number o")
            count = std::max<int64_t>(0, std::strtoll(std::string(value).c_str(), nullptr, 10));
    }
    // The header counts as truncated when the read came back short of both 4096 bytes and the file
    // length; otherwise the field is simply absent.
    if (bytes.size() < 4096 && lines.pos >= bytes.size() && bytes.size() < (size_t)f.fileLength)
        return mus_error(&f, kSoundFileMalformedHeader, "%s comdisco header truncated?", f.path.c_str());
    return mus_error(&f, kSoundFileMalformedHeader, "%s: no $DATA BINARY field?", f.path.c_str());
}

int readGoldwave(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    int result = fixedLayout(f, 28, kSampleInt16LE, 1, (int32_t)u32le(p + 18));
    int64_t bytes = u32le(p + 22);
    // A stated byte length that is too small or exceeds the file is replaced by all that follows
    // the 28-byte header.
    if (bytes < 25 || bytes > f.fileLength)
        bytes = f.fileLength - 28;
    if (result == kSoundFileOk)
        f.sampleCount = std::min(f.sampleCount, bytes / 2);
    return result;
}

int readSrfs(SoundFile& f)
{
    return fixedLayout(f, 32, kSampleInt16LE, 1, (int32_t)u32le(f.headerBuffer + 6));
}

int readDiamondware(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    if (p[31] != 0)
        return mus_error(&f, kSoundFileMalformedHeader, "%s unknown sample type", f.path.c_str());
    const int type = p[35] == 8 ? kSampleInt8 : kSampleInt16LE;
    int result = fixedLayout(f, u32le(p + 46), type, p[34], u16le(p + 32));
    // The header states bytes, the record samples, so 1000 bytes of 16-bit data allow at most 500.
    if (result == kSoundFileOk)
        f.sampleCount = std::min<int64_t>(f.sampleCount, u32le(p + 38) / mus_bytes_per_sample(type));
    return result;
}

// CSRE: "CSRE40" at 0, the sample count (LE 32-bit) at 16, the sample width in bits (LE 16-bit) at
// 24, the unsigned flag (LE 16-bit) at 26 and the rate in kHz (LE float) at 28.
int readCsre(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    if (p[4] != '4' || p[5] != '0')
        return mus_error(&f, kSoundFileMalformedHeader, "%s csre header bad magic number", f.path.c_str());
    if (f.fileLength < 512)
        return mus_error(&f, kSoundFileMalformedHeader, "%s csre header truncated?", f.path.c_str());
    const int bits = u16le(p + 24);
    const bool isUnsigned = u16le(p + 26) != 0;
    // Both 12 and 16 bits are read as 16-bit words. Other widths are recognised without a sample
    // type, and the stated count is then not applied.
    const int type =
        bits == 12 || bits == 16 ? (isUnsigned ? kSampleUInt16LE : kSampleInt16LE) : kSampleUnknown;
    // The rate is stored in kHz: 20.0 becomes 20000.
    const int32_t rate = toRate((double)std::bit_cast<float>(u32le(p + 28)) * 1000.0);
    const int result = fixedLayout(f, 512, type, 1, rate);
    if (result == kSoundFileOk && type != kSampleUnknown)
        f.sampleCount = std::min<int64_t>(f.sampleCount, u32le(p + 16));
    return result;
}

int readSnack(SoundFile& f)
{
    // Reading 1014 bytes from offset 10 stops exactly at 1024, where the samples start.
    const std::vector<uint8_t> bytes = readRange(f, 10, 1014);
    TextLines lines{std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())};
    int type = kSampleInt16LE;
    int32_t rate = 8000;
    int channels = 1;
    std::string_view line;
    while (lines.next(line)) {
        const size_t msb = line.find("msb");
        if (msb != std::string_view::npos && line.substr(msb + 4).starts_with("first"))
            type = kSampleInt16BE;
        // The number is whatever follows the key, with leading spaces skipped by atoll: "sftot
        // 22050" gives 22050, and a key with no number gives 0.
        auto number = [&line](std::string_view key) {
            return std::atoll(std::string(line.substr(key.size())).c_str());
        };
        if (line.starts_with("sftot"))
            rate = toRate((double)number("sftot"));
        else if (line.starts_with("nchans"))
            channels = (int)std::clamp<long long>(number("nchans"), 0, 65535);
    }
    return fixedLayout(f, 1024, type, channels, rate);
}

int readPvf(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    if (p[4] != '\n')
        return mus_error(&f, kSoundFileMalformedHeader, "PVF header messed up");
    if (tagIs(p, "PVF2"))
        return mus_error(&f, kSoundFileMalformedHeader, "%s PVF header unknown sample type", f.path.c_str());
    int64_t location = 0;
    // The search starts one past the first character of the number line, so that line cannot be
    // empty. The samples begin right after its newline.
    for (int i = 6; i < 256; ++i)
        if (p[i] == '\n') {
            location = i + 1;
            break;
        }
    if (location == 0)
        return mus_error(&f, kSoundFileMalformedHeader, "%s PVF header bad data location", f.path.c_str());
    int channels = 1, rate = 8000, bits = 8;
    // The line holds channels, rate and bits in that order: "2 44100 16" is stereo 16-bit. A
    // number that cannot be read keeps its default, as do those after it.
    const std::string line(reinterpret_cast<const char*>(p + 5), (size_t)(location - 5));
    std::sscanf(line.c_str(), "%12d %12d %12d", &channels, &rate, &bits);
    // Widths other than 8 and 16 are taken as 32-bit.
    const int type = bits == 8 ? kSampleInt8 : bits == 16 ? kSampleInt16BE : kSampleInt32BE;
    return fixedLayout(f, location, type, channels, rate);
}

int readFarandole(SoundFile& f)
{
    return fixedLayout(f, 51, f.headerBuffer[49] ? kSampleInt16LE : kSampleInt8, 1, 8000);
}

int readSampleDump(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    int marker = -1;
    // Byte 26 ends the name, and it must occur within the first 128 bytes.
    for (int i = 0; i < 128; ++i)
        if (p[i] == 26) {
            marker = i;
            break;
        }
    if (marker < 0)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: sample dump name missing", f.path.c_str());
    // The byte after the marker is the length of a second piece of text, and the block follows
    // that text: a marker at 10 with length 20 puts the block at 10 + 2 + 20 = 32.
    const int64_t nameEnd = marker + 2 + p[marker + 1];
    uint8_t block[24];
    readAt(f, nameEnd, block, sizeof block);
    int32_t rate = (int32_t)u32le(block + 5);
    // A rate outside 100 to 100000 is replaced by 8000 and does not fail the read.
    if (rate < 100 || rate > 100000)
        rate = 8000;
    // The loop points are taken only when this byte is zero; otherwise the loop fields are not
    // touched.
    if (block[21] == 0) {
        f.loopModes[0] = 1;
        f.loopStarts[0] = (int32_t)u32le(block + 13);
        f.loopEnds[0] = (int32_t)u32le(block + 17);
    }
    return fixedLayout(f, nameEnd + 23, block[0] == 0 ? kSampleUInt16LE : kSampleUnknown, 1, rate);
}

int readDelusion(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    if (p[4] != 1 || p[5] > 128 || p[6] > 128 || p[7] > 128)
        return mus_error(&f, kSoundFileMalformedHeader, "%s DDSF name bogus", f.path.c_str());
    return fixedLayout(f, 55, kSampleInt16LE, 1, 8000);
}

int readTx16w(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    if (p[4] != '5' || p[5] != '3')
        return mus_error(&f, kSoundFileMalformedHeader, "%s TX16 magic number bogus", f.path.c_str());
    int32_t rate = 0;
    switch (p[23]) {
    case 1:
        rate = 33000;
        break;
    case 2:
        rate = 50000;
        break;
    case 3:
        rate = 16000;
        break;
    default:
        // With no known code in byte 23, byte 26 decides the rate, and 16000 is the last resort.
        rate = p[26] == 0x06 ? 33000 : p[26] == 0x10 ? 50000 : 16000;
    }
    if (p[22] == 'I')
        f.loopModes[0] = 1;
    // Packed 12-bit samples are not read: the format is recognised only.
    fixedLayout(f, 32, kSampleUnknown, 1, rate);
    // Three bytes pack two 12-bit samples, so 300 data bytes give 200. The count is set here
    // because the size rule is skipped for an unknown type; a file shorter than the header gives
    // 0.
    f.sampleCount = std::max<int64_t>(f.fileLength - 32, 0) * 2 / 3;
    return kSoundFileOk;
}

int readYamaha(SoundFile& f)
{
    const uint8_t c = f.headerBuffer[4];
    if (c != ' ' && c != 'A')
        return mus_error(&f, kSoundFileMalformedHeader, "%s: unknown magic number", f.path.c_str());
    return fixedLayout(f, 1024, kSampleInt16BE, 1, 8000);
}

int readMaui(SoundFile& f)
{
    uint8_t h[776];
    // The rate and the count lie at 420 and 428, beyond what a short read would fill.
    if (readAt(f, 0, h, sizeof h) < (int64_t)sizeof h)
        return mus_error(&f, kSoundFileMalformedHeader, "%s truncated maui header?", f.path.c_str());
    const int result = fixedLayout(f, 776, kSampleInt16LE, 1, (int32_t)u32le(h + 420));
    if (result == kSoundFileOk)
        f.sampleCount = std::min<int64_t>(f.sampleCount, u32le(h + 428));
    return result;
}

int readImpulseTracker(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    const int flags = p[18];
    // The header gives the sample offset itself, and fixedLayout refuses one past the end of the
    // file. Flag bit 1 means 16-bit and bit 2 stereo, so flags of 6 are 16-bit stereo.
    return fixedLayout(f, u32le(p + 72), (flags & 2) ? kSampleInt16LE : kSampleInt8, (flags & 4) ? 2 : 1,
                       (int32_t)std::min<uint32_t>(u32le(p + 60), INT32_MAX));
}

int readDigiplayer(SoundFile& f)
{
    const int flags = f.headerBuffer[30];
    // Bit 0 is tested first and overrides the width: such files are recognised without a readable
    // type.
    const int type = (flags & 1) ? kSampleUnknown : (flags & 4) ? kSampleUInt8 : kSampleUInt16LE;
    return fixedLayout(f, 80, type, (flags & 2) ? 2 : 1, 8000);
}

int readParis(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    const bool little = tagIs(p, "fap ");
    // Two byte orders are in play: the tag gives that of the header fields, and this field gives
    // that of the samples.
    const bool dataLittle = u32(p + 8, little) != 0;
    const uint32_t format = u32(p + 16, little);
    const int type = format == 0   ? (dataLittle ? kSampleInt16LE : kSampleInt16BE)
                     : format == 2 ? kSampleInt8
                                   : kSampleUnknown;
    f.littleEndian = dataLittle;
    // Channels and rate are unsigned in the file, so both are capped before the casts to keep them
    // from turning negative.
    return fixedLayout(f, 2048, type, (int)std::min<uint32_t>(u32(p + 20, little), 65536),
                       (int32_t)std::min<uint32_t>(u32(p + 12, little), INT32_MAX));
}

int readTwinVq(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    const int32_t code = (int32_t)u32be(p + 32);
    // The code is the rate in whole kHz, mapped to the exact value: 44 means 44100. An unknown
    // code gives 0.
    const int32_t rate = code == 11   ? 11025
                         : code == 22 ? 22050
                         : code == 44 ? 44100
                         : code == 48 ? 48000
                                      : 0;
    // The field holds one less than the channel count, so 0 is mono. The cap comes before the
    // addition, which therefore cannot overflow.
    const int channels = (int)std::min<uint32_t>(u32be(p + 24), 65534) + 1;
    // Compressed: recognised only.
    return fixedLayout(f, (int64_t)u32be(p + 12) + 24, kSampleUnknown, channels, rate);
}

int readEsps(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    // Byte 18 settles the byte order, so it is read before the multi-byte fields.
    const bool big = p[18] != 0;
    const bool little = !big;
    const int64_t location = u32(p + 8, little);
    // The generic header items start at 333, so a file that ends sooner is refused.
    if (f.fileLength < 333 || location > f.fileLength)
        return mus_error(&f, kSoundFileMalformedHeader, "%s esps header: ran off end of file",
                         f.path.c_str());
    struct Count
    {
        int offset;
        int type;
    };
    // The order is a priority: the first non-zero count gives both the sample type and the number
    // of channels, and later counts are ignored.
    const Count counts[] = {{144, little ? kSampleInt16LE : kSampleInt16BE},
                            {132, little ? kSampleUnscaledFloat64LE : kSampleUnscaledFloat64BE},
                            {136, little ? kSampleUnscaledFloat32LE : kSampleUnscaledFloat32BE},
                            {148, kSampleInt8}};
    uint8_t h[152];
    readAt(f, 0, h, sizeof h);
    int type = kSampleUnknown, channels = 0;
    for (const Count& c : counts) {
        const uint32_t n = u32(h + c.offset, little);
        if (n != 0) {
            type = c.type;
            channels = (int)std::min<uint32_t>(n, 65535);
            break;
        }
    }
    // The record frequency: a double after the "record_freq" name in the generic header items.
    int32_t rate = 8000;
    // A sample location before 333 gives a length of 0, hence no text to search and the default
    // rate.
    const std::vector<uint8_t> text = readRange(f, 333, std::max<int64_t>(location - 333, 0));
    const std::string_view view(reinterpret_cast<const char*>(text.data()), text.size());
    const size_t at = view.find("record_freq");
    // The name takes 11 bytes and one more is skipped, so the double sits at 12 to 19 after the
    // match; the bound makes sure all eight bytes were read.
    if (at != std::string_view::npos && at + 20 <= text.size()) {
        const double value = little ? std::bit_cast<double>(u64le(text.data() + at + 12))
                                    : std::bit_cast<double>(u64be(text.data() + at + 12));
        // A value that does not convert to a positive rate leaves the default of 8000.
        if (toRate(value) > 0)
            rate = toRate(value);
    }
    return fixedLayout(f, location, type, channels, rate);
}

int readSppack(SoundFile& f)
{
    uint8_t h[512];
    if (readAt(f, 0, h, sizeof h) < (int64_t)sizeof h)
        return mus_error(&f, kSoundFileMalformedHeader, "%s SPPACK header truncated?", f.path.c_str());
    int type = kSampleUnknown;
    int32_t rate = 0;
    // Type and rate are trusted only when these four marker bytes match. Otherwise the header is
    // accepted with an unknown type and a rate of 0.
    if (h[240] == 0 && h[241] == 1 && h[254] == 0xFC && h[255] == 0x0E) {
        switch (u16be(h + 258)) {
        case 1:
            type = h[256] == 0 && h[257] == 0x10 ? kSampleInt16BE : kSampleInt8;
            break;
        case 2:
            type = kSampleALaw;
            break;
        case 3:
            type = kSampleMuLaw;
            break;
        default:
            break;
        }
        rate = toRate(f32be(h + 244));
    }
    return fixedLayout(f, 512, type, 1, rate);
}

int readAdc(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    const int divisor = u16be(p + 6);
    const int type = u32be(p + 12) != 0 ? kSampleInt16LE : kSampleInt16BE;
    // The header stores a divisor of 4000000, not a rate: 250 gives 16000. A divisor of zero gives
    // rate 0 and avoids the division.
    const int result = fixedLayout(f, 16, type, u16be(p + 4), divisor ? 4000000 / divisor : 0);
    // The stated count is in 16-bit samples, so it is doubled into bytes for the size rule, after
    // widening so that a large count cannot overflow.
    if (result == kSoundFileOk)
        applySizeRule(f, 2 * (int64_t)u32be(p + 8));
    return result;
}

int readInrs(SoundFile& f)
{
    // The magic is the rate: seven known values, as 16-bit words in either order.
    static const int32_t kRates[] = {26000, 26666, 32000, 40000, 48000, 64000, 80000};
    // Entries pair by index with kRates, so both tables must change together.
    static const uint16_t kHigh[] = {0x46CB, 0x46D0, 0x46FA, 0x471C, 0x473B, 0x477A, 0x479C};
    const uint8_t* p = f.headerBuffer;
    int32_t rate = 0;
    for (size_t i = 0; i < std::size(kRates); ++i)
        if (u16be(p + 2) == kHigh[i] || u16le(p) == kHigh[i])
            rate = kRates[i];
    f.commentStart = 6;
    f.commentEnd = 25;
    return fixedLayout(f, 512, kSampleInt16LE, 1, rate);
}

}  // namespace

int readFixedLayoutHeader(SoundFile& f)
{
    // The length must be known before the dispatch, because the readers check locations and sizes
    // against it.
    f.fileLength = measureLength(f.file.get());
    const uint8_t* p = f.headerBuffer;
    // The caller must have set headerType and put the start of the file in headerBuffer: many
    // readers take their fields straight from there and do not read the file again.
    switch (f.headerType) {
    case kHeaderSd1:
        return readSd1(f);
    case kHeaderGravis:
        return readGravis(f);
    case kHeaderComdisco:
        return readComdisco(f);
    case kHeaderGoldwave:
        return readGoldwave(f);
    case kHeaderSrfs:
        return readSrfs(f);
    case kHeaderDiamondware:
        return readDiamondware(f);
    case kHeaderAdf:
        return readCsre(f);
    case kHeaderFileSamp:
        return readSnack(f);
    case kHeaderPvf:
        return readPvf(f);
    case kHeaderFarandole:
        return readFarandole(f);
    case kHeaderSampleDump:
        return readSampleDump(f);
    case kHeaderDelusion:
        return readDelusion(f);
    case kHeaderYamahaTx16w:
        return readTx16w(f);
    case kHeaderYamahaSy85:
    case kHeaderYamahaSy99:
        return readYamaha(f);
    case kHeaderKurzweil2000:
        // The sample location comes from the header, while the rate is a constant.
        return fixedLayout(f, u32be(p + 4), kSampleInt16BE, 1, 44100);
    case kHeaderKorg:
        return fixedLayout(f, 70, kSampleInt16BE, 1, (int32_t)std::min<uint32_t>(u32be(p + 48), INT32_MAX));
    case kHeaderMaui:
        return readMaui(f);
    case kHeaderImpulseTracker:
        return readImpulseTracker(f);
    case kHeaderUltratracker:
        return fixedLayout(f, 64, kSampleInt16LE, 1, 8000);
    case kHeaderDigiplayer:
        return readDigiplayer(f);
    case kHeaderCovox:
        return fixedLayout(f, 16, kSampleUInt8, 1, 8000);
    case kHeaderPaf:
        return readParis(f);
    case kHeaderTwinVq:
        return readTwinVq(f);
    case kHeaderEsps:
        return readEsps(f);
    case kHeaderSppack:
        return readSppack(f);
    case kHeaderAdc:
        return readAdc(f);
    case kHeaderAkai4:
        // The channel byte holds one less than the count, so 0 is mono.
        return fixedLayout(f, 42, kSampleInt16LE, p[21] + 1, u16le(p + 40));
    case kHeaderInrs:
        return readInrs(f);
    default:
        // A type not listed here succeeds with nothing but the file length filled in.
        return kSoundFileOk;
    }
}

}  // namespace soundheader
