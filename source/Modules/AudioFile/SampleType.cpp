/*
 * Converts samples between their encodings in sound files and float, where full scale is 1.0 for
 * the integer types. Two lookup functions turn a sample type into a function pointer, and the
 * caller runs that function once per channel and block, with a stride that steps over the other
 * channels. Mu-law and A-law codes are expanded through two tables of 256 floats, while
 * compression is computed for each sample. Unlike the integer and companded encoders, the float
 * encoders don't clip.
 */
#include "source/Modules/AudioFile/SampleType.h"

#include "source/Modules/AudioFile/ByteOrder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

using namespace byteorder;

namespace {
// Codes are stored inverted, hence the complement. The low four bits pick a step, the next three
// shift it, and the bias 0x84 added before the shift is taken off afterwards. Code 0xFF becomes 0,
// and code 0x00 becomes 132 - (252 << 7) = -32124.
std::array<float, 256> makeMuLawTable()
{
    std::array<float, 256> table{};
    for (int code = 0; code < 256; ++code) {
        int u = ~code & 0xFF;
        int t = (((u & 0x0F) << 3) + 0x84) << ((u >> 4) & 7);
        int value = (u & 0x80) ? 0x84 - t : t - 0x84;
        table[(size_t)code] = (float)value / 32768.0f;
    }
    return table;
}

// The XOR with 0x55 undoes the alternate-bit inversion of stored codes. A set top bit means
// positive here, and the added 8 or 0x108 puts the result in the middle of its step. Code 0xD5
// gives +8 and 0x55 gives -8, so no code decodes to exactly zero.
std::array<float, 256> makeALawTable()
{
    std::array<float, 256> table{};
    for (int code = 0; code < 256; ++code) {
        int a = code ^ 0x55;
        int exponent = (a >> 4) & 7;
        int t = (a & 0x0F) << 4;
        t = exponent == 0 ? t + 8 : (t + 0x108) << (exponent - 1);
        table[(size_t)code] = (float)((a & 0x80) ? t : -t) / 32768.0f;
    }
    return table;
}

// These are filled once at start-up and constant afterwards, so all decoding calls share them.
const std::array<float, 256> kMuLaw = makeMuLawTable();
const std::array<float, 256> kALaw = makeALawTable();

// The three bytes go into the top of a 32-bit word so that the arithmetic shift back by 8 extends
// the sign: FF FF FF becomes 0xFFFFFF00, which is -256, and then -1.
inline int32_t s24le(const uint8_t* p)
{
    return (int32_t)((uint32_t)p[0] << 8 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 24) >> 8;
}
inline int32_t s24be(const uint8_t* p)
{
    return (int32_t)((uint32_t)p[2] << 8 | (uint32_t)p[1] << 16 | (uint32_t)p[0] << 24) >> 8;
}

// One decoding loop per type: the per-sample work is the Read functor only.
template <typename Read>
void decodeLoop(const uint8_t* src, size_t stride, float* dst, size_t frames, Read read)
{
    // The stride is the distance between two samples of the same channel, for example 4 bytes in
    // 16-bit stereo. The caller offsets src to choose the channel.
    for (size_t i = 0; i < frames; ++i, src += stride)
        dst[i] = read(src);
}

// Each use defines a plain function with the SampleDecoder signature, so the indirect call happens
// once per block and the expression can be inlined into the loop.
#define NORVA_DECODER(name, expr)                                                                            \
    void name(const uint8_t* src, size_t stride, float* dst, size_t frames)                                  \
    {                                                                                                        \
        decodeLoop(src, stride, dst, frames, [](const uint8_t* p) { return expr; });                         \
    }

// Powers of two are exact in double, so scaling an integer sample loses nothing and the only
// rounding is the final cast to float.
constexpr double k15 = 1.0 / 32768.0;
constexpr double k7 = 1.0 / 128.0;
constexpr double k23 = 1.0 / 8388608.0;
constexpr double k31 = 1.0 / 2147483648.0;

// Signed types reach -1.0 but stop just short of 1.0. Unsigned types subtract 1.0 after scaling,
// so their midpoint (128 or 32768) reads as silence. The NormInt32 pair drops the low 8 bits and
// scales the rest as a 24-bit value, and the unscaled floats are divided by 32768.
NORVA_DECODER(decodeInt16BE, (float)((int16_t)u16be(p) * k15))
NORVA_DECODER(decodeInt16LE, (float)((int16_t)u16le(p) * k15))
NORVA_DECODER(decodeMuLaw, kMuLaw[p[0]])
NORVA_DECODER(decodeALaw, kALaw[p[0]])
NORVA_DECODER(decodeInt8, (float)((int8_t)p[0] * k7))
NORVA_DECODER(decodeUInt8, (float)(p[0] * k7 - 1.0))
NORVA_DECODER(decodeFloat32BE, f32be(p))
NORVA_DECODER(decodeFloat32LE, std::bit_cast<float>(u32le(p)))
NORVA_DECODER(decodeFloat64BE, (float)f64be(p))
NORVA_DECODER(decodeFloat64LE, (float)f64le(p))
// Plain 32-bit integer PCM is full scale: 2^31 reads as 1.0.
NORVA_DECODER(decodeInt32BE, (float)((int32_t)u32be(p) * k31))
NORVA_DECODER(decodeInt32LE, (float)((int32_t)u32le(p) * k31))
NORVA_DECODER(decodeInt24BE, (float)(s24be(p) * k23))
NORVA_DECODER(decodeInt24LE, (float)(s24le(p) * k23))
NORVA_DECODER(decodeUInt16BE, (float)(u16be(p) * k15 - 1.0))
NORVA_DECODER(decodeUInt16LE, (float)(u16le(p) * k15 - 1.0))
NORVA_DECODER(decodeNormInt32BE, (float)(((int32_t)u32be(p) >> 8) * k23))
NORVA_DECODER(decodeNormInt32LE, (float)(((int32_t)u32le(p) >> 8) * k23))
NORVA_DECODER(decodeUnscaledFloat32BE, (float)(f32be(p) * k15))
NORVA_DECODER(decodeUnscaledFloat32LE, (float)(std::bit_cast<float>(u32le(p)) * k15))
NORVA_DECODER(decodeUnscaledFloat64BE, (float)(f64be(p) * k15))
NORVA_DECODER(decodeUnscaledFloat64LE, (float)(f64le(p) * k15))
#undef NORVA_DECODER

// Float to integer with truncation toward zero, clipped to the integer's range; NaN is silence.
template <typename Int>
inline Int toInt(float scaled)
{
    // NaN has to be caught first, since clamping lets it through and converting it to an integer
    // is undefined.
    if (std::isnan(scaled))
        return 0;
    // The clamp works in double because float can't hold 2147483647 and would round it up to 2^31,
    // out of range for the cast. An input of 1.0 thus becomes 2147483647 for int32_t and 32767 for
    // int16_t.
    double v = std::trunc((double)scaled);
    v = std::clamp(v, (double)std::numeric_limits<Int>::min(), (double)std::numeric_limits<Int>::max());
    return (Int)v;
}

// No built-in type has 24 bits, so the limits are written out; 1.0 scales to 8388608 and is
// clipped to 8388607.
inline int32_t toInt24(float scaled)
{
    if (std::isnan(scaled))
        return 0;
    double v = std::clamp(std::trunc((double)scaled), -8388608.0, 8388607.0);
    return (int32_t)v;
}

template <typename Write>
void encodeLoop(const float* src, uint8_t* dst, size_t stride, size_t frames, Write write)
{
    // Only the bytes of one sample are written at each step. The gaps are left alone, which lets
    // one call per channel build an interleaved block.
    for (size_t i = 0; i < frames; ++i, dst += stride)
        write(src[i], dst);
}

#define NORVA_ENCODER(name, body)                                                                            \
    void name(const float* src, uint8_t* dst, size_t stride, size_t frames)                                  \
    {                                                                                                        \
        encodeLoop(src, dst, stride, frames, [](float x, uint8_t* p) { body; });                             \
    }

// Samples are scaled to the integer's full range before toInt clips them. Unsigned bytes are
// clipped as signed and then moved up by 128, so -1.0, 0.0 and 1.0 become 0, 128 and 255.
NORVA_ENCODER(encodeMuLaw, p[0] = linearToMuLaw(toInt<int16_t>(x * 32768.0f)))
NORVA_ENCODER(encodeALaw, p[0] = linearToALaw(toInt<int16_t>(x * 32768.0f)))
NORVA_ENCODER(encodeUInt8, p[0] = (uint8_t)(toInt<int8_t>(x * 128.0f) + 128))
NORVA_ENCODER(encodeInt16LE, put16le(p, (uint16_t)toInt<int16_t>(x * 32768.0f)))
NORVA_ENCODER(encodeInt32LE, put32le(p, (uint32_t)toInt<int32_t>(x * 2147483648.0f)))
NORVA_ENCODER(encodeFloat32LE, put32le(p, std::bit_cast<uint32_t>(x)))
NORVA_ENCODER(encodeFloat64LE, put64le(p, std::bit_cast<uint64_t>((double)x)))
NORVA_ENCODER(encodeInt24LE, {
    uint32_t v = (uint32_t)toInt24(x * 8388608.0f);
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
})
#undef NORVA_ENCODER

constexpr int kSegmentEnds[8] = {0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF, 0x3FFF, 0x7FFF};

// Finds the first segment whose upper end holds the value: 0xFF gives 0 and 0x100 gives 1. A
// result of 8 means the value lies above the last segment.
int segmentOf(int value)
{
    for (int s = 0; s < 8; ++s)
        if (value <= kSegmentEnds[s])
            return s;
    return 8;
}
}  // namespace

float muLawToFloat(uint8_t code)
{
    return kMuLaw[code];
}
float aLawToFloat(uint8_t code)
{
    return kALaw[code];
}

// Adds the bias to the magnitude, takes the segment from its size and the step from the four bits
// below the leading one, then inverts the code. For 1000 the biased value is 1132, in segment 3
// with step 1, so 0x31 is stored as 0xCE, which decodes to 988.
uint8_t linearToMuLaw(int16_t value)
{
    int v = value;
    int mask = v < 0 ? 0x7F : 0xFF;
    int biased = v < 0 ? 0x84 - v : v + 0x84;
    int segment = segmentOf(biased);
    // Magnitudes above 32635 pass the last segment once biased and get the largest code of their
    // sign, 0x80 or 0x00.
    if (segment >= 8)
        return (uint8_t)(0x7F ^ mask);
    int code = (segment << 4) | ((biased >> (segment + 3)) & 0xF);
    return (uint8_t)(code ^ mask);
}

uint8_t linearToALaw(int16_t value)
{
    int v = value;
    int mask = 0xD5;
    if (v < 0) {
        mask = 0x55;
        // Magnitudes below 8 must stop at 0: -1 would otherwise give -7, whose shifted bits read
        // as 15, the top step of the segment.
        v = std::max(-v - 8, 0);
    }
    int segment = segmentOf(v);
    if (segment >= 8)
        return (uint8_t)(0x7F ^ mask);
    // Segments 0 and 1 share a step of 16, so both shift by 4; from there each segment doubles the
    // step. For 1000, segment 2 and step 15 make 0x2F, stored as 0xFA, which decodes to 1008.
    int code = (segment << 4) | ((v >> (segment < 2 ? 4 : segment + 3)) & 0xF);
    return (uint8_t)(code ^ mask);
}

int mus_bytes_per_sample(int sampleType)
{
    switch (sampleType) {
    case kSampleInt16BE:
    case kSampleInt16LE:
    case kSampleUInt16BE:
    case kSampleUInt16LE:
        return 2;
    case kSampleInt24BE:
    case kSampleInt24LE:
        return 3;
    case kSampleFloat32BE:
    case kSampleFloat32LE:
    case kSampleInt32BE:
    case kSampleInt32LE:
    case kSampleNormInt32BE:
    case kSampleNormInt32LE:
    case kSampleUnscaledFloat32BE:
    case kSampleUnscaledFloat32LE:
        return 4;
    case kSampleFloat64BE:
    case kSampleFloat64LE:
    case kSampleUnscaledFloat64BE:
    case kSampleUnscaledFloat64LE:
        return 8;
    // The width is never zero, which matters because SoundFile.cpp divides by a frame size built
    // from it.
    default:
        return 1;
    }
}

const char* mus_sample_type_name(int sampleType)
{
    switch (sampleType) {
    case kSampleMuLaw:
        return "mulaw";
    case kSampleInt8:
        return "signed byte";
    case kSampleFloat32BE:
    case kSampleFloat32LE:
        return "float";
    case kSampleInt32BE:
    case kSampleInt32LE:
        return "int";
    case kSampleALaw:
        return "alaw";
    case kSampleUInt8:
        return "unsigned byte";
    case kSampleInt24BE:
    case kSampleInt24LE:
        return "24-bit int";
    case kSampleFloat64BE:
    case kSampleFloat64LE:
        return "double";
    case kSampleUInt16BE:
    case kSampleUInt16LE:
        return "unsigned short";
    case kSampleNormInt32BE:
    case kSampleNormInt32LE:
        return "normalized int";
    case kSampleUnscaledFloat32BE:
        return "float unscaled)";
    case kSampleUnscaledFloat32LE:
        return "float unscaled";
    case kSampleUnscaledFloat64BE:
    case kSampleUnscaledFloat64LE:
        return "double unscaled";
    case kSampleUnknown:
        return "unknown";
    default:
        // The 16-bit signed types have no case of their own and get their name here.
        return sampleType >= kSampleOggVorbis ? "unknown" : "short int";
    }
}

SampleDecoder sampleDecoderFor(int sampleType)
{
    switch (sampleType) {
    case kSampleInt16BE:
        return decodeInt16BE;
    case kSampleMuLaw:
        return decodeMuLaw;
    case kSampleInt8:
        return decodeInt8;
    case kSampleFloat32BE:
        return decodeFloat32BE;
    case kSampleInt32BE:
        return decodeInt32BE;
    case kSampleALaw:
        return decodeALaw;
    case kSampleUInt8:
        return decodeUInt8;
    case kSampleInt24BE:
        return decodeInt24BE;
    case kSampleFloat64BE:
        return decodeFloat64BE;
    case kSampleInt16LE:
        return decodeInt16LE;
    case kSampleInt32LE:
        return decodeInt32LE;
    case kSampleFloat32LE:
        return decodeFloat32LE;
    case kSampleFloat64LE:
        return decodeFloat64LE;
    case kSampleUInt16BE:
        return decodeUInt16BE;
    case kSampleUInt16LE:
        return decodeUInt16LE;
    case kSampleInt24LE:
        return decodeInt24LE;
    case kSampleNormInt32BE:
        return decodeNormInt32BE;
    case kSampleNormInt32LE:
        return decodeNormInt32LE;
    case kSampleUnscaledFloat32BE:
        return decodeUnscaledFloat32BE;
    case kSampleUnscaledFloat32LE:
        return decodeUnscaledFloat32LE;
    case kSampleUnscaledFloat64BE:
        return decodeUnscaledFloat64BE;
    case kSampleUnscaledFloat64LE:
        return decodeUnscaledFloat64LE;
    // The unknown type and the two stream types end up here; sound_file_read sends Vorbis and FLAC
    // to their own decoders before it needs this lookup.
    default:
        return nullptr;
    }
}

SampleEncoder sampleEncoderFor(int sampleType)
{
    switch (sampleType) {
    case kSampleMuLaw:
        return encodeMuLaw;
    case kSampleALaw:
        return encodeALaw;
    case kSampleUInt8:
        return encodeUInt8;
    case kSampleInt16LE:
        return encodeInt16LE;
    case kSampleInt32LE:
        return encodeInt32LE;
    case kSampleFloat32LE:
        return encodeFloat32LE;
    case kSampleFloat64LE:
        return encodeFloat64LE;
    case kSampleInt24LE:
        return encodeInt24LE;
    // Fewer types can be written than read: big-endian data and signed bytes, for instance, have a
    // decoder but give nullptr here.
    default:
        return nullptr;
    }
}
