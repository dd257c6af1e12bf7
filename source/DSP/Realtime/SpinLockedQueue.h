#pragma once

#include "source/DSP/Realtime/SpinFlag.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Growable ring between exactly one producer and one consumer. A push or pop reads the other
// side's counter with acquire ordering only when its cached copy says the ring is full (or empty)
// and publishes its own counter with a release store: no read-modify-write, and each side's
// counters live on their own cache line. The spin flag serialises growth of a full ring against
// a consumer that pops while holding it.
//
// The counters (elements pushed, elements popped) run freely and wrap at 2^32; their difference
// is the number of elements stored. The slot indices are separate and wrap at the capacity, so
// the capacity need not be a power of two and growth only moves slot indices, never counters.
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
        while (isFullForProducer())
            grow();
        store(element);
    }

    void push(T&& element)
    {
        while (isFullForProducer())
            grow();
        store(std::move(element));
    }

    // Real-time producer: false when the element was dropped because the ring was full and no
    // spare storage was ready.
    bool tryPush(const T& element)
    {
        if (isFullForProducer() && !growIntoSpare()) {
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
        if (size() < oldCapacity)
            return;
        const uint32_t newCapacity = growthCapacity(oldCapacity);
        storage_.resize(newCapacity);
        // The elements before the read index follow the old end, so that the stored elements
        // stay contiguous in queue order (wrapping at the new capacity).
        uint32_t write = oldCapacity;
        for (uint32_t i = 0; i < consumer_.readIndex; ++i) {
            storage_[write] = std::move(storage_[i]);
            write = write + 1 == newCapacity ? 0 : write + 1;
        }
        producer_.writeIndex = write;
    }

    // Consumer: one element. Hold the flag while popping whenever the producer may grow the ring
    // at the same time (drain() does).
    bool pop(T& out)
    {
        const uint32_t popped = consumer_.popped.load(std::memory_order_relaxed);
        if (consumer_.pushedSeen == popped) {
            consumer_.pushedSeen = producer_.pushed.load(std::memory_order_acquire);
            if (consumer_.pushedSeen == popped)
                return false;
        }
        uint32_t& read = consumer_.readIndex;
        out = std::move(storage_[read]);
        read = read + 1 == capacity() ? 0 : read + 1;
        consumer_.popped.store(popped + 1, std::memory_order_release);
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
        uint32_t remaining = size();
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
            const bool pressure = size() * 2 >= capacity() || dropped != droppedSeen_;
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
    uint32_t writeIndex() const { return producer_.writeIndex; }
    // Either side: the elements stored (exact on the calling side's own counter, at least as many
    // as the other side has published).
    uint32_t size() const
    {
        const uint32_t popped = consumer_.popped.load(std::memory_order_acquire);
        return producer_.pushed.load(std::memory_order_acquire) - popped;
    }
    bool empty() const { return size() == 0; }
    uint64_t droppedCount() const { return dropped_.load(std::memory_order_relaxed); }
    SpinFlag& flag() { return flag_; }

private:
    // Producer: reads the consumer's counter only when the cached copy says the ring is full.
    bool isFullForProducer()
    {
        const uint32_t pushed = producer_.pushed.load(std::memory_order_relaxed);
        if (pushed - producer_.poppedSeen < capacity())
            return false;
        producer_.poppedSeen = consumer_.popped.load(std::memory_order_acquire);
        return pushed - producer_.poppedSeen >= capacity();
    }

    template <class U>
    void store(U&& element)
    {
        uint32_t& write = producer_.writeIndex;
        storage_[write] = std::forward<U>(element);
        write = write + 1 == capacity() ? 0 : write + 1;
        producer_.pushed.store(producer_.pushed.load(std::memory_order_relaxed) + 1,
                               std::memory_order_release);
    }

    // Moves a full ring into the prepared spare storage without allocating or freeing.
    bool growIntoSpare()
    {
        if (!flag_.tryTakeTwice())
            return false;
        bool room = size() < capacity();
        if (!room && spare_.size() > storage_.size() && retired_.empty()) {
            const uint32_t n = capacity();
            uint32_t read = consumer_.readIndex;
            for (uint32_t i = 0; i < n; ++i) {
                spare_[i] = std::move(storage_[read]);
                read = read + 1 == n ? 0 : read + 1;
            }
            storage_.swap(spare_);
            retired_.swap(spare_);  // the old storage, freed later by prepareGrowth()
            consumer_.readIndex = 0;
            producer_.writeIndex = n;
            room = true;
        }
        flag_.release();
        return room;
    }

    // The producer's own line: its counter, its slot and its last look at the consumer's counter.
    struct alignas(64) ProducerSide
    {
        std::atomic<uint32_t> pushed{0};
        uint32_t writeIndex = 0;
        uint32_t poppedSeen = 0;
    };
    // The consumer's own line. Growth (under the flag) moves the read slot as well.
    struct alignas(64) ConsumerSide
    {
        std::atomic<uint32_t> popped{0};
        uint32_t readIndex = 0;
        uint32_t pushedSeen = 0;
    };

    std::vector<T> storage_;
    ProducerSide producer_;
    ConsumerSide consumer_;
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
