// The portable routines of the converter table.
#include "host/audio/converters/ConverterTable.h"
#include "host/audio/converters/SampleRules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace samplerules;

namespace {

// Reverses the bytes inside each sample, so 01 02 03 becomes 03 02 01. Running it twice restores
// the buffer, which lets it serve both directions of an endian change.
template <int Bytes>
void swapBytes(void* buffer, int count)
{
    auto* p = static_cast<uint8_t*>(buffer);
    for (int i = 0; i < count; ++i, p += Bytes)
        std::reverse(p, p + Bytes);
}

template <class T>
void int16ToReal(const int16_t* source, T* destination, int count)
{
    // The double form computes its own constant, as widening the float one would carry over its
    // rounding error. 32767 gives about 1, and -32768 lands slightly below -1.
    const T scale = std::is_same_v<T, float> ? T(kInt16ToFloat) : T(1.0 / 32767.0);
    for (int i = 0; i < count; ++i)
        destination[i] = T(source[i]) * scale;
}

template <class T>
void realToInt16(const T* source, int16_t* destination, int count)
{
    for (int i = 0; i < count; ++i)
        destination[i] = static_cast<int16_t>(symmetricClip(source[i], T(32767)));
}

// readInt24 places the sample in the top three bytes of an int32, which sets the sign and explains
// the 2^-31 factor: bytes 00 00 40 become 0x40000000, hence 0.5. The result is exact, since 24
// bits fit a float's precision.
void int24ToFloat(const uint8_t* source, float* destination, int count)
{
    for (int i = 0; i < count; ++i)
        destination[i] = static_cast<float>(readInt24(source + 3 * i)) * kTwoToMinus31;
}

// Divides by 2^31 - 1 where the float form divides by 2^31, so the two differ slightly: bytes 00
// 00 40 give just over 0.5 here.
void int24ToDouble(const uint8_t* source, double* destination, int count)
{
    for (int i = 0; i < count; ++i)
        destination[i] = static_cast<double>(readInt24(source + 3 * i)) * kInt32ToDouble;
}

// 1.0 is stored as FF FF 7F and -1.0 as 01 00 80, low byte first.
template <class T>
void realToInt24(const T* source, uint8_t* destination, int count)
{
    for (int i = 0; i < count; ++i)
        writeInt24(destination + 3 * i, symmetricClip(source[i], T(8388607)));
}

// The product is formed in double and rounded once to T, so the float form does not lose low bits
// of the source before scaling.
template <class T>
void int32ToReal(const int32_t* source, T* destination, int count)
{
    for (int i = 0; i < count; ++i)
        destination[i] = static_cast<T>(static_cast<double>(source[i]) * kInt32ToDouble);
}

void int32BitsToFloat(const int32_t* source, float* destination, int bits, int count)
{
    bits = bitsInRange(bits);
    for (int i = 0; i < count; ++i)
        destination[i] = static_cast<float>(alignBits(source[i], bits)) * kTwoToMinus31;
}

void int32BitsToDouble(const int32_t* source, double* destination, int bits, int count)
{
    bits = bitsInRange(bits);
    for (int i = 0; i < count; ++i)
        destination[i] = static_cast<double>(alignBits(source[i], bits)) * kInt32ToDouble;
}

template <class T>
void realToInt32Bits(const T* source, int32_t* destination, int bits, int count)
{
    bits = bitsInRange(bits);
    // 24 bits give 8388607. With 1 bit the scale is 0, so every sample becomes 0.
    const double scale = std::ldexp(1.0, bits - 1) - 1.0;
    for (int i = 0; i < count; ++i)
        destination[i] = symmetricClip32(static_cast<double>(source[i]), scale);
}

// The shared routine works in double because 2147483647 has no exact float; it would round up to
// 2^31, and a full-scale sample would no longer fit an int32.
template <class T>
void realToInt32(const T* source, int32_t* destination, int count)
{
    realToInt32Bits(source, destination, 32, count);
}

void doubleToFloat(const double* source, float* destination, int count)
{
    // Forward: float i never overlaps a double that is still to be read.
    for (int i = 0; i < count; ++i)
        destination[i] = static_cast<float>(source[i]);
}

// In place, double i covers the slots of floats 2i and 2i + 1. Counting down, no float still to be
// read lies there.
void floatToDouble(const float* source, double* destination, int count)
{
    // Backward, so that the destination may start where the source does.
    for (int i = count - 1; i >= 0; --i)
        destination[i] = static_cast<double>(source[i]);
}

template <class T>
void addConst(T* buffer, int count, T constant)
{
    // Skipping the loop leaves the buffer bit for bit as it was; adding 0 would turn -0.0 into
    // 0.0.
    if (constant == T(0))
        return;
    for (int i = 0; i < count; ++i)
        buffer[i] += constant;
}

template <class T>
void addConstCopy(const T* source, T* destination, int count, T constant)
{
    if (constant == T(0))
        return copySamples(source, destination, count);
    for (int i = 0; i < count; ++i)
        destination[i] = source[i] + constant;
}

template <class T>
void addSamples(const T* source, T* destination, int count)
{
    for (int i = 0; i < count; ++i)
        destination[i] += source[i];
}

template <class T>
void scale(T* buffer, int count, T factor)
{
    if (factor == T(1))
        return;
    // Clearing differs from multiplying by 0, which would keep NaN, turn infinities into NaN and
    // give -0.0 for negative samples.
    if (factor == T(0))
        return clearSamples(buffer, count);
    for (int i = 0; i < count; ++i)
        buffer[i] *= factor;
}

template <class T>
void scaleCopy(const T* source, T* destination, int count, T factor)
{
    if (factor == T(1))
        return copySamples(source, destination, count);
    if (factor == T(0))
        return clearSamples(destination, count);
    for (int i = 0; i < count; ++i)
        destination[i] = source[i] * factor;
}

template <class T>
void multiply(const T* source, T* destination, int count)
{
    for (int i = 0; i < count; ++i)
        destination[i] *= source[i];
}

// Sample i gets startGain + i * step, built up by repeated addition: a start of 0 and a step of
// 0.25 give gains 0, 0.25, 0.5, 0.75. The shortcut needs both values to be 0, since a ramp from 0
// with a step is a fade-in.
template <class T>
void linearRampCopy(const T* source, T* destination, int count, T startGain, T step)
{
    if (startGain == T(0) && step == T(0))
        return clearSamples(destination, count);
    T gain = startGain;
    for (int i = 0; i < count; ++i) {
        destination[i] = source[i] * gain;
        gain += step;
    }
}

template <class T>
void linearRamp(T* buffer, int count, T startGain, T step)
{
    linearRampCopy<T>(buffer, buffer, count, startGain, step);
}

// The gain is multiplied after each sample: start 1 and ratio 0.5 give 1, 0.5, 0.25. A start of 0
// cannot grow by multiplication, so it alone decides the shortcut.
template <class T>
void expRampCopy(const T* source, T* destination, int count, T startGain, T ratio)
{
    if (startGain == T(0))
        return clearSamples(destination, count);
    T gain = startGain;
    for (int i = 0; i < count; ++i) {
        destination[i] = source[i] * gain;
        gain *= ratio;
    }
}

template <class T>
void expRamp(T* buffer, int count, T startGain, T ratio)
{
    expRampCopy<T>(buffer, buffer, count, startGain, ratio);
}

template <class T>
void multiplyAdd(const T* source, T* destination, int count, T factor)
{
    // A zero factor adds nothing and must leave the destination alone, unlike in scaleCopy, where
    // it clears. NaN in the source does not get through either.
    if (factor == T(0))
        return;
    if (factor == T(1))
        return addSamples(source, destination, count);
    for (int i = 0; i < count; ++i)
        destination[i] += factor * source[i];
}

// Divides by count - 1 so that the last sample gets lastGain, up to rounding: 5 samples from 0 to
// 1 step by 0.25. A single sample gets firstGain, and the test also avoids dividing by zero.
template <class T>
T gainStep(int count, T firstGain, T lastGain)
{
    return count > 1 ? (lastGain - firstGain) / static_cast<T>(count - 1) : T(0);
}

// Equal gains go through the table's scale slots.
void gainRampFloat(float* buffer, int count, float firstGain, float lastGain)
{
    // The slot is read at call time, so an installed SIMD routine runs here even when this
    // function is reached through ScalarConverters().
    if (firstGain == lastGain)
        return g_converters.ScaleFloat(buffer, count, firstGain);
    linearRamp(buffer, count, firstGain, gainStep(count, firstGain, lastGain));
}

void gainRampDouble(double* buffer, int count, double firstGain, double lastGain)
{
    if (firstGain == lastGain)
        return g_converters.ScaleDouble(buffer, count, firstGain);
    linearRamp(buffer, count, firstGain, gainStep(count, firstGain, lastGain));
}

void gainRampCopyFloat(const float* source, float* destination, int count, float firstGain, float lastGain)
{
    if (firstGain == lastGain)
        return g_converters.ScaleCopyFloat(source, destination, count, firstGain);
    linearRampCopy(source, destination, count, firstGain, gainStep(count, firstGain, lastGain));
}

void gainRampCopyDouble(const double* source, double* destination, int count, double firstGain,
                        double lastGain)
{
    if (firstGain == lastGain)
        return g_converters.ScaleCopyDouble(source, destination, count, firstGain);
    linearRampCopy(source, destination, count, firstGain, gainStep(count, firstGain, lastGain));
}

// The gain lives with the caller, in double, so consecutive blocks continue one fade. Gain 1 and
// factor 0.5 over 3 samples apply 1, 0.5, 0.25 and store 0.125 for the next call.
template <class T>
void fadeCopy(const T* source, T* destination, int count, double* gain, double factor)
{
    // A factor of 1 holds the gain: the samples are still scaled by it and copied.
    if (count <= 0 || gain == nullptr)
        return;
    // Silences the block from its first sample, where the loop would still apply the old gain to
    // that one. The stored 0 keeps later blocks silent for any finite factor.
    if (factor == 0.0) {
        clearSamples(destination, count);
        *gain = 0.0;
        return;
    }
    double g = *gain;
    for (int i = 0; i < count; ++i) {
        destination[i] = static_cast<T>(source[i] * g);
        g *= factor;
    }
    *gain = g;
}

template <class T>
void fade(T* buffer, int count, double* gain, double factor)
{
    fadeCopy<T>(buffer, buffer, count, gain, factor);
}

// An input of 1 gives 28 / 36, about 0.778; 5 is clamped to 3 and gives 3 * 36 / 108 = 1.
template <class T>
void softClipCopy(const T* source, T* destination, int count)
{
    for (int i = 0; i < count; ++i)
        destination[i] = softClip(source[i]);
}

template <class T>
void softClipInPlace(T* buffer, int count)
{
    softClipCopy<T>(buffer, buffer, count);
}

template <class T>
T peak(const T* buffer, int count)
{
    T largest = 0;
    // The order of the arguments matters: a NaN sample fails the comparison and the second one,
    // the peak so far, is kept. Swapped, a NaN would wipe out that peak.
    for (int i = 0; i < count; ++i)
        largest = maxLikeSse(std::fabs(buffer[i]), largest);
    return largest;
}

template <class T>
T rms(const T* buffer, int count)
{
    if (count <= 0)
        return 0;
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += static_cast<double>(buffer[i]) * static_cast<double>(buffer[i]);
    // The test also turns a NaN sum into 0. Samples 3 and 4 give sqrt(25 / 2), about 3.54.
    return sum > 0 ? static_cast<T>(std::sqrt(sum / count)) : T(0);
}

template <class T>
bool sanitize(T* buffer, int count)
{
    constexpr T kInfinityStandIn = T(3.4028234663852886e35);
    bool clean = true;
    for (int i = 0; i < count; ++i) {
        const T x = buffer[i];
        if (std::isnan(x)) {
            buffer[i] = 0;
            clean = false;
        } else if (std::isinf(x)) {
            buffer[i] = x > 0 ? kInfinityStandIn : -kInfinityStandIn;
            clean = false;
        } else if (x != 0 && std::fabs(x) < std::numeric_limits<T>::min()) {
            buffer[i] = 0;
        }
    }
    return clean;
}

}  // namespace

namespace {

// Initialised by position, so the order must follow the struct's members. Several neighbours share
// a signature, such as the linear and exponential ramps, and the compiler would accept them
// swapped.
constexpr ConverterTable kScalarTable = {
    &swapBytes<2>,
    &swapBytes<3>,
    &swapBytes<4>,
    &swapBytes<8>,
    &int16ToReal<float>,
    &int16ToReal<double>,
    &realToInt16<float>,
    &realToInt16<double>,
    &int24ToFloat,
    &int24ToDouble,
    &realToInt24<float>,
    &realToInt24<double>,
    &int32ToReal<float>,
    &int32ToReal<double>,
    &int32BitsToFloat,
    &int32BitsToDouble,
    &realToInt32<float>,
    &realToInt32<double>,
    &realToInt32Bits<float>,
    &realToInt32Bits<double>,
    &doubleToFloat,
    &floatToDouble,
    &addConst<float>,
    &addConst<double>,
    &addConstCopy<float>,
    &addConstCopy<double>,
    &addSamples<float>,
    &addSamples<double>,
    &scale<float>,
    &scale<double>,
    &scaleCopy<float>,
    &scaleCopy<double>,
    &multiply<float>,
    &multiply<double>,
    &linearRamp<float>,
    &linearRamp<double>,
    &linearRampCopy<float>,
    &linearRampCopy<double>,
    &expRamp<float>,
    &expRamp<double>,
    &expRampCopy<float>,
    &expRampCopy<double>,
    &multiplyAdd<float>,
    &multiplyAdd<double>,
    &gainRampFloat,
    &gainRampDouble,
    &gainRampCopyFloat,
    &gainRampCopyDouble,
    &fade<float>,
    &fade<double>,
    &fadeCopy<float>,
    &fadeCopy<double>,
    &softClipInPlace<float>,
    &softClipInPlace<double>,
    &softClipCopy<float>,
    &softClipCopy<double>,
    &peak<float>,
    &peak<double>,
    &rms<float>,
    &rms<double>,
    &sanitize<float>,
    &sanitize<double>,
};

}  // namespace

// Copied from a constant, so the table is filled before any dynamic initialiser runs and static
// constructors can call through it.
ConverterTable g_converters = kScalarTable;

// Refers to the constant table, which stays portable whatever is later installed into
// g_converters.
const ConverterTable& ScalarConverters()
{
    return kScalarTable;
}
