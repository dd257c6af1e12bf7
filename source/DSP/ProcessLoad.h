#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Time spent in the process call: a smoothed share of real time and a ring of the last 256
// blocks' lengths and timings. The audio thread stores each block once, with relaxed atomics; the
// editor reads while it writes, without a lock, and may see an entry of the block before or after.
class ProcessLoad
{
public:
    static constexpr int32_t kRingSize = 256;

    struct Entry
    {
        int32_t frames = 0;
        int32_t microseconds = 0;
    };

    // Accounts one block of `frames` samples at `sampleRate` that took `microseconds`.
    void record(int32_t frames, double sampleRate, int64_t microseconds);

    // The smoothed share of real time (1 = the whole budget).
    double averageLoad() const { return load_.load(std::memory_order_relaxed); }
    // The ring entry the next block goes to, 0..255.
    int32_t writeIndex() const { return writeIndex_.load(std::memory_order_relaxed); }
    // The entry at `index`, taken modulo the ring's size (negative indices count back).
    Entry entry(int32_t index) const
    {
        const auto slot = static_cast<size_t>(index & (kRingSize - 1));
        const uint64_t bits = ring_[slot].load(std::memory_order_relaxed);
        return {static_cast<int32_t>(static_cast<uint32_t>(bits)), static_cast<int32_t>(bits >> 32)};
    }

private:
    static_assert((kRingSize & (kRingSize - 1)) == 0, "the ring's index wraps by masking");
    static_assert(std::atomic<double>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free);

    std::atomic<double> load_{0.0};
    // Frames in the low half, microseconds in the high half: one store per block, never torn.
    std::array<std::atomic<uint64_t>, kRingSize> ring_{};
    std::atomic<int32_t> writeIndex_{0};
};
