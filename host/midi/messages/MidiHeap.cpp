/*
 * Wraps malloc, realloc and free behind one process-wide object and keeps an atomic count of the
 * blocks handed out.
 */
#include "host/midi/messages/MidiHeap.h"

#include <cstdlib>

CMidiHeap& CMidiHeap::Instance()
{
    static CMidiHeap heap;
    return heap;
}

void* CMidiHeap::Alloc(size_t size)
{
    // A zero size becomes one byte, so null means failure alone.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr)
        live_.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void* CMidiHeap::ReAlloc(void* block, size_t size)
{
    if (block == nullptr)
        return Alloc(size);
    return std::realloc(block, size == 0 ? 1 : size);
}

void CMidiHeap::Free(void* block)
{
    if (block == nullptr)
        return;
    live_.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}
