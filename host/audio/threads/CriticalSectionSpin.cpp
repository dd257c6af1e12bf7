/*
 * Gives the recursive lock a timed entry that polls tryEnter and yields between attempts, so a
 * waiter never sleeps in the kernel unless it passes kInfinite.
 */
#include "host/audio/threads/CriticalSectionSpin.h"

#include <chrono>
#include <sched.h>

bool CCriticalSectionSpin::Lock(uint32_t timeoutMs)
{
    if (timeoutMs == kInfinite)
        return Lock();
    bool entered = lock_.tryEnter();
    if (entered || timeoutMs == 0)
        return entered;
    const auto start = std::chrono::steady_clock::now();
    const auto limit = std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() - start < limit) {
        ::sched_yield();
        entered = lock_.tryEnter();
        if (entered)
            break;
    }
    return entered;
}
