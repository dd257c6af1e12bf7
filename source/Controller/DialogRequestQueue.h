// The controller's queue of in-editor dialogs: handlers push requests, the editor's dialog page
// takes them out one at a time. One producer and one consumer; the ring grows when full and
// keeps the order of the requests, up to kMaxRequests: past that the oldest request is dropped
// (its callback unrun) and counted, so that a queue nobody empties stays small.
#pragma once

#include "source/Core/Messages/DialogRequest.h"
#include "source/DSP/Realtime/SpinLockedQueue.h"

#include <atomic>
#include <cstdint>

class DialogRequestQueue
{
public:
    static constexpr uint32_t kInitialCapacity = 32;
    static constexpr uint32_t kMaxRequests = 64;

    explicit DialogRequestQueue(uint32_t capacity = kInitialCapacity) : ring_(capacity) {}

    // Never fails: a full ring grows first, and a queue of kMaxRequests drops its oldest request.
    // Answers the slot the request went to, plus 1.
    uint32_t push(DialogRequest&& request);
    // The oldest request; false (and `out` untouched) when the queue is empty or its spin flag
    // is held (tried twice, never waited for). The consumer holds the flag while it pops, so a
    // growth on the producer's thread cannot move the slots under it.
    bool tryPop(DialogRequest& out);
    // Destroys every queued request, callbacks unrun.
    void discardAll();

    uint32_t size() const { return ring_.size(); }
    uint32_t capacity() const { return ring_.capacity(); }
    // Requests dropped unshown because the queue was at kMaxRequests.
    uint64_t droppedCount() const { return dropped_.load(std::memory_order_relaxed); }

private:
    void dropOldest();

    SpinLockedQueue<DialogRequest> ring_;
    std::atomic<uint64_t> dropped_{0};
};
