#pragma once

#include "host/audio/threads/RecursiveLock.h"

// The host's plain critical section for short, hot sections (the event rings, the MIDI input
// queue): recursive, spins for its spin count and then yields the processor until it is free.
// It never sleeps in the kernel, so a real-time thread that meets it waits only as long as the
// owner holds it.
class CCritSec
{
public:
    explicit CCritSec(uint32_t spinCount = 1000) : lock_(spinCount) {}
    virtual ~CCritSec() = default;
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;

    void Enter() { lock_.enter(false); }
    bool TryEnter() { return lock_.tryEnter(); }
    void Leave() { lock_.leave(); }

private:
    RecursiveLock lock_;
};

// Holds a CCritSec for its lifetime.
class CCritSecLock
{
public:
    explicit CCritSecLock(CCritSec& section) : section_(section) { section_.Enter(); }
    ~CCritSecLock() { section_.Leave(); }
    CCritSecLock(const CCritSecLock&) = delete;
    CCritSecLock& operator=(const CCritSecLock&) = delete;

private:
    CCritSec& section_;
};
