#pragma once
// Sample encodings of sound files, their widths and their conversions to and from float.

#include <cstddef>
#include <cstdint>

enum SampleType : int32_t
{
    kSampleUnknown = 0,
    kSampleInt16BE = 1,
    kSampleMuLaw = 2,
    kSampleInt8 = 3,
    kSampleFloat32BE = 4,
    kSampleInt32BE = 5,
    kSampleALaw = 6,
    kSampleUInt8 = 7,
    kSampleInt24BE = 8,
    kSampleFloat64BE = 9,
    kSampleInt16LE = 10,
    kSampleInt32LE = 11,
    kSampleFloat32LE = 12,
    kSampleFloat64LE = 13,
    kSampleUInt16BE = 14,
    kSampleUInt16LE = 15,
    kSampleInt24LE = 16,
    kSampleNormInt32BE = 17,
    kSampleNormInt32LE = 18,
    kSampleUnscaledFloat32BE = 19,
    kSampleUnscaledFloat32LE = 20,
    kSampleUnscaledFloat64BE = 21,
    kSampleUnscaledFloat64LE = 22,
    kSampleOggVorbis = 23,
    kSampleFlac = 24,
};

// Bytes per sample; every unlisted type and the two stream types count as 1.
int mus_bytes_per_sample(int sampleType);

// The name used in writer messages ("short int", "float", ...).
const char* mus_sample_type_name(int sampleType);

// Converts frames samples found every stride bytes from src into dst.
using SampleDecoder = void (*)(const uint8_t* src, size_t stride, float* dst, size_t frames);
// The decoder of a PCM type, or nullptr when the type is not convertible.
SampleDecoder sampleDecoderFor(int sampleType);

// Writes frames floats from src as samples every stride bytes into dst.
using SampleEncoder = void (*)(const float* src, uint8_t* dst, size_t stride, size_t frames);
// The encoder of a type that wave files can carry, or nullptr.
SampleEncoder sampleEncoderFor(int sampleType);

// G.711 expansions of a code byte, as the 16-bit value divided by 32768.
float muLawToFloat(uint8_t code);
float aLawToFloat(uint8_t code);
// G.711 compression of a 16-bit value.
uint8_t linearToMuLaw(int16_t value);
uint8_t linearToALaw(int16_t value);
