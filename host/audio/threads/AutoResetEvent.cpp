/*
 * Builds the event on one atomic word, 0 or 1, that Set and Wait exchange and waiters sleep on.
 */
#include "host/audio/threads/AutoResetEvent.h"

#include "host/audio/threads/Futex.h"

#include <chrono>

void AutoResetEvent::Set()
{
    // If the word was already 1, that signal is still untaken and needs no second wake.
    if (signalled_.exchange(1, std::memory_order_release) == 0)
        futex::wake(signalled_, 1);
}

bool AutoResetEvent::Wait(int64_t timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (signalled_.exchange(0, std::memory_order_acquire) == 1)
            return true;
        int64_t left = -1;
        if (timeoutMs >= 0) {
            left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return signalled_.exchange(0, std::memory_order_acquire) == 1;
        }
        // May return without a signal for this waiter, so the loop tries again.
        futex::wait(signalled_, 0, left);
    }
}
