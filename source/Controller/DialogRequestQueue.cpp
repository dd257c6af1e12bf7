#include "source/Controller/DialogRequestQueue.h"

#include <utility>

uint32_t DialogRequestQueue::push(DialogRequest&& request)
{
    while (ring_.size() >= ring_.capacity())
        ring_.grow();
    const uint32_t slot = ring_.writeIndex();
    ring_.push(std::move(request));
    return slot + 1;
}

bool DialogRequestQueue::tryPop(DialogRequest& out)
{
    ScopedSpinLock lock(ring_.flag());
    return ring_.pop(out);
}

void DialogRequestQueue::discardAll()
{
    ScopedSpinLock lock(ring_.flag());
    DialogRequest discarded;
    while (ring_.pop(discarded))
        discarded = DialogRequest{};
}
