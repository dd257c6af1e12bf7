/*
 * Builds a recursive lock from one futex word, an owner id and a depth count. The owner re-enters
 * by raising the depth; others spin, yield and at last sleep until the outermost leave frees the
 * word.
 */
#include "host/audio/threads/RecursiveLock.h"

#include "host/audio/threads/Futex.h"

#include <sched.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

constexpr int kYieldsBeforeSleep = 8;

void cpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

}  // namespace

uintptr_t RecursiveLock::currentThreadId()
{
    // The address of a thread-local differs between live threads and is never null, so 0 can mean
    // no owner.
    static thread_local char marker;
    return reinterpret_cast<uintptr_t>(&marker);
}

bool RecursiveLock::heldByCurrentThread() const
{
    return owner_.load(std::memory_order_relaxed) == currentThreadId();
}

bool RecursiveLock::tryAcquireFree()
{
    uint32_t expected = 0;
    // The plain load comes first so that spinning waiters don't keep pulling the cache line over
    // for writing.
    if (state_.load(std::memory_order_relaxed) != 0 ||
        !state_.compare_exchange_strong(expected, 1, std::memory_order_acquire))
        return false;
    owner_.store(currentThreadId(), std::memory_order_relaxed);
    recursion_ = 1;
    return true;
}

bool RecursiveLock::tryEnter()
{
    if (heldByCurrentThread()) {
        ++recursion_;
        return true;
    }
    return tryAcquireFree();
}

void RecursiveLock::enter()
{
    if (tryEnter())
        return;
    const uint32_t spins = spinCount_.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < spins; ++i) {
        cpuPause();
        if (tryAcquireFree())
            return;
    }
    for (int i = 0; i < kYieldsBeforeSleep; ++i) {
        ::sched_yield();
        if (tryAcquireFree())
            return;
    }
    // Mark the lock as having sleepers; whoever leaves it then wakes one.
    while (state_.exchange(2, std::memory_order_acquire) != 0)
        futex::wait(state_, 2, -1);
    // The state stays 2, as others may still sleep; leaving then costs at most a needless wake.
    owner_.store(currentThreadId(), std::memory_order_relaxed);
    recursion_ = 1;
}

void RecursiveLock::leave()
{
    if (--recursion_ > 0)
        return;
    // Cleared while the lock is still held; done later, it could wipe out the next owner's id.
    owner_.store(0, std::memory_order_relaxed);
    if (state_.exchange(0, std::memory_order_release) == 2)
        futex::wake(state_, 1);
}
