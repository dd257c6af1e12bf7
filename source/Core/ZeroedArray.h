// An array of plain values that starts as zeros, taken with calloc: memory the system hands out
// fresh is zero already and is not written again, so the pages of a large array that is mostly
// left unused are never touched (an instance costs only the pages it writes).
#pragma once

#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

struct FreeZeroedArray
{
    void operator()(void* block) const { std::free(block); }
};

template <class T>
using ZeroedArray = std::unique_ptr<T[], FreeZeroedArray>;

// Throws std::bad_alloc when there is no memory.
template <class T>
ZeroedArray<T> makeZeroedArray(size_t count)
{
    static_assert(std::is_trivial_v<T>, "the zeros are the values: no constructor runs");
    ZeroedArray<T> array(static_cast<T*>(std::calloc(count, sizeof(T))));
    if (!array)
        throw std::bad_alloc();
    return array;
}

// Writes one byte of every page of the block (zeros over zeros), so that its pages are the
// system's before a thread that must not wait for a page first writes there.
inline void takePages(void* block, size_t bytes)
{
    constexpr size_t kPage = 4096;
    auto* at = static_cast<volatile unsigned char*>(block);
    for (size_t offset = 0; offset < bytes; offset += kPage)
        at[offset] = 0;
}

// A zeroed array with every page taken here: for a ring that the audio thread's writes sweep
// whole.
template <class T>
ZeroedArray<T> makeResidentZeroedArray(size_t count)
{
    ZeroedArray<T> array = makeZeroedArray<T>(count);
    takePages(array.get(), count * sizeof(T));
    return array;
}
