// The clip player's requests to record into a clip: a fixed ring of clip ids written by the
// message thread and read by the audio thread. A full ring drops the new id; nothing allocates.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

class RecordingClipRing
{
public:
    static constexpr uint32_t kCapacity = 32;

    // Message thread: false when the ring is full (the id is dropped).
    bool push(int32_t clipId)
    {
        if (count_.load(std::memory_order_acquire) == kCapacity)
            return false;
        ids_[write_] = clipId;
        write_ = (write_ + 1) % kCapacity;
        count_.fetch_add(1, std::memory_order_release);
        return true;
    }

    // Audio thread: the oldest id, false when the ring is empty.
    bool pop(int32_t& clipId)
    {
        if (count_.load(std::memory_order_acquire) == 0)
            return false;
        clipId = ids_[read_];
        read_ = (read_ + 1) % kCapacity;
        count_.fetch_sub(1, std::memory_order_release);
        return true;
    }

    uint32_t size() const { return count_.load(std::memory_order_acquire); }

private:
    std::array<int32_t, kCapacity> ids_{};
    uint32_t write_ = 0;
    uint32_t read_ = 0;
    std::atomic<uint32_t> count_{0};
};
