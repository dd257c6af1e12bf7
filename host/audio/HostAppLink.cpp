/*
 * Holds one process-wide application pointer, stored with release and loaded with acquire; it is
 * not owned here.
 */
#include "host/audio/HostAppLink.h"

#include <atomic>

namespace {

std::atomic<IHostAppLink*> currentLink{nullptr};

}  // namespace

void SetHostAppLink(IHostAppLink* link)
{
    currentLink.store(link, std::memory_order_release);
}

IHostAppLink* HostAppLink()
{
    return currentLink.load(std::memory_order_acquire);
}
