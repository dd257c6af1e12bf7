/*
 * Tests each sample's bit pattern and clears it to +0.0 through a mask instead of a branch:
 * 0x7FC00000 (NaN) becomes 0, while 0x3F800000 (1.0) stays as it is.
 */
#include "host/binding/engine/FiniteSamples.h"

#include <cstdint>
#include <cstring>

bool SilenceNonFinite(float* samples, int count)
{
    constexpr uint32_t kExponent = 0x7F800000u;
    uint32_t found = 0;
    for (int i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        // All exponent bits set: infinity or NaN.
        const uint32_t nonFinite = (bits & kExponent) == kExponent ? ~0u : 0u;
        found |= nonFinite;
        bits &= ~nonFinite;
        std::memcpy(samples + i, &bits, sizeof bits);
    }
    return found == 0;
}
