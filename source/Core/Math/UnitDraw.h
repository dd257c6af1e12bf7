// A 64-bit random draw as a value in [0, 1]: double(draw) * 2^-64, bit for bit.
#pragma once

#include <cstdint>

// Converts without the branch on the top bit that unsigned 64-bit conversions compile to (taken
// at random for random draws, so mispredicted half the time): both 32-bit halves convert
// exactly, and their sum rounds once, to the nearest as the conversion does.
inline double unitFromDraw(uint64_t draw)
{
    const double high = double(uint32_t(draw >> 32)) * 4294967296.0;
    const double low = double(uint32_t(draw));
    return (high + low) * 0x1p-64;
}
