#pragma once

#include <gtest/gtest.h>

#include <cstdint>

// Heap allocations and frees made by the current thread, counted by the test binary's own global
// operator new and delete.
struct AllocationCount
{
    int64_t allocations = 0;
    int64_t frees = 0;
    int64_t mutexLocks = 0;  // pthread_mutex_lock calls, counted by the binary's own wrapper
};

AllocationCount currentThreadAllocations();

// Runs `work` and answers the heap calls it made on this thread.
template <class Work>
AllocationCount heapCallsOf(Work&& work)
{
    const AllocationCount before = currentThreadAllocations();
    work();
    const AllocationCount after = currentThreadAllocations();
    return {after.allocations - before.allocations, after.frees - before.frees,
            after.mutexLocks - before.mutexLocks};
}

#define EXPECT_NO_HEAP_CALLS(work)                                                                           \
    do {                                                                                                     \
        const AllocationCount calls = heapCallsOf(work);                                                     \
        EXPECT_EQ(calls.allocations, 0);                                                                     \
        EXPECT_EQ(calls.frees, 0);                                                                           \
    } while (false)

// No heap call and no mutex lock: what the audio thread may do.
#define EXPECT_REALTIME_SAFE(work)                                                                           \
    do {                                                                                                     \
        const AllocationCount calls = heapCallsOf(work);                                                     \
        EXPECT_EQ(calls.allocations, 0);                                                                     \
        EXPECT_EQ(calls.frees, 0);                                                                           \
        EXPECT_EQ(calls.mutexLocks, 0);                                                                      \
    } while (false)
