#pragma once

#include <atomic>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// One byte guarding data shared between two threads: 0 free, 1 taken. Taking it spins
// (test-and-test-and-set with a pause between reads); the audio thread only ever tries it.
class SpinFlag
{
public:
    void take()
    {
        while (flag_.exchange(1, std::memory_order_acquire) != 0) {
            while (flag_.load(std::memory_order_relaxed) != 0)
                pause();
        }
    }

    bool tryTake()
    {
        return flag_.load(std::memory_order_relaxed) == 0 &&
               flag_.exchange(1, std::memory_order_acquire) == 0;
    }

    // Two single attempts back to back.
    bool tryTakeTwice() { return tryTake() || tryTake(); }

    void release() { flag_.store(0, std::memory_order_release); }

    bool isTaken() const { return flag_.load(std::memory_order_relaxed) != 0; }

    static void pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    }

private:
    std::atomic<uint8_t> flag_{0};
};

// Takes a flag for the lifetime of the holder.
class ScopedSpinLock
{
public:
    explicit ScopedSpinLock(SpinFlag& flag) : flag_(&flag) { flag_->take(); }
    ~ScopedSpinLock() { flag_->release(); }
    ScopedSpinLock(const ScopedSpinLock&) = delete;
    ScopedSpinLock& operator=(const ScopedSpinLock&) = delete;

private:
    SpinFlag* flag_;
};

// Tries a flag once or twice; check owned() before touching the guarded data.
class ScopedSpinTryLock
{
public:
    explicit ScopedSpinTryLock(SpinFlag& flag, int attempts = 1)
        : flag_(&flag), owned_(attempts >= 2 ? flag.tryTakeTwice() : flag.tryTake())
    {}
    ~ScopedSpinTryLock()
    {
        if (owned_)
            flag_->release();
    }
    ScopedSpinTryLock(const ScopedSpinTryLock&) = delete;
    ScopedSpinTryLock& operator=(const ScopedSpinTryLock&) = delete;

    bool owned() const { return owned_; }

private:
    SpinFlag* flag_;
    bool owned_;
};
