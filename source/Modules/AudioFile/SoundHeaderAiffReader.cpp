// AIFF and AIFC headers, also inside an OMF wrapper.

#include "source/Modules/AudioFile/SoundHeaderReader.h"

#include "source/Modules/AudioFile/ByteOrder.h"
#include "source/Modules/AudioFile/SoundHeaderParsing.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace byteorder;
using namespace soundheader;

namespace {
// Decodes a big-endian 80-bit extended float: sign and 15-bit exponent biased by 16383, then a
// 64-bit mantissa with an explicit integer bit. The rate 44100 is stored as 40 0E AC 44 and six
// zero bytes: the exponent is 0x400E - 16383 = 15, the mantissa 0xAC44 / 32768 = 1.3458, and
// 1.3458 * 2^15 gives 44100.
double readExtended(const uint8_t* p)
{
    if (std::all_of(p, p + 10, [](uint8_t b) { return b == 0; }))
        return 0;
    int exponent = (u16be(p) & 0x7FFF) - 16383;
    double mantissa = u32be(p + 2) * std::ldexp(1.0, -31) + u32be(p + 6) * std::ldexp(1.0, -63);
    double value = std::ldexp(mantissa, exponent);
    return (p[0] & 0x80) ? -value : value;
}

// A start of 0 marks a free slot, since no chunk's text can begin at offset 0. Once all four are
// taken, slot 0 is overwritten and parsing goes on.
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

// bitsType is the big-endian type already chosen from the bit width. Some tags keep it or change
// only its byte order or sign, the others set the type outright: "sowt" turns kSampleInt16BE into
// kSampleInt16LE, while "fl32" ignores the width.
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
}  // namespace

// Walks the chunks of the FORM at formOffset, then derives the sample count from COMM and cuts it
// to what SSND holds. COMM and SSND may come in either order, except that an SSND of size 0 ends
// the walk and so needs COMM before it. Stored offsets count from the start of the file, not of
// the FORM.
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
    // The FORM size leaves out its own 8-byte header. The cut to fileLength stops an overstated
    // size from leading past the end.
    const int64_t formEnd = std::min<int64_t>(formOffset + 8 + u32be(form + 4), f.fileLength);

    bool commSeen = false;
    bool ssndSeen = false;
    int64_t dataSize = 0;
    // Stays -1 when SSND gives no size, which skips the final cut of the sample count.
    int64_t ssndSize = -1;
    int64_t offset = formOffset + 12;
    while (offset < formEnd) {
        if (readChunk(f, offset, 8, 0x7FFFFFFF, 32) < 8) {
            // With the format and the data location known, a bad chunk costs only the remaining
            // metadata, so the walk ends without an error.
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
            // Samples occupy whole bytes, so 12 bits become 16 and 20 become 24. Widths of 0 or 40
            // reach the default case and are refused.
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
                // A size of 18 leaves out the compression tag and its name. The true size is 18 +
                // 4 for the tag + 1 length byte + the length in p[30]; without it the walk would
                // land inside this chunk.
                if (size == 18)
                    size = 23 + p[30];
                uint32_t compression = u32be(p + 26);
                if (!tagIs(p + 26, "NONE") && !tagIs(p + 26, "twos"))
                    f.formatSampleCode = (int32_t)u32le(p + 26);
                if (tagIs(p + 26, "ima4")) {
                    // An ima4 packet of one channel has 2 bytes of state and 32 bytes holding 64
                    // four-bit samples.
                    f.blockAlign = 34;
                    f.formatSampleCode = 99;
                } else
                    f.sampleType = aifcSampleType(compression, f.sampleType);
            }
            // A byte count: 2 channels of 16 bits and 1000 frames give 2 * 2 * 1000 = 4000. The
            // cast comes first so that the product is formed in 64 bits.
            dataSize = (int64_t)f.channelCount * mus_bytes_per_sample(f.sampleType) * frames;
            commSeen = true;
        } else if (tagIs(p, "SSND")) {
            if (ssndSeen)
                return mus_error(&f, kSoundFileMalformedHeader, "%s: two SSND chunks found", f.path.c_str());
            ssndSeen = true;
            // The 16 bytes are the chunk header plus the offset and block size fields; the offset
            // field counts padding before the first sample.
            f.dataLocation = offset + 16 + u32be(p + 8);
            if (size == 0) {
                if (!commSeen)
                    return mus_error(&f, kSoundFileMalformedHeader, "%s: no COMM chunk", f.path.c_str());
                break;
            }
            // The bytes left after the first sample's position: a size of 4008 with offset 0 gives
            // 8 + 4008 - 16 = 4000.
            ssndSize = offset + 8 + size - f.dataLocation;
        } else if (tagIs(p, "INST")) {
            f.baseNote = p[8];
            f.baseDetune = p[9];
            for (int i = 0; i < 2; ++i) {
                // Each loop takes 6 bytes. In AIFF its start and end are marker ids, not frame
                // positions.
                f.loopModes[i] = u16be(p + 16 + 6 * i);
                f.loopStarts[i] = u16be(p + 18 + 6 * i);
                f.loopEnds[i] = u16be(p + 20 + 6 * i);
            }
        } else if (tagIs(p, "MARK")) {
            int count = u16be(p + 8);
            std::vector<uint8_t> body = readRange(f, offset + 10, size - 2);
            size_t pos = 0;
            // The size test ends the loop when count promises more markers than the chunk holds.
            for (int i = 0; i < count && pos + 8 <= body.size(); ++i) {
                f.markerIds.push_back(u16be(body.data() + pos));
                f.markerPositions.push_back((int32_t)u32be(body.data() + pos + 2));
                int nameLength = body[pos + 6];
                // Length byte and name together are padded to an even size: a name of 4 moves pos
                // by 7 + 4 + 1 = 12, a name of 3 by 10.
                pos += 7 + (size_t)nameLength + ((nameLength & 1) == 0 ? 1 : 0);
            }
        } else if (tagIs(p, "APPL")) {
            if (tagIs(p + 8, "CLM ") || tagIs(p + 8, "op-1")) {
                f.commentStart = offset + 12;
                // The end is inclusive: the chunk's last byte lies at offset + 8 + size - 1.
                f.commentEnd = offset + size + 7;
            } else if (tagIs(p + 8, "SU7M") || tagIs(p + 8, "SU7R")) {
                mus_error(&f, 0, "this is an SU700 ssp file?");
                f.dataLocation = 512;
                f.channelCount = 1;
            }
        } else if (tagIs(p, "ANNO") || tagIs(p, "AUTH") || tagIs(p, "NAME") || tagIs(p, "COMT"))
            addAuxiliaryComment(f, offset + 8 + (tagIs(p, "COMT") ? 8 : 0), offset + size + 7);
        // The pad byte after an odd chunk is not part of its size: 5 bytes of data move the walk
        // by 14.
        offset += 8 + size + (size & 1);
    }
    if (!commSeen)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: no COMM chunk", f.path.c_str());
    if (f.dataLocation == 0)
        return mus_error(&f, kSoundFileMalformedHeader, "%s: no SSND (data) chunk", f.path.c_str());
    int result = applySizeRule(f, dataSize);
    // COMM may claim more frames than are present, so the count is cut to the bytes in both SSND
    // and the file: 3000 bytes of 16-bit data leave at most 1500 samples.
    if (result == kSoundFileOk && ssndSize >= 0 && f.sampleType != kSampleUnknown) {
        int64_t fromSsnd = std::min(ssndSize, f.fileLength - f.dataLocation);
        if (fromSsnd < f.sampleCount * mus_bytes_per_sample(f.sampleType))
            f.sampleCount = std::max<int64_t>(fromSsnd, 0) / mus_bytes_per_sample(f.sampleType);
    }
    return result;
}
