#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Per-sample rules shared by the portable routines and the tails of the SIMD routines, so that a
// SIMD routine gives the same sample whether it lands in a vector or in the tail.
namespace samplerules {

// The SSE min/max semantics: when either operand is NaN the second one is answered.
template <class T>
inline T maxLikeSse(T a, T b)
{
    return a > b ? a : b;
}
template <class T>
inline T minLikeSse(T a, T b)
{
    return a < b ? a : b;
}

// NaN counts as silence before any conversion to integers.
template <class T>
inline T zeroNaN(T x)
{
    return x == x ? x : T(0);
}

// Soft clip: the input clamped to [-3, 3] (a NaN stays NaN), then x (x^2 + 27) / (9 x^2 + 27):
// slope 1 through 0, exactly +-1 from +-3 on.
template <class T>
inline T softClip(T x)
{
    x = minLikeSse(T(3), maxLikeSse(T(-3), x));
    const T x2 = x * x;
    return x * (x2 + T(27)) / (T(9) * x2 + T(27));
}

// Portable rule for int16 and int24: v = (|x S + S| - |x S - S|) / 2 in the sample's precision,
// after NaN -> 0 and |x| <= 1 (which only changes inputs whose result is +-S anyway, and keeps
// infinities from becoming NaN); rounded to nearest.
template <class T>
inline int32_t symmetricClip(T x, T scale)
{
    x = zeroNaN(x);
    x = x > T(1) ? T(1) : (x < T(-1) ? T(-1) : x);
    const T scaled = x * scale;
    return static_cast<int32_t>(std::lrint((std::fabs(scaled + scale) - std::fabs(scaled - scale)) / T(2)));
}

// Portable rule for int32 with N bits (S = 2^(N-1) - 1): v = S (|x + 1| - |x - 1|) / 2 in double.
inline int32_t symmetricClip32(double x, double scale)
{
    x = zeroNaN(x);
    x = x > 1.0 ? 1.0 : (x < -1.0 ? -1.0 : x);
    return static_cast<int32_t>(std::lrint(scale * (std::fabs(x + 1.0) - std::fabs(x - 1.0)) / 2.0));
}

// SIMD rule: v = clamp(x * scale, low, high) in the sample's precision, rounded to nearest.
template <class T>
inline int32_t clampRound(T x, T scale, T low, T high)
{
    const T v = minLikeSse(maxLikeSse(zeroNaN(x) * scale, low), high);
    return static_cast<int32_t>(std::lrint(v));
}

inline int bitsInRange(int bits)
{
    return bits < 1 ? 1 : (bits > 32 ? 32 : bits);
}

// int32 with N bits -> a full-scale int32 (shift left by 32 - N, sign-extending).
inline int32_t alignBits(int32_t v, int bits)
{
    return static_cast<int32_t>(static_cast<uint32_t>(v) << (32 - bits));
}

inline int32_t readInt24(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 24);
}

inline void writeInt24(uint8_t* p, int32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
}

// Copies `count` samples (the buffers may be the same or overlap); nothing for count <= 0.
template <class T>
inline void copySamples(const T* source, T* destination, int count)
{
    if (count > 0 && source != destination)
        std::memmove(destination, source, sizeof(T) * static_cast<size_t>(count));
}

template <class T>
inline void clearSamples(T* buffer, int count)
{
    if (count > 0)
        std::memset(buffer, 0, sizeof(T) * static_cast<size_t>(count));
}

constexpr float kInt16ToFloat = 1.0f / 32767.0f;
constexpr double kInt32ToDouble = 1.0 / 2147483647.0;
constexpr float kTwoToMinus31 = 1.0f / 2147483648.0f;
constexpr float kLargestFloatBelow2To31 = 2147483520.0f;

// The SIMD rule's scale and limits for int32 with N bits (e = 2^-(32-N)).
struct BitsLimitsFloat
{
    float scale, low, high;
};
inline BitsLimitsFloat bitsLimitsFloat(int bits)
{
    const double e = std::ldexp(1.0, -(32 - bits));
    return {static_cast<float>(std::floor(e * 2147483648.0)), static_cast<float>(e * -2147483648.0),
            static_cast<float>(std::floor(e * 2147483520.0))};
}
struct BitsLimitsDouble
{
    double scale, low, high;
};
inline BitsLimitsDouble bitsLimitsDouble(int bits)
{
    const double e = std::ldexp(1.0, -(32 - bits));
    return {std::floor(e * 2147483647.0), e * -2147483648.0, std::floor(e * 2147483647.0)};
}

}  // namespace samplerules
