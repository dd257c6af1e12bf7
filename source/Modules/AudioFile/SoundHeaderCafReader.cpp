// The Core Audio Format header.

#include "source/Modules/AudioFile/SoundHeaderReader.h"

#include "source/Modules/AudioFile/ByteOrder.h"
#include "source/Modules/AudioFile/SoundHeaderParsing.h"

using namespace byteorder;
using namespace soundheader;

// Walks the chunks after the 8-byte file header, takes the format from desc and stops at data, so
// a desc behind data is not seen. An unknown format does not end the walk: the other fields are
// still filled and the error is returned last.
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
        // Read as signed, because a data chunk that runs to the end of the file has size -1.
        int64_t size = (int64_t)u64be(p + 4);
        if (tagIs(p, "data")) {
            f.dataLocation = offset + 16;
            // The chunk's size counts the 4-byte edit count before the samples.
            dataSize = size > 0 ? size - 4 : f.fileLength - offset - 16;
            break;
        }
        // An open size makes sense for data alone; here a negative one could send the walk
        // backwards.
        if (size < 0)
            break;
        if (tagIs(p, "desc")) {
            f.sampleRate = toRate(f64be(p + 12));
            // The chunk's data starts at 12 with the 8-byte rate, then come tag, flags, bytes and
            // frames per packet, channels at 36 and bits at 40, hence the 44 bytes asked for
            // above.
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
        // Such a chunk cannot be followed by another, and leaving before the addition keeps offset
        // from overflowing.
        if (size > f.fileLength)
            break;
        offset += 12 + size;
    }
    if (failed)
        return kSoundFileSampleTypeNotWritable;
    return applySizeRule(f, dataSize);
}
