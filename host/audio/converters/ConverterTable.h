#pragma once

#include <cstdint>

// The process-wide table of sample-format conversions and per-buffer operations. Callers always
// call through the table, so the processor check is paid once: the table starts with the
// portable routines and InstallSseConverters / InstallSse2Converters replace some slots with
// SIMD routines. Members are in slot order (slot 0 first); every count is a sample count, and a
// count of 0 or less does nothing. 24-bit samples are three little-endian bytes.
struct ConverterTable
{
    using SwapFn = void (*)(void* buffer, int count);

    // 0-3
    SwapFn SwapBytes16;
    SwapFn SwapBytes24;
    SwapFn SwapBytes32;
    SwapFn SwapBytes64;
    // 4-7
    void (*Int16ToFloat)(const int16_t* source, float* destination, int count);
    void (*Int16ToDbl)(const int16_t* source, double* destination, int count);
    void (*FloatToInt16)(const float* source, int16_t* destination, int count);
    void (*DoubleToInt16)(const double* source, int16_t* destination, int count);
    // 8-11
    void (*Int24ToFloat)(const uint8_t* source, float* destination, int count);
    void (*Int24ToDbl)(const uint8_t* source, double* destination, int count);
    void (*FloatToInt24)(const float* source, uint8_t* destination, int count);
    void (*DoubleToInt24)(const double* source, uint8_t* destination, int count);
    // 12-19; the N-bit forms hold an N-bit sample right-aligned in 32 bits
    void (*Int32ToFloat)(const int32_t* source, float* destination, int count);
    void (*Int32ToDbl)(const int32_t* source, double* destination, int count);
    void (*Int32BitsToFloat)(const int32_t* source, float* destination, int bits, int count);
    void (*Int32BitsToDbl)(const int32_t* source, double* destination, int bits, int count);
    void (*FloatToInt32)(const float* source, int32_t* destination, int count);
    void (*DoubleToInt32)(const double* source, int32_t* destination, int count);
    void (*FloatToInt32Bits)(const float* source, int32_t* destination, int bits, int count);
    void (*DoubleToInt32Bits)(const double* source, int32_t* destination, int bits, int count);
    // 20-21: both may run in place (same start address)
    void (*DoubleToFloat)(const double* source, float* destination, int count);
    void (*FloatToDbl)(const float* source, double* destination, int count);
    // 22-27
    void (*AddConstFloat)(float* buffer, int count, float constant);
    void (*AddConstDouble)(double* buffer, int count, double constant);
    void (*AddConstCopyFloat)(const float* source, float* destination, int count, float constant);
    void (*AddConstCopyDouble)(const double* source, double* destination, int count, double constant);
    void (*AddFloat)(const float* source, float* destination, int count);
    void (*AddDouble)(const double* source, double* destination, int count);
    // 28-33
    void (*ScaleFloat)(float* buffer, int count, float factor);
    void (*ScaleDouble)(double* buffer, int count, double factor);
    void (*ScaleCopyFloat)(const float* source, float* destination, int count, float factor);
    void (*ScaleCopyDouble)(const double* source, double* destination, int count, double factor);
    void (*MultiplyFloat)(const float* source, float* destination, int count);
    void (*MultiplyDouble)(const double* source, double* destination, int count);
    // 34-41
    void (*LinearRampFloat)(float* buffer, int count, float startGain, float step);
    void (*LinearRampDouble)(double* buffer, int count, double startGain, double step);
    void (*LinearRampCopyFloat)(const float* source, float* destination, int count, float startGain,
                                float step);
    void (*LinearRampCopyDouble)(const double* source, double* destination, int count, double startGain,
                                 double step);
    void (*ExpRampFloat)(float* buffer, int count, float startGain, float ratio);
    void (*ExpRampDouble)(double* buffer, int count, double startGain, double ratio);
    void (*ExpRampCopyFloat)(const float* source, float* destination, int count, float startGain,
                             float ratio);
    void (*ExpRampCopyDouble)(const double* source, double* destination, int count, double startGain,
                              double ratio);
    // 42-47
    void (*MultiplyAddFloat)(const float* source, float* destination, int count, float factor);
    void (*MultiplyAddDouble)(const double* source, double* destination, int count, double factor);
    void (*GainRampFloat)(float* buffer, int count, float firstGain, float lastGain);
    void (*GainRampDouble)(double* buffer, int count, double firstGain, double lastGain);
    void (*GainRampCopyFloat)(const float* source, float* destination, int count, float firstGain,
                              float lastGain);
    void (*GainRampCopyDouble)(const double* source, double* destination, int count, double firstGain,
                               double lastGain);
    // 48-51: the gain state is read and written through the pointer
    void (*FadeFloat)(float* buffer, int count, double* gain, double factor);
    void (*FadeDouble)(double* buffer, int count, double* gain, double factor);
    void (*FadeCopyFloat)(const float* source, float* destination, int count, double* gain, double factor);
    void (*FadeCopyDouble)(const double* source, double* destination, int count, double* gain, double factor);
    // 52-55
    void (*SoftClipFloat)(float* buffer, int count);
    void (*SoftClipDouble)(double* buffer, int count);
    void (*SoftClipCopyFloat)(const float* source, float* destination, int count);
    void (*SoftClipCopyDouble)(const double* source, double* destination, int count);
    // 56-61
    float (*PeakFloat)(const float* buffer, int count);
    double (*PeakDouble)(const double* buffer, int count);
    float (*RmsFloat)(const float* buffer, int count);
    double (*RmsDouble)(const double* buffer, int count);
    bool (*SanitizeFloat)(float* buffer, int count);
    bool (*SanitizeDouble)(double* buffer, int count);
};

constexpr int kConverterSlotCount = 62;
static_assert(sizeof(ConverterTable) == kConverterSlotCount * sizeof(void*));

// The table every caller uses.
extern ConverterTable g_converters;

// The portable routines, and the tables with the SSE or SSE and SSE2 routines in their slots
// (for comparing and measuring them; callers use g_converters).
const ConverterTable& ScalarConverters();
ConverterTable WithSseConverters(const ConverterTable& base);
ConverterTable WithSse2Converters(const ConverterTable& base);

// Processor feature word (identification leaf 1, EDX), read once.
uint32_t ProcessorFeatures();
bool SseInstalled();
bool Sse2Installed();

// Put the SIMD routines into g_converters when the processor offers them (EDX bit 25 / 26).
bool InstallSseConverters();
bool InstallSse2Converters();
