// Little-endian numbers of first-generation files, read from unaligned bytes.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

namespace legacy {

// The 4- or 8-byte value (integer or floating point) stored at p, lowest byte first.
template <class T>
T readLittleEndian(const uint8_t* p)
{
    static_assert(sizeof(T) == 4 || sizeof(T) == 8);
    using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
    Bits bits = 0;
    for (unsigned i = 0; i < sizeof(T); ++i)
        bits |= Bits(p[i]) << (8 * i);
    return std::bit_cast<T>(bits);
}

}  // namespace legacy
