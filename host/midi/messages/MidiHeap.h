#pragma once

#include <atomic>
#include <cstddef>

// The private heap of long MIDI data: blocks that can grow in place (keeping their contents),
// safe to use from any thread. Created on first use and kept for the program's life.
class CMidiHeap
{
public:
    static CMidiHeap& Instance();

    void* Alloc(size_t size);
    // Grows or shrinks a block, keeping its contents; null (and the old block untouched) on failure.
    void* ReAlloc(void* block, size_t size);
    void Free(void* block);

    // Blocks handed out and not yet freed.
    long LiveBlocks() const { return live_.load(std::memory_order_relaxed); }

private:
    CMidiHeap() = default;
    std::atomic<long> live_{0};
};
