/*
 * Hands effects from the thread that makes them to the one that takes their pages, with one mutex
 * guarding the list.
 */
#include "source/DSP/Effects/RingPageQueue.h"

#include "source/DSP/Effects/VellFX.h"

#include <algorithm>

void RingPageQueue::add(VellFX& effect)
{
    const std::lock_guard<std::mutex> hold(mutex_);
    effect.pageQueue_ = this;
    effect.ringsReady_.store(false, std::memory_order_release);
    waiting_.push_back(&effect);
}

void RingPageQueue::takeAll()
{
    const std::lock_guard<std::mutex> hold(mutex_);
    for (VellFX* effect : waiting_) {
        effect->takeRingPages();
        // Set only after the pages are taken, so a reader that acquires true finds them in place.
        effect->ringsReady_.store(true, std::memory_order_release);
    }
    waiting_.clear();
}

void RingPageQueue::withdraw(const VellFX& effect)
{
    const std::lock_guard<std::mutex> hold(mutex_);
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), &effect), waiting_.end());
}

bool RingPageQueue::empty()
{
    const std::lock_guard<std::mutex> hold(mutex_);
    return waiting_.empty();
}

void VellFX::leaveRingPageQueue()
{
    // The pointer outlives takeAll, and withdrawing an effect no longer listed changes nothing.
    if (pageQueue_)
        pageQueue_->withdraw(*this);
    pageQueue_ = nullptr;
}
