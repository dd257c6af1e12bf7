// The NeXT/Sun header (".snd"), also behind the CAT and BICSF forms.

#include "source/Modules/AudioFile/SoundHeaderReader.h"

#include "source/Modules/AudioFile/ByteOrder.h"
#include "source/Modules/AudioFile/SoundHeaderParsing.h"

using namespace byteorder;
using namespace soundheader;

namespace {
// Maps the encoding number of the header to a sample type. Numbers not listed give kSampleUnknown.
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
    // Stored the same way as encoding 3, so both give one type.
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

int read_next_header(SoundFile& f)
{
    const uint8_t* p = f.headerBuffer;
    f.typeSpecifier = u32le(p);
    f.dataLocation = u32be(p + 4);
    // The six 32-bit fields fill the first 24 bytes, so samples cannot start before that.
    if (f.dataLocation < 24)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: data location: %lld?", f.path.c_str(),
                         (long long)f.dataLocation);
    f.fileLength = measureLength(f.file.get());
    int64_t dataSize = u32be(p + 8);
    // A size that is very small or exceeds the file is replaced by all that follows the header.
    // With data at 28 in a file of 1000 bytes, a size of 0xFFFFFFFF becomes 972.
    if (dataSize < 25 || dataSize > f.fileLength)
        dataSize = f.fileLength - f.dataLocation;
    uint32_t encoding = u32be(p + 12);
    f.formatSampleCode = (int32_t)encoding;
    f.sampleType = nextSampleType(encoding);
    f.sampleRate = (int32_t)u32be(p + 16);
    f.channelCount = (int32_t)u32be(p + 20);

    // Looks for the first character that is not a space, between the fields and the data and
    // within the loaded bytes. A zero before it means no comment. The end is set from the data
    // location, so a comment may run on past the buffer.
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
    // This number at byte 28 marks a BICSF header behind the NeXT one. readBicsfTail then finishes
    // the read in place of the size rule.
    if (u32be(p + 28) == 107364) {
        f.headerType = kHeaderBicsf;
        return readBicsfTail(f);
    }
    return applySizeRule(f, dataSize);
}
