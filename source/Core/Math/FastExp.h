#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

// Exponentials for per-sample code: rational (double) and polynomial (float) approximations with a
// range reduction by ln 2, the power of two built directly in the exponent field. No locks, no
// allocation, no calls into the run-time library (floor compiles to a rounding instruction).

inline double fastExp(double x)
{
    constexpr double kLimit = 708.3964185322641;
    if (x > kLimit)
        return DBL_MAX;
    if (!(x >= -kLimit))  // also NaN
        return 0.0;
    const double n = std::floor(x * 1.4426950408889634 + 0.5);
    const double r = x - n * 0.693145751953125 - n * 1.4286068203094173e-6;
    const double q = r * r;
    const double p = r * ((1.2617719307481058e-4 * q + 3.0299440770744195e-2) * q + 1.0);
    const double d = ((3.0019850513866446e-6 * q + 2.524483403496841e-3) * q + 0.22726554820815503) * q + 2.0;
    const auto scale = std::bit_cast<double>(static_cast<uint64_t>(static_cast<int64_t>(n) + 1023) << 52);
    return (1.0 + 2.0 * p / (d - p)) * scale;
}

inline float fastExpf(float x)
{
    if (x > 88.72284f)
        return FLT_MAX;
    if (!(x >= -103.27893f))  // also NaN
        return 0.0f;
    const float n = std::floor(x * 1.442695f + 0.5f);
    const float r = x - n * 0.6933594f + n * 2.1219444e-4f;
    const float p =
        (((((1.9875691e-4f * r + 1.3981999e-3f) * r + 8.333452e-3f) * r + 4.1665796e-2f) * r + 0.16666666f) *
             r +
         0.5f) *
            (r * r) +
        r + 1.0f;
    const int e = static_cast<int>(n);
    if (e < -126)
        return 0.0f;
    if (e == 128)  // 2^128 is not a float; the product still is
        return (2.0f * p) * std::bit_cast<float>(static_cast<uint32_t>(254) << 23);
    return p * std::bit_cast<float>(static_cast<uint32_t>(e + 127) << 23);
}
