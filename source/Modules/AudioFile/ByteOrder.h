/*
 * Reads and writes 16-, 32- and 64-bit values byte by byte, so the result does not depend on the
 * machine's byte order and the pointer needs no alignment. Wider functions are built from narrower
 * ones. Nothing checks lengths: the caller must have the full width at p.
 */
#pragma once
// Integer and float fields of file headers in either byte order.

#include <bit>
#include <cstdint>
#include <cstring>

namespace byteorder {
inline uint16_t u16be(const uint8_t* p)
{
    return (uint16_t)((p[0] << 8) | p[1]);
}
inline uint16_t u16le(const uint8_t* p)
{
    return (uint16_t)((p[1] << 8) | p[0]);
}
inline uint32_t u32be(const uint8_t* p)
{
    // The cast comes before the shift because a byte of 0x80 or more, shifted by 24 as an int,
    // would reach the sign bit.
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
inline uint32_t u32le(const uint8_t* p)
{
    return ((uint32_t)p[3] << 24) | ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0];
}
inline uint64_t u64be(const uint8_t* p)
{
    return ((uint64_t)u32be(p) << 32) | u32be(p + 4);
}
inline uint64_t u64le(const uint8_t* p)
{
    return ((uint64_t)u32le(p + 4) << 32) | u32le(p);
}
inline uint16_t u16(const uint8_t* p, bool little)
{
    return little ? u16le(p) : u16be(p);
}
inline uint32_t u32(const uint8_t* p, bool little)
{
    return little ? u32le(p) : u32be(p);
}
inline uint64_t u64(const uint8_t* p, bool little)
{
    return little ? u64le(p) : u64be(p);
}
inline float f32be(const uint8_t* p)
{
    // Keeps the bit pattern; no numeric conversion takes place.
    return std::bit_cast<float>(u32be(p));
}
inline double f64be(const uint8_t* p)
{
    return std::bit_cast<double>(u64be(p));
}
inline double f64le(const uint8_t* p)
{
    return std::bit_cast<double>(u64le(p));
}

inline void put16be(uint8_t* p, uint32_t v)
{
    // Bits above 16 are dropped, which put32be relies on: for 0x11223344 its second call writes 33
    // 44.
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}
inline void put16le(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void put32be(uint8_t* p, uint32_t v)
{
    put16be(p, v >> 16);
    put16be(p + 2, v);
}
inline void put32le(uint8_t* p, uint32_t v)
{
    put16le(p, v);
    put16le(p + 2, v >> 16);
}
inline void put64be(uint8_t* p, uint64_t v)
{
    put32be(p, (uint32_t)(v >> 32));
    put32be(p + 4, (uint32_t)v);
}
inline void put64le(uint8_t* p, uint64_t v)
{
    put32le(p, (uint32_t)v);
    put32le(p + 4, (uint32_t)(v >> 32));
}

inline bool tagIs(const uint8_t* p, const char* tag)
{
    // Compares exactly four bytes, so tag needs at least four characters.
    return std::memcmp(p, tag, 4) == 0;
}
}  // namespace byteorder
