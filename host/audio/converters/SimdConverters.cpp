// The SSE and SSE2 routines of the converter table. They load and store unaligned and finish
// with a scalar tail that follows their own per-sample rule, so they never touch memory past
// the count.
#include "host/audio/converters/ConverterTable.h"
#include "host/audio/converters/SampleRules.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <tmmintrin.h>

using namespace samplerules;

namespace {

// One 16-byte vector of floats or doubles.
template <class T>
struct Vec;

template <>
struct Vec<float>
{
    using V = __m128;
    static constexpr int kLanes = 4;
    static V load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, V v) { _mm_storeu_ps(p, v); }
    static V set1(float x) { return _mm_set1_ps(x); }
    static V zero() { return _mm_setzero_ps(); }
    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V div(V a, V b) { return _mm_div_ps(a, b); }
    static V min(V a, V b) { return _mm_min_ps(a, b); }
    static V max(V a, V b) { return _mm_max_ps(a, b); }
    // Clears the sign bit and leaves the other 31 bits alone, so -0.5 becomes 0.5 and a NaN stays
    // a NaN.
    static V abs(V a) { return _mm_and_ps(a, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }
    static float horizontalMax(V v)
    {
        // The aligned store faults on an address that is not a multiple of 16, so the array needs
        // its alignas.
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, v);
        return maxLikeSse(maxLikeSse(lanes[0], lanes[1]), maxLikeSse(lanes[2], lanes[3]));
    }
    static float horizontalSum(V v)
    {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, v);
        // Float addition is not associative, so a different grouping of the lanes could change the
        // last bits of what rms returns.
        return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }
};

template <>
struct Vec<double>
{
    using V = __m128d;
    static constexpr int kLanes = 2;
    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V set1(double x) { return _mm_set1_pd(x); }
    static V zero() { return _mm_setzero_pd(); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V div(V a, V b) { return _mm_div_pd(a, b); }
    static V min(V a, V b) { return _mm_min_pd(a, b); }
    static V max(V a, V b) { return _mm_max_pd(a, b); }
    static V abs(V a) { return _mm_and_pd(a, _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFLL))); }
    static double horizontalMax(V v)
    {
        alignas(16) double lanes[2];
        _mm_store_pd(lanes, v);
        return maxLikeSse(lanes[0], lanes[1]);
    }
    static double horizontalSum(V v)
    {
        alignas(16) double lanes[2];
        _mm_store_pd(lanes, v);
        return lanes[0] + lanes[1];
    }
};

// Runs `vector` on whole vectors and `scalar` on the rest; both take the sample index.
template <class T, class VectorStep, class ScalarStep>
void forEachSample(int count, VectorStep vector, ScalarStep scalar)
{
    // T sets only the stride, four for float and two for double, so a conversion that handles four
    // doubles a step passes float here. With count 10 and four lanes, vector gets 0 and 4, then
    // scalar gets 8 and 9. A zero or negative count runs neither.
    constexpr int lanes = Vec<T>::kLanes;
    int i = 0;
    for (; i + lanes <= count; i += lanes)
        vector(i);
    for (; i < count; ++i)
        scalar(i);
}

// ---- arithmetic ----

template <class T>
void addConstCopy(const T* source, T* destination, int count, T constant)
{
    using W = Vec<T>;
    // A zero constant, of either sign, takes the plain copy. addConst filters zero out beforehand,
    // so this copy is not reached with source and destination being the same buffer.
    if (constant == T(0))
        return copySamples(source, destination, count);
    const auto c = W::set1(constant);
    forEachSample<T>(
        count, [&](int i) { W::store(destination + i, W::add(W::load(source + i), c)); },
        [&](int i) { destination[i] = source[i] + constant; });
}

// Works in place by passing the buffer as both source and destination. That holds because each
// step loads its samples before it stores to the same positions.
template <class T>
void addConst(T* buffer, int count, T constant)
{
    if (constant != T(0))
        addConstCopy<T>(buffer, buffer, count, constant);
}

template <class T>
void addSamples(const T* source, T* destination, int count)
{
    using W = Vec<T>;
    forEachSample<T>(
        count,
        [&](int i) { W::store(destination + i, W::add(W::load(destination + i), W::load(source + i))); },
        [&](int i) { destination[i] += source[i]; });
}

template <class T>
void scaleCopy(const T* source, T* destination, int count, T factor)
{
    using W = Vec<T>;
    if (factor == T(1))
        return copySamples(source, destination, count);
    // Clearing is not just a shortcut: multiplying an infinity or a NaN by zero would give NaN and
    // leave it in the output.
    if (factor == T(0))
        return clearSamples(destination, count);
    const auto f = W::set1(factor);
    forEachSample<T>(
        count, [&](int i) { W::store(destination + i, W::mul(W::load(source + i), f)); },
        [&](int i) { destination[i] = source[i] * factor; });
}

template <class T>
void scale(T* buffer, int count, T factor)
{
    // Only a factor of one leaves the buffer untouched. Zero goes on to scaleCopy, which clears
    // the buffer.
    if (factor != T(1))
        scaleCopy<T>(buffer, buffer, count, factor);
}

template <class T>
void multiply(const T* source, T* destination, int count)
{
    using W = Vec<T>;
    forEachSample<T>(
        count,
        [&](int i) { W::store(destination + i, W::mul(W::load(destination + i), W::load(source + i))); },
        [&](int i) { destination[i] *= source[i]; });
}

template <class T>
void multiplyAdd(const T* source, T* destination, int count, T factor)
{
    using W = Vec<T>;
    // With a zero factor the destination stays as it is, even where the source holds a NaN or an
    // infinity that the multiplication would have spread into it.
    if (factor == T(0))
        return;
    if (factor == T(1))
        return addSamples(source, destination, count);
    const auto f = W::set1(factor);
    forEachSample<T>(
        count,
        [&](int i) {
            W::store(destination + i, W::add(W::load(destination + i), W::mul(f, W::load(source + i))));
        },
        [&](int i) { destination[i] += factor * source[i]; });
}

// Computes x * (x² + 27) / (9 * x² + 27) after limiting x to -3..3. At 3 this is 3 * 36 / 108 = 1,
// so the curve meets full scale exactly at the limit; at 1 it is 28 / 36, about 0.78. The divisor
// is at least 27, so it can't reach zero.
template <class T>
void softClipCopy(const T* source, T* destination, int count)
{
    using W = Vec<T>;
    const auto three = W::set1(T(3)), minusThree = W::set1(T(-3)), nine = W::set1(T(9)),
               twentySeven = W::set1(T(27));
    forEachSample<T>(
        count,
        [&](int i) {
            // The sample has to be the second operand of both calls, because SSE min and max
            // return the second operand when either is NaN. A NaN thus passes through to the
            // output; with the operands swapped it would become a limit value and look like a loud
            // sample.
            const auto x = W::min(three, W::max(minusThree, W::load(source + i)));
            const auto x2 = W::mul(x, x);
            W::store(destination + i,
                     W::div(W::mul(x, W::add(x2, twentySeven)), W::add(W::mul(nine, x2), twentySeven)));
        },
        [&](int i) { destination[i] = softClip(source[i]); });
}

template <class T>
void softClipInPlace(T* buffer, int count)
{
    softClipCopy<T>(buffer, buffer, count);
}

// Returns the largest absolute sample. The whole vectors and the tail keep separate maxima, both
// starting at zero, which are joined at the end.
template <class T>
T peak(const T* buffer, int count)
{
    using W = Vec<T>;
    auto largest = W::zero();
    T tail = 0;
    forEachSample<T>(
        count, [&](int i) { largest = W::max(W::abs(W::load(buffer + i)), largest); },
        [&](int i) { tail = maxLikeSse(std::fabs(buffer[i]), tail); });
    return maxLikeSse(W::horizontalMax(largest), tail);
}

// Sums squares per lane, adds the lanes and the tail together, then takes the root of the mean.
// For 3, 4, 0, 0 the total is 25, the mean 6.25 and the result 2.5.
template <class T>
T rms(const T* buffer, int count)
{
    using W = Vec<T>;
    // An empty buffer gives silence; going on would divide by a zero count.
    if (count <= 0)
        return 0;
    auto sum = W::zero();
    T tail = 0;
    forEachSample<T>(
        count,
        [&](int i) {
            const auto x = W::load(buffer + i);
            sum = W::add(sum, W::mul(x, x));
        },
        [&](int i) { tail += buffer[i] * buffer[i]; });
    const T total = W::horizontalSum(sum) + tail;
    // The comparison is also false for a NaN total, so a single NaN sample makes the whole result
    // 0, whereas peak skips just that sample.
    return total > 0 ? std::sqrt(total / static_cast<T>(count)) : T(0);
}

// ---- conversions ----

// Four floats scaled, NaN lanes zeroed, clamped and rounded to int32 by the processor.
inline __m128i clampRoundFloats(__m128 x, __m128 scale, __m128 low, __m128 high)
{
    __m128 v = _mm_mul_ps(x, scale);
    // The ordered comparison yields all ones for a number and all zeros for a NaN, so the mask
    // turns NaN into 0. Without it the max below would return low for a NaN, a full-scale negative
    // sample.
    v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
    // Clamping must come before the conversion, which returns -2147483648 for anything outside
    // int32, even large positive values. It follows that high itself has to fit in an int32.
    // Rounding uses the processor's current mode, by default to nearest with ties to even: 2.5
    // gives 2 and 3.5 gives 4.
    return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(v, low), high));
}

// Two doubles likewise; the two int32 results sit in the low half.
inline __m128i clampRoundDoubles(__m128d x, __m128d scale, __m128d low, __m128d high)
{
    __m128d v = _mm_mul_pd(x, scale);
    v = _mm_and_pd(v, _mm_cmpord_pd(v, v));
    return _mm_cvtpd_epi32(_mm_min_pd(_mm_max_pd(v, low), high));
}

// Four doubles as four floats.
inline __m128 loadDoublesAsFloats(const double* p)
{
    // Each conversion leaves two floats in the low half of its result; the second pair is then
    // moved into the upper half, which keeps the samples in order.
    return _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(p)), _mm_cvtpd_ps(_mm_loadu_pd(p + 2)));
}

void floatToInt16(const float* source, int16_t* destination, int count)
{
    const __m128 scale = _mm_set1_ps(32767.0f), low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f);
    forEachSample<float>(
        count,
        [&](int i) {
            const __m128i v = clampRoundFloats(_mm_loadu_ps(source + i), scale, low, high);
            // Packing v with itself places the four samples in the low eight bytes, and only those
            // are stored. The pack saturates, but the values are already within int16.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + i), _mm_packs_epi32(v, v));
        },
        [&](int i) {
            destination[i] = static_cast<int16_t>(clampRound(source[i], 32767.0f, -32768.0f, 32767.0f));
        });
}

void doubleToInt16(const double* source, int16_t* destination, int count)
{
    const __m128 scale = _mm_set1_ps(32767.0f), low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f);
    forEachSample<float>(
        count,
        [&](int i) {
            const __m128i v = clampRoundFloats(loadDoublesAsFloats(source + i), scale, low, high);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + i), _mm_packs_epi32(v, v));
        },
        [&](int i) {
            // The tail narrows to float before scaling, just as the vector step does. Scaling in
            // double could round some samples differently depending on their position in the
            // buffer.
            destination[i] = static_cast<int16_t>(
                clampRound(static_cast<float>(source[i]), 32767.0f, -32768.0f, 32767.0f));
        });
}

// 24-bit samples move with byte shuffles (SSSE3, part of the x86-64-v2 baseline the build
// targets), twelve bytes at a time, without touching bytes past the four samples.

// Stores the upper three bytes of four int32 lanes as four packed 24-bit samples.
inline void storeInt24Upper(uint8_t* destination, __m128i v)
{
    // Picks bytes 1 to 3 of each lane and drops the lowest one, so 0x12345678 is stored as 56 34
    // 12. The -1 entries produce zero bytes, which are not stored.
    const __m128i upperBytes = _mm_setr_epi8(1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, -1, -1, -1, -1);
    const __m128i packed = _mm_shuffle_epi8(v, upperBytes);
    // Eight bytes and then four make up the twelve; one 16-byte store would overwrite the four
    // bytes after the samples.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(destination), packed);
    const int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
    std::memcpy(destination + 8, &last, 4);
}

// Loads four packed 24-bit samples into the upper three bytes of four int32 lanes.
inline __m128i loadInt24Upper(const uint8_t* source)
{
    int32_t tail;
    std::memcpy(&tail, source + 8, 4);
    const __m128i bytes = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source)),
                                             _mm_cvtsi32_si128(tail));
    // Puts a zero in the lowest byte of each lane, so 56 34 12 becomes 0x12345600. The sample's
    // sign bit lands in bit 31, which makes the lane a correctly signed int32 without a separate
    // sign extension.
    const __m128i toUpper = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    return _mm_shuffle_epi8(bytes, toUpper);
}

void floatToInt24(const float* source, uint8_t* destination, int count)
{
    // A float can't hold 2147483647; it would round up to 2147483648, which overflows the
    // conversion to the most negative value. The upper limit is therefore the next float down,
    // 2147483520 or 0x7FFFFF80, and 1.0 is stored as 0x7FFFFF.
    const __m128 scale = _mm_set1_ps(2147483648.0f), low = _mm_set1_ps(-2147483648.0f),
                 high = _mm_set1_ps(kLargestFloatBelow2To31);
    forEachSample<float>(
        count,
        [&](int i) {
            storeInt24Upper(destination + 3 * i,
                            clampRoundFloats(_mm_loadu_ps(source + i), scale, low, high));
        },
        [&](int i) {
            // Rounding happens at 32 bits and the shift then drops the low byte, so the 24-bit
            // value is rounded down, not to nearest. The vector step hands over unshifted values
            // because storeInt24Upper drops that byte itself.
            writeInt24(destination + 3 * i,
                       clampRound(source[i], 2147483648.0f, -2147483648.0f, kLargestFloatBelow2To31) >> 8);
        });
}

void doubleToInt24(const double* source, uint8_t* destination, int count)
{
    // A double holds 2147483647 exactly, so here the scale and the upper limit can be the int32
    // maximum itself, unlike in floatToInt24.
    const __m128d scale = _mm_set1_pd(2147483647.0), low = _mm_set1_pd(-2147483648.0),
                  high = _mm_set1_pd(2147483647.0);
    // Steps by four although a vector holds two doubles, because storeInt24Upper writes four
    // samples at once. Each half is converted separately and the two low halves are then joined.
    forEachSample<float>(
        count,
        [&](int i) {
            const __m128i a = clampRoundDoubles(_mm_loadu_pd(source + i), scale, low, high);
            const __m128i b = clampRoundDoubles(_mm_loadu_pd(source + i + 2), scale, low, high);
            storeInt24Upper(destination + 3 * i, _mm_unpacklo_epi64(a, b));
        },
        [&](int i) {
            writeInt24(destination + 3 * i,
                       clampRound(source[i], 2147483647.0, -2147483648.0, 2147483647.0) >> 8);
        });
}

void int24ToFloat(const uint8_t* source, float* destination, int count)
{
    const __m128 scale = _mm_set1_ps(kTwoToMinus31);
    forEachSample<float>(
        count,
        [&](int i) {
            _mm_storeu_ps(destination + i,
                          _mm_mul_ps(_mm_cvtepi32_ps(loadInt24Upper(source + 3 * i)), scale));
        },
        [&](int i) { destination[i] = static_cast<float>(readInt24(source + 3 * i)) * kTwoToMinus31; });
}

void int24ToDouble(const uint8_t* source, double* destination, int count)
{
    const __m128d scale = _mm_set1_pd(kInt32ToDouble);
    forEachSample<float>(
        count,
        [&](int i) {
            const __m128i v = loadInt24Upper(source + 3 * i);
            _mm_storeu_pd(destination + i, _mm_mul_pd(_mm_cvtepi32_pd(v), scale));
            // The conversion to double reads only the two low lanes, so the upper pair is shifted
            // down by eight bytes first.
            _mm_storeu_pd(destination + i + 2, _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(v, 8)), scale));
        },
        [&](int i) { destination[i] = static_cast<double>(readInt24(source + 3 * i)) * kInt32ToDouble; });
}

void int32ToFloat(const int32_t* source, float* destination, int count)
{
    const __m128 scale = _mm_set1_ps(kTwoToMinus31);
    forEachSample<float>(
        count,
        [&](int i) {
            // Large values lose precision here: a float has 24 significant bits, so the conversion
            // rounds an int32 that needs more.
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
            _mm_storeu_ps(destination + i, _mm_mul_ps(_mm_cvtepi32_ps(v), scale));
        },
        [&](int i) { destination[i] = static_cast<float>(source[i]) * kTwoToMinus31; });
}

void int32BitsToFloat(const int32_t* source, float* destination, int bits, int count)
{
    bits = bitsInRange(bits);
    const __m128 scale = _mm_set1_ps(kTwoToMinus31);
    // Moves the sample's top bit up to bit 31, so that one scale serves every width. With 16 bits
    // the shift is 16, and 0x4000 becomes 0x40000000. Any bits above the given width are shifted
    // out.
    const __m128i shift = _mm_cvtsi32_si128(32 - bits);
    forEachSample<float>(
        count,
        [&](int i) {
            const __m128i v =
                _mm_sll_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i)), shift);
            _mm_storeu_ps(destination + i, _mm_mul_ps(_mm_cvtepi32_ps(v), scale));
        },
        [&](int i) { destination[i] = static_cast<float>(alignBits(source[i], bits)) * kTwoToMinus31; });
}

// Shared by the full-range and the reduced-width conversions, which differ only in their limits.
// The vector step and the tail read the same three values, so a sample's result does not depend on
// its position.
void floatToInt32BitsWith(const float* source, int32_t* destination, int count, const BitsLimitsFloat& limits)
{
    const __m128 scale = _mm_set1_ps(limits.scale), low = _mm_set1_ps(limits.low),
                 high = _mm_set1_ps(limits.high);
    forEachSample<float>(
        count,
        [&](int i) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i),
                             clampRoundFloats(_mm_loadu_ps(source + i), scale, low, high));
        },
        [&](int i) { destination[i] = clampRound(source[i], limits.scale, limits.low, limits.high); });
}

void doubleToInt32BitsWith(const double* source, int32_t* destination, int count,
                           const BitsLimitsDouble& limits)
{
    const __m128d scale = _mm_set1_pd(limits.scale), low = _mm_set1_pd(limits.low),
                  high = _mm_set1_pd(limits.high);
    // Here the stride really is two: one conversion yields two int32 values in the low half, and
    // the store writes just those eight bytes.
    forEachSample<double>(
        count,
        [&](int i) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + i),
                             clampRoundDoubles(_mm_loadu_pd(source + i), scale, low, high));
        },
        [&](int i) { destination[i] = clampRound(source[i], limits.scale, limits.low, limits.high); });
}

void floatToInt32(const float* source, int32_t* destination, int count)
{
    floatToInt32BitsWith(source, destination, count,
                         {2147483648.0f, -2147483648.0f, kLargestFloatBelow2To31});
}

void doubleToInt32(const double* source, int32_t* destination, int count)
{
    // With this scale 1.0 gives 2147483647 and -1.0 gives -2147483647; only input below -1.0 can
    // reach -2147483648.
    doubleToInt32BitsWith(source, destination, count, {2147483647.0, -2147483648.0, 2147483647.0});
}

void floatToInt32Bits(const float* source, int32_t* destination, int bits, int count)
{
    floatToInt32BitsWith(source, destination, count, bitsLimitsFloat(bitsInRange(bits)));
}

void doubleToInt32Bits(const double* source, int32_t* destination, int bits, int count)
{
    doubleToInt32BitsWith(source, destination, count, bitsLimitsDouble(bitsInRange(bits)));
}

uint32_t readProcessorFeatures()
{
    uint32_t eax = 1, ebx = 0, ecx = 0, edx = 0;
    // The instruction overwrites all four registers, so each is declared as an output even though
    // only edx, which holds the SSE and SSE2 bits, is used.
    __asm__ volatile("cpuid" : "+a"(eax), "=b"(ebx), "+c"(ecx), "=d"(edx));
    return edx;
}

// Each flag is set by its install function and is not cleared again.
std::atomic<bool> sseInstalled{false};
std::atomic<bool> sse2Installed{false};

constexpr uint32_t kSseBit = 1u << 25;
constexpr uint32_t kSse2Bit = 1u << 26;

}  // namespace

// Replaces only the float arithmetic entries and keeps the rest of base. WithSse2Converters
// replaces the conversions and the double arithmetic, so the two sets don't overlap and can be
// applied in either order.
ConverterTable WithSseConverters(const ConverterTable& base)
{
    ConverterTable t = base;
    t.AddConstFloat = &addConst<float>;
    t.AddConstCopyFloat = &addConstCopy<float>;
    t.AddFloat = &addSamples<float>;
    t.ScaleFloat = &scale<float>;
    t.ScaleCopyFloat = &scaleCopy<float>;
    t.MultiplyFloat = &multiply<float>;
    t.MultiplyAddFloat = &multiplyAdd<float>;
    t.SoftClipFloat = &softClipInPlace<float>;
    t.SoftClipCopyFloat = &softClipCopy<float>;
    t.PeakFloat = &peak<float>;
    t.RmsFloat = &rms<float>;
    return t;
}

ConverterTable WithSse2Converters(const ConverterTable& base)
{
    ConverterTable t = base;
    t.FloatToInt16 = &floatToInt16;
    t.DoubleToInt16 = &doubleToInt16;
    t.Int24ToFloat = &int24ToFloat;
    t.Int24ToDbl = &int24ToDouble;
    t.FloatToInt24 = &floatToInt24;
    t.DoubleToInt24 = &doubleToInt24;
    t.Int32ToFloat = &int32ToFloat;
    t.Int32BitsToFloat = &int32BitsToFloat;
    t.FloatToInt32 = &floatToInt32;
    t.DoubleToInt32 = &doubleToInt32;
    t.FloatToInt32Bits = &floatToInt32Bits;
    t.DoubleToInt32Bits = &doubleToInt32Bits;
    t.AddConstDouble = &addConst<double>;
    t.AddConstCopyDouble = &addConstCopy<double>;
    t.AddDouble = &addSamples<double>;
    t.ScaleDouble = &scale<double>;
    t.ScaleCopyDouble = &scaleCopy<double>;
    t.MultiplyDouble = &multiply<double>;
    t.MultiplyAddDouble = &multiplyAdd<double>;
    t.SoftClipDouble = &softClipInPlace<double>;
    t.SoftClipCopyDouble = &softClipCopy<double>;
    t.PeakDouble = &peak<double>;
    t.RmsDouble = &rms<double>;
    return t;
}

uint32_t ProcessorFeatures()
{
    // The static is initialised on the first call, so the processor is queried once even if
    // several threads ask at the same time.
    static const uint32_t features = readProcessorFeatures();
    return features;
}

bool SseInstalled()
{
    return sseInstalled.load(std::memory_order_relaxed);
}

bool Sse2Installed()
{
    return sse2Installed.load(std::memory_order_relaxed);
}

// Returns false and leaves the flag and the table alone when the processor lacks SSE. Repeating a
// successful call changes nothing, since the same entries are written again.
bool InstallSseConverters()
{
    if ((ProcessorFeatures() & kSseBit) == 0)
        return false;
    sseInstalled = true;
    g_converters = WithSseConverters(g_converters);
    return true;
}

bool InstallSse2Converters()
{
    if ((ProcessorFeatures() & kSse2Bit) == 0)
        return false;
    sse2Installed = true;
    g_converters = WithSse2Converters(g_converters);
    return true;
}
