// Effects made without their rings' pages, waiting for a thread that may wait for pages to take
// them: the processor's worker, so that adding a delay does not hold the editor up while 32 MB of
// pages come in. The message thread leaves an effect here after making it; until its pages are
// taken the effect reports its rings not ready and the rack passes the signal by it. An effect
// that goes first leaves the queue from its destructor. The audio thread never comes here.
#pragma once

#include <mutex>
#include <vector>

class VellFX;

class RingPageQueue
{
public:
    RingPageQueue() = default;
    RingPageQueue(const RingPageQueue&) = delete;
    RingPageQueue& operator=(const RingPageQueue&) = delete;

    // Message thread: marks the effect's rings not ready and leaves it here. Only for an effect
    // with ring pages to take (whose destructor leaves the queue).
    void add(VellFX& effect);
    // Takes the pages of every effect waiting, in the order they came, and marks each ready. The
    // worker; or the message thread where nothing may be left to the worker's timing (offline).
    void takeAll();
    // The effect leaves the queue (from its destructor); waits while its pages are being taken.
    void withdraw(const VellFX& effect);
    bool empty();

private:
    std::mutex mutex_;
    std::vector<VellFX*> waiting_;
};
