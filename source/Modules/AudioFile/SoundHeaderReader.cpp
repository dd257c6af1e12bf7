// Recognising a sound file by its first bytes and handing it to the reader of its header type.

#include "source/Modules/AudioFile/SoundHeaderReader.h"

#include "source/Modules/AudioFile/ByteOrder.h"
#include "source/Modules/AudioFile/SoundHeaderParsing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

using namespace byteorder;
using namespace soundheader;

namespace {
// The description given to data without a known header: mono big-endian floats from byte 0. The
// caller still has to set fileLength and sampleCount.
void setRawDefaults(SoundFile& f)
{
    f.headerType = kHeaderRaw;
    f.sampleRate = 44100;
    f.channelCount = 1;
    f.sampleType = kSampleFloat32BE;
    f.dataLocation = 0;
}

// The length test matters for short files, whose missing bytes are zeros in the buffer. The magic
// must not contain a zero byte, since strlen would stop at it.
bool startsWith(const uint8_t* buffer, int64_t length, const char* magic)
{
    size_t n = std::strlen(magic);
    return (int64_t)n <= length && std::memcmp(buffer, magic, n) == 0;
}

// Accepts the value in either byte order, for formats written in the order of the machine.
bool either32(const uint8_t* p, uint32_t value)
{
    return u32be(p) == value || u32le(p) == value;
}

// The format must take the path as %s and then the byte count as %lld, in that order.
int truncated(SoundFile& f, const char* format, int64_t got)
{
    return mus_error(&f, kSoundFileMalformedHeader, format, f.path.c_str(), (long long)got);
}

// The comparison is case-sensitive, and a path that is just ".mp3" does not match.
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
    // Every entry is compared both as listed and with its four bytes reversed, which covers both
    // byte orders.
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
    // The first match wins, so a longer magic must stand before a shorter one that it begins with:
    // "SOUND SAMPLE" comes before "SOUN", or SMP files would be taken for SNDT.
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
    // The magic is accepted in both byte orders here; readIrcam works out which one it is.
    if (either32(p, 0x64A30100) || either32(p, 0x64A30200) || either32(p, 0x64A30300) ||
        either32(p, 0x64A30400))
        return kHeaderIrcam;
    if (u16be(p) == 1336)
        return kHeaderSd1;
    // The third byte is not tested, because in a MIDI system exclusive message it holds the device
    // channel and varies.
    if (p[0] == 0xF0 && p[1] == 0x7E && p[3] == 1)
        return kHeaderMidiSampleDump;
    if (u32be(p) == 0xAAAAAAAAu)
        return kHeaderMus10;
    // For a tag deep in the header, n must reach its last byte: 35 + 4 = 39 here, 76 + 4 = 80 for
    // the next.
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
    // Two bytes match other data by chance far more easily than the longer magics, so this has to
    // stay behind them.
    if (p[0] == 0x01 && p[1] == 0x04)
        return kHeaderAkai4;
    if (isInrs(p))
        return kHeaderInrs;
    static const uint8_t kAsf[16] = {0xD1, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11,
                                     0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE};
    if (n >= 16 && std::memcmp(p, kAsf, 16) == 0)
        return kHeaderAsf;
    // mus_header_read uses the result directly as a condition, so this value has to count as false
    // there.
    return kHeaderNone;
}
}  // namespace

// Reads from the current position of the stream, without seeking. A count of 0 or less succeeds
// and leaves the buffer alone; anything short of count is an error, although the bytes that were
// read stay in the buffer.
int header_read(SoundFile& f, uint8_t* buffer, int count)
{
    if (count <= 0)
        return kSoundFileOk;
    // fread need not set errno at the end of the file, so it is cleared to keep an older error out
    // of the message.
    errno = 0;
    size_t got = std::fread(buffer, 1, (size_t)count, f.file.get());
    if ((int)got == count)
        return kSoundFileOk;
    return mus_error(&f, kSoundFileShortHeaderRead, "header_read: read %lld of %d bytes, %s", (long long)got,
                     count, errno ? std::strerror(errno) : "unknown error?");
}

// Loads the start of the file once and tests it from the clearest magics to the weakest signs,
// setting headerType before the matching reader runs. Data that matches nothing is not an error
// but is described as raw.
int mus_header_read(SoundFile& f)
{
    // Readers may return early, so the record starts out with no type, no samples and no comment
    // and does not show the results of an earlier read.
    f.headerType = kHeaderNone;
    f.sampleType = kSampleUnknown;
    f.commentStart = f.commentEnd = 0;
    f.sampleCount = 0;
    f.dataLocation = 0;
    f.loopModes[0] = f.loopModes[1] = 0;
    if (!f.file)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: %s", f.path.c_str(), "bytes read < 0?");

    errno = 0;
    // Besides going back to the start, rewind clears the stream's error mark, so ferror below
    // reports only on this read.
    std::rewind(f.file.get());
    // The zeros behind a short file let the tests below look at fixed offsets without meeting
    // bytes of a previous file.
    std::memset(f.headerBuffer, 0, sizeof f.headerBuffer);
    int64_t n = (int64_t)std::fread(f.headerBuffer, 1, sizeof f.headerBuffer, f.file.get());
    if (std::ferror(f.file.get()))
        return mus_error(&f, kSoundFileMalformedHeader, "%s: %s", f.path.c_str(),
                         errno ? std::strerror(errno) : "bytes read < 0?");
    const uint8_t* p = f.headerBuffer;
    // An empty file is accepted as raw with no samples.
    if (n == 0) {
        setRawDefaults(f);
        f.fileLength = 0;
        return kSoundFileOk;
    }
    // Too short for any magic, and also for one 4-byte float, so the count comes out as 0.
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
    // The second magic ends in a zero byte, which startsWith would drop, so it is compared with an
    // explicit length.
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
            // The second argument is where the form begins: 0 here, and 12 for the OMF files
            // further down, whose "FORM" follows 12 other bytes.
            return read_aiff_header(f, 0);
        }
        // These tags follow the form's size, at byte 8, whereas "DS16" is looked for at byte 4,
        // where the others have that size.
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
        return readMinorHeader(f);
    }
    if (startsWith(p, n, "RF64")) {
        f.headerType = kHeaderRf64;
        if (n < 28)
            return truncated(f, "%s RF64 header truncated? found only %lld bytes", n);
        // In RF64 the 32-bit size is filled with ones because the real sizes are 64-bit numbers in
        // a later chunk.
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
        // An Ogg page header with a single segment takes 28 bytes. A Vorbis packet then has one
        // type byte before its name, so "vor" is at 29, while Speex starts with its name at 28.
        if (n >= 32 && std::memcmp(p + 29, "vor", 3) == 0) {
            f.headerType = kHeaderOgg;
            return mus_header_read_vorbis(f);
        }
        if (n >= 31 && std::memcmp(p + 28, "Spe", 3) == 0)
            f.headerType = kHeaderSpeex;
        // Other Ogg streams also return success, but with no header type and an unknown sample
        // type, so callers must look at those and not only at the result.
        return kSoundFileOk;
    }
    if (startsWith(p, n, "riff")) {
        f.headerType = kHeaderSoundForge;
        return read_w64_header(f);
    }
    // Recognised so that it is not played as raw data; a MIDI file holds events and no samples.
    if (startsWith(p, n, "MThd")) {
        f.headerType = kHeaderMidi;
        return kSoundFileUnsupported;
    }
    // A result of kHeaderNone lets the weaker tests below go on.
    if (int minor = minorHeaderType(p, n)) {
        f.headerType = minor;
        return readMinorHeader(f);
    }
    if (u32be(p) == 0xFFFFFFFFu && n >= 24 && tagIs(p + 12, "FORM")) {
        f.headerType = kHeaderOmf;
        return read_aiff_header(f, 12);
    }
    // Nothing in the file is consulted for the format: it is taken as unsigned 8-bit mono at
    // 11025, starting at byte 12. One byte is one sample, so the count is the length less 12, and
    // never below 0.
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
    // Decided by the name alone, so it is tried only after the contents have matched nothing. The
    // sample type stays unknown.
    if (endsWithMp3(f.path)) {
        f.headerType = kHeaderMpeg;
        return kSoundFileOk;
    }
    setRawDefaults(f);
    f.fileLength = measureLength(f.file.get());
    // The raw type takes 4 bytes per sample, so 176400 bytes give 44100 samples, or one second.
    f.sampleCount = f.fileLength / 4;
    return kSoundFileOk;
}

// Answers from its own read of the file, without filling a record. True means that no listed magic
// was found, but also that the file could not be opened, so true does not show that the file is
// readable.
bool mus_header_no_header(const std::string& path)
{
    std::FILE* stream = fopen_utf8_read(path);
    if (!stream) {
        mus_error(nullptr, 0, "mus_header: can't open %s: %s", path.c_str(), std::strerror(errno));
        return true;
    }
    // Starts as zeros so that the comparisons at fixed offsets below are defined for files shorter
    // than 256 bytes.
    uint8_t p[256] = {};
    int64_t n = (int64_t)std::fread(p, 1, sizeof p, stream);
    std::fclose(stream);
    if (n < 5)
        return true;
    // This list is separate from the tests in mus_header_read and minorHeaderType, so a format
    // added there does not change the answer here. Only the first four bytes are compared, which
    // is why the longer magics appear cut.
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
    // The IRCAM magics of minorHeaderType written as decimals: 107364 is 0x0001A364, the reversed
    // form of 0x64A30100. Both byte orders match.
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
