/*
 * Passes disk requests from any number of posting threads to one worker through a ring guarded by
 * a spin lock. Post merges or appends a request and signals the wake event; DoWork then empties
 * the ring and calls the clients. A request keeps its slot until its handler has returned, so
 * HasPending still counts it while it runs.
 */
#include "host/audio/recorder/RecorderFileThread.h"

CRecorderFileThread::CRecorderFileThread()
{
    Launch(0);
}

CRecorderFileThread::~CRecorderFileThread()
{
    Stop();
}

bool CRecorderFileThread::Post(IRecorderDiskClient* client, int kind, int half, int64_t startFrame,
                               uint32_t sequence, uint32_t waitMs)
{
    if (!lock_.Lock(waitMs))
        return false;
    // Kind and half share one number that DoWork splits again: kWrite with half 1 gives 1 * 2 + 1
    // = 3, then 3 / 2 = 1 and 3 % 2 = 1.
    const int code = kind * 2 + half;
    bool posted = false;
    for (int i = read_; i != write_; i = (i + 1) % kRingSize) {
        Request& r = ring_[i];
        // A taken request already runs with its copied values, so changing it would be lost; the
        // new one is queued behind it.
        if (!r.taken && r.client == client && r.code == code) {
            r.startFrame = startFrame;
            r.sequence = sequence;
            posted = true;
            break;
        }
    }
    // One slot stays free, because read_ == write_ has to mean an empty ring.
    if (!posted && (write_ + 1) % kRingSize != read_) {
        ring_[write_] = {client, code, startFrame, sequence, false};
        write_ = (write_ + 1) % kRingSize;
        posted = true;
    }
    lock_.Unlock();
    if (posted)
        Signal();
    return posted;
}

bool CRecorderFileThread::HasPending(const IRecorderDiskClient* client)
{
    if (!lock_.Lock(0))
        return true;
    bool pending = false;
    for (int i = read_; i != write_ && !pending; i = (i + 1) % kRingSize)
        pending = client == nullptr || ring_[i].client == client;
    lock_.Unlock();
    return pending;
}

bool CRecorderFileThread::DoWork()
{
    if (!lock_.Lock(kPostWaitMs))
        return false;
    while (read_ != write_) {
        Request& r = ring_[read_];
        r.taken = true;
        const Request request = r;
        lock_.Unlock();
        request.client->HandleDiskRequest(request.code / 2, request.code % 2, request.startFrame,
                                          request.sequence);
        lock_.Lock();
        ring_[read_] = {};
        read_ = (read_ + 1) % kRingSize;
    }
    lock_.Unlock();
    return true;
}
