#include "source/Controller/DialogRequestQueue.h"

#include <utility>

uint32_t DialogRequestQueue::push(DialogRequest&& request)
{
    while (ring_.size() >= kMaxRequests)
        dropOldest();
    while (ring_.size() >= ring_.capacity())
        ring_.grow();
    const uint32_t slot = ring_.writeIndex();
    ring_.push(std::move(request));
    return slot + 1;
}

void DialogRequestQueue::dropOldest()
{
    DialogRequest dropped;
    bool popped = false;
    {
        // The producer takes the consumer's side here, under the same flag the consumer pops with.
        ScopedSpinLock lock(ring_.flag());
        popped = ring_.pop(dropped);
    }
    if (popped)
        dropped_.fetch_add(1, std::memory_order_relaxed);
}

bool DialogRequestQueue::tryPop(DialogRequest& out)
{
    // The editor's tick must not wait for a producer that is growing the ring: a busy flag
    // leaves the request for the next tick.
    ScopedSpinTryLock lock(ring_.flag(), 2);
    return lock.owned() && ring_.pop(out);
}

void DialogRequestQueue::discardAll()
{
    ScopedSpinLock lock(ring_.flag());
    DialogRequest discarded;
    while (ring_.pop(discarded))
        discarded = DialogRequest{};
}
