#pragma once

#include "source/DSP/Realtime/SpinFlag.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Growable ring between exactly one producer and one consumer. In the normal case a push or pop
// costs one atomic operation; the spin flag serialises growth of a full ring against a consumer
// that pops while holding it.
//
// Two ways to grow:
// - push() grows the ring itself (allocating, and waiting for a consumer that holds the flag):
//   for producers that are not the audio thread.
// - tryPush() never allocates or waits, for a producer on the audio thread: a full ring moves into
//   spare storage that the consumer's thread prepared beforehand (prepareGrowth()), or the element
//   is dropped and counted.
template <class T>
class SpinLockedQueue
{
public:
    explicit SpinLockedQueue(uint32_t initialCapacity) : storage_(initialCapacity) {}

    ~SpinLockedQueue() { flag_.take(); }

    SpinLockedQueue(const SpinLockedQueue&) = delete;
    SpinLockedQueue& operator=(const SpinLockedQueue&) = delete;

    // Capacity after one growth step of a ring of `capacity`: the next multiple of 32 above it.
    static constexpr uint32_t growthCapacity(uint32_t capacity) { return capacity / 32 * 32 + 32; }

    void push(const T& element)
    {
        while (count_.load(std::memory_order_acquire) >= capacity())
            grow();
        store(element);
    }

    void push(T&& element)
    {
        while (count_.load(std::memory_order_acquire) >= capacity())
            grow();
        store(std::move(element));
    }

    // Real-time producer: false when the element was dropped because the ring was full and no
    // spare storage was ready.
    bool tryPush(const T& element)
    {
        if (count_.load(std::memory_order_acquire) >= capacity() && !growIntoSpare()) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        store(element);
        return true;
    }

    // Producer: enlarges a full ring by one growth step, keeping the queue order across the wrap.
    void grow()
    {
        ScopedSpinLock lock(flag_);
        const uint32_t oldCapacity = capacity();
        if (count_.load(std::memory_order_acquire) < oldCapacity)
            return;
        const uint32_t newCapacity = growthCapacity(oldCapacity);
        storage_.resize(newCapacity);
        // The elements before the read index follow the old end, so that the stored elements
        // stay contiguous in queue order (wrapping at the new capacity).
        uint32_t write = oldCapacity;
        for (uint32_t i = 0; i < readIndex_; ++i) {
            storage_[write] = std::move(storage_[i]);
            write = write + 1 == newCapacity ? 0 : write + 1;
        }
        writeIndex_ = write;
    }

    // Consumer: one element. Hold the flag while popping whenever the producer may grow the ring
    // at the same time (drain() does).
    bool pop(T& out)
    {
        if (count_.load(std::memory_order_acquire) == 0)
            return false;
        out = std::move(storage_[readIndex_]);
        count_.fetch_sub(1, std::memory_order_acq_rel);
        readIndex_ = readIndex_ + 1 == capacity() ? 0 : readIndex_ + 1;
        return true;
    }

    // Consumer: tries the flag twice; moves up to Batch elements into a local batch, releases the
    // flag, then calls handler(T&) on each, until the elements present at the start are handled.
    // Answers false when the flag was busy: the elements wait for the next turn.
    template <size_t Batch = 16, class Handler>
    bool drain(Handler&& handler)
    {
        if (!flag_.tryTakeTwice())
            return false;
        uint32_t remaining = count_.load(std::memory_order_acquire);
        std::array<T, Batch> batch{};
        for (;;) {
            size_t n = 0;
            while (n < Batch && remaining > 0 && pop(batch[n])) {
                ++n;
                --remaining;
            }
            flag_.release();
            for (size_t i = 0; i < n; ++i)
                handler(batch[i]);
            if (remaining == 0 || n < Batch || !flag_.tryTakeTwice())
                return true;
        }
    }

    // Called on the consumer's thread (never the audio thread) of a ring whose producer uses
    // tryPush(): frees storage the producer replaced, and prepares spare storage of twice the
    // capacity once the ring is half full or has dropped elements since the last call.
    void prepareGrowth()
    {
        std::vector<T> freed;
        {
            ScopedSpinLock lock(flag_);
            freed.swap(retired_);
            const uint64_t dropped = dropped_.load(std::memory_order_relaxed);
            const bool pressure =
                count_.load(std::memory_order_acquire) * 2 >= capacity() || dropped != droppedSeen_;
            droppedSeen_ = dropped;
            if (!pressure || spare_.size() > capacity())
                return;
        }
        std::vector<T> spare(std::max<size_t>(size_t(capacity()) * 2, growthCapacity(capacity())));
        ScopedSpinLock lock(flag_);
        if (spare_.size() <= capacity())
            spare_.swap(spare);
    }

    uint32_t capacity() const { return static_cast<uint32_t>(storage_.size()); }
    // Producer: the slot the next element goes to.
    uint32_t writeIndex() const { return writeIndex_; }
    uint32_t size() const { return count_.load(std::memory_order_acquire); }
    bool empty() const { return size() == 0; }
    uint64_t droppedCount() const { return dropped_.load(std::memory_order_relaxed); }
    SpinFlag& flag() { return flag_; }

private:
    template <class U>
    void store(U&& element)
    {
        storage_[writeIndex_] = std::forward<U>(element);
        count_.fetch_add(1, std::memory_order_acq_rel);
        writeIndex_ = writeIndex_ + 1 == capacity() ? 0 : writeIndex_ + 1;
    }

    // Moves a full ring into the prepared spare storage without allocating or freeing.
    bool growIntoSpare()
    {
        if (!flag_.tryTakeTwice())
            return false;
        bool room = count_.load(std::memory_order_acquire) < capacity();
        if (!room && spare_.size() > storage_.size() && retired_.empty()) {
            const uint32_t n = capacity();
            uint32_t read = readIndex_;
            for (uint32_t i = 0; i < n; ++i) {
                spare_[i] = std::move(storage_[read]);
                read = read + 1 == n ? 0 : read + 1;
            }
            storage_.swap(spare_);
            retired_.swap(spare_);  // the old storage, freed later by prepareGrowth()
            readIndex_ = 0;
            writeIndex_ = n;
            room = true;
        }
        flag_.release();
        return room;
    }

    std::vector<T> storage_;
    uint32_t readIndex_ = 0;
    uint32_t writeIndex_ = 0;
    std::atomic<uint32_t> count_{0};
    SpinFlag flag_;
    std::vector<T> spare_;    // guarded by the flag
    std::vector<T> retired_;  // guarded by the flag
    std::atomic<uint64_t> dropped_{0};
    uint64_t droppedSeen_ = 0;  // guarded by the flag
};

// The name the processor's message queues go by.
template <class T>
using SpinRing = SpinLockedQueue<T>;

// One entry of the note display rings: a note number and its state (1 on, 0 off, other values as
// note handling defines them).
struct NoteStateEntry
{
    int32_t note = 0;
    int32_t state = 0;
};

using NoteDisplayQueue = SpinLockedQueue<NoteStateEntry>;
