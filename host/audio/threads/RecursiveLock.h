#pragma once

#include <atomic>
#include <cstdint>

// The recursive lock under the host's critical sections: the owning thread may enter again, and
// each enter needs its leave. A waiter spins for the spin count, then yields the processor a few
// times, then sleeps in the kernel until the owner leaves. The sleep matters for real-time
// waiters: a SCHED_FIFO thread that only yielded would keep a preempted owner on the same
// processor from ever finishing.
class RecursiveLock
{
public:
    explicit RecursiveLock(uint32_t spinCount) : spinCount_(spinCount) {}
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    bool tryEnter();
    void enter();
    void leave();

    // The spin count before the next waiter sleeps or yields; answers the previous one.
    uint32_t setSpinCount(uint32_t count) { return spinCount_.exchange(count, std::memory_order_relaxed); }

    bool heldByCurrentThread() const;

    // An id of the calling thread that is never 0.
    static uintptr_t currentThreadId();

private:
    bool tryAcquireFree();

    // 0 free, 1 held, 2 held with sleepers.
    std::atomic<uint32_t> state_{0};
    std::atomic<uintptr_t> owner_{0};
    uint32_t recursion_ = 0;
    std::atomic<uint32_t> spinCount_;
};
