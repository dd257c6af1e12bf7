#pragma once

#include "host/audio/threads/RecursiveLock.h"

#include <cstdint>

// A recursive critical section that spins before its waiters sleep, with a timed Lock that
// never sleeps: between attempts it only yields the processor, so a real-time caller gets the
// section the moment it is free or gives up after its timeout.
class CCriticalSectionSpin
{
public:
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    explicit CCriticalSectionSpin(uint32_t spinCount) : lock_(spinCount) {}
    virtual ~CCriticalSectionSpin() = default;
    CCriticalSectionSpin(const CCriticalSectionSpin&) = delete;
    CCriticalSectionSpin& operator=(const CCriticalSectionSpin&) = delete;

    // Enters, waiting without limit.
    bool Lock()
    {
        lock_.enter();
        return true;
    }
    // Enters within `timeoutMs` milliseconds; kInfinite waits without limit, 0 tries once.
    virtual bool Lock(uint32_t timeoutMs);
    virtual bool Unlock()
    {
        lock_.leave();
        return true;
    }
    // The counted form of the synchronisation-object interface: nothing to release here.
    virtual bool Unlock(long count, long* previousCount) { return true; }
    // Answers the previous spin count.
    virtual uint32_t SetSpinCount(uint32_t count) { return lock_.setSpinCount(count); }

private:
    RecursiveLock lock_;
};

// Holds a CCriticalSectionSpin for its lifetime.
class CCriticalSectionSpinLock
{
public:
    explicit CCriticalSectionSpinLock(CCriticalSectionSpin& section) : section_(section) { section_.Lock(); }
    ~CCriticalSectionSpinLock() { section_.Unlock(); }
    CCriticalSectionSpinLock(const CCriticalSectionSpinLock&) = delete;
    CCriticalSectionSpinLock& operator=(const CCriticalSectionSpinLock&) = delete;

private:
    CCriticalSectionSpin& section_;
};
