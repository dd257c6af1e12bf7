#pragma once

#include <cstdint>

// Heap allocations and frees made by the current thread, counted by the test binary's own global
// operator new and delete.
struct AllocationCount
{
    int64_t allocations = 0;
    int64_t frees = 0;
};

AllocationCount currentThreadAllocations();
