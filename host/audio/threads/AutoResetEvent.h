#pragma once

#include <atomic>
#include <cstdint>

// A wake event that resets itself when a waiter takes it: each Set releases at most one Wait,
// and Sets that come while nobody waits collapse into one. Setting it never locks or
// allocates, so a real-time thread may set it.
class AutoResetEvent
{
public:
    void Set();
    // True when the event was set within `timeoutMs` milliseconds (negative: no limit).
    bool Wait(int64_t timeoutMs);

private:
    std::atomic<uint32_t> signalled_{0};
};
