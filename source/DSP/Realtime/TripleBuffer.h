#pragma once

#include <atomic>
#include <cstdint>

// Hands whole values of T from one writer thread to one reader thread without locks or
// allocation: the writer fills its own slot and swaps it with the middle one; the reader swaps
// the middle slot for its own when a newer value is waiting. Neither ever sees a slot the other
// is writing or reading.
template <class T>
class TripleBuffer
{
public:
    TripleBuffer() = default;
    explicit TripleBuffer(const T& initial) : slots_{initial, initial, initial} {}
    TripleBuffer(const TripleBuffer&) = delete;
    TripleBuffer& operator=(const TripleBuffer&) = delete;

    // Writer: the slot to fill; it holds whatever the writer last put into any slot only after
    // copying, so fill it whole.
    T& writeSlot() { return slots_[write_]; }
    // Writer: hands the filled slot over.
    void publish() { write_ = middle_.exchange(write_ | kFresh, std::memory_order_acq_rel) & kIndex; }

    // Reader: takes the newest value when one was published since; answers whether it did.
    bool takeNewest()
    {
        if ((middle_.load(std::memory_order_relaxed) & kFresh) == 0)
            return false;
        read_ = middle_.exchange(read_, std::memory_order_acq_rel) & kIndex;
        return true;
    }
    const T& readSlot() const { return slots_[read_]; }

private:
    static constexpr uint8_t kFresh = 4;
    static constexpr uint8_t kIndex = 3;

    T slots_[3]{};
    uint8_t write_ = 0;
    uint8_t read_ = 1;
    std::atomic<uint8_t> middle_{2};
};
