// The noise oscillator's random generator: a linear congruential, a xorshift and a
// multiply-with-carry generator combined into one 64-bit value per draw, with a 16-row
// Voss-McCartney pink-noise stage on top. Integer operations only; nothing allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class FastNoiseRandom
{
public:
    static constexpr int kPinkRows = 16;

    // Clears the pink stage and derives the three generator words from x.
    void seed(uint64_t x);

    // A white value in [-1, 1].
    [[gnu::always_inline]] inline float next()
    {
        s0 = s0 * 0x27bb2ee687b0b0fdull + 0x61c8864680b583bfull;
        s1 ^= (s1 >> 17) ^ ((s1 ^ (s1 >> 17)) << 31);
        s1 ^= s1 >> 8;
        s2 = (s2 >> 32) + (s2 & 0xffffffffull) * 0xffffda61ull;
        uint64_t d = (s0 << 21) ^ s0;
        d ^= d >> 35;
        const uint64_t c = s2 ^ (s1 + ((d << 4) ^ d));
        // c 2^-64 2 - 1, formed as the signed value c - 2^63 times 2^-63 (a signed conversion
        // is one instruction; an unsigned one is not).
        return float(double(int64_t(c ^ 0x8000000000000000ull)) * 0x1p-63);
    }

    // One pink-noise sample: the row of the counter's lowest set bit takes a new white value
    // (drawn again while the running sum would leave +-4), plus one further white value, / 8.
    [[gnu::always_inline]] inline float nextPink()
    {
        const uint32_t n = pinkCounter++;
        const int k = n == 0 ? 0 : __builtin_ctz(n) & (kPinkRows - 1);
        float& row = pinkRows[size_t(k)];
        pinkSum -= row;
        float r = next();
        while (!(pinkSum + r <= 4.0f && pinkSum + r >= -4.0f))
            r = next();
        pinkSum += r;
        row = r;
        return (next() + pinkSum) * 0.125f;
    }

    // A random-walk value: white steps, drawn again while the walk would leave +-8, / 16.
    [[gnu::always_inline]] inline float nextBrown()
    {
        float r = next();
        while (!(brownSum + r <= 8.0f && brownSum + r >= -8.0f))
            r = next();
        brownSum += r;
        return brownSum * 0.0625f;
    }

    uint64_t s0 = 0;  // linear congruential part
    uint64_t s1 = 0;  // xorshift part
    uint64_t s2 = 0;  // multiply-with-carry part: value low, carry high
    uint32_t pinkCounter = 1;
    float pinkSum = 0.0f;
    float brownSum = 0.0f;
    std::array<float, kPinkRows> pinkRows{};
};
