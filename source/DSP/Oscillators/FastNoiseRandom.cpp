/*
 * Expands one 64-bit seed into three generator words, so equal seeds repeat the same sequence.
 */
#include "source/DSP/Oscillators/FastNoiseRandom.h"

void FastNoiseRandom::seed(uint64_t x)
{
    pinkCounter = 1;
    pinkSum = 0.0f;
    brownSum = 0.0f;
    pinkRows.fill(0.0f);
    uint64_t y = (x ^ 0x38ecac5fb3251641ull) * 0x27bb2ee687b0b0fdull + 0x61c8864680b583bfull;
    s0 = y * 0x40a2c73aac3cda09ull - 0x0a1c68b13503f87eull;
    y = y ^ (y >> 17) ^ ((y ^ (y >> 17)) << 31);
    y ^= y >> 8;
    const uint64_t a = y ^ (y >> 17) ^ ((y ^ (y >> 17)) << 31);
    s1 = a ^ (a >> 8);
    // The same multiply-with-carry step as in next(), taken from y.
    s2 = (y & 0xffffffffull) * 0xffffda61ull + (y >> 32);
}
