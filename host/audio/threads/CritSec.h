#pragma once

#include "host/audio/threads/RecursiveLock.h"

// The host's plain critical section for short, hot sections (the event rings, the MIDI input
// queue): recursive, and a waiter spins for the spin count before it yields and sleeps, so the
// short holds these sections see are waited out on the processor.
class CCritSec
{
public:
    explicit CCritSec(uint32_t spinCount = 1000) : lock_(spinCount) {}
    virtual ~CCritSec() = default;
    CCritSec(const CCritSec&) = delete;
    CCritSec& operator=(const CCritSec&) = delete;

    void Enter() { lock_.enter(); }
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
