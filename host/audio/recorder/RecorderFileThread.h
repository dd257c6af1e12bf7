#pragma once

#include "host/audio/threads/BackgroundThread.h"
#include "host/audio/threads/CriticalSectionSpin.h"

#include <array>
#include <cstdint>

// What the disk thread serves: loads and writes of one half of a recorder's buffers.
class IRecorderDiskClient
{
public:
    virtual ~IRecorderDiskClient() = default;
    // Runs on the disk thread; `sequence` is the number the request was posted with.
    virtual void HandleDiskRequest(int kind, int half, int64_t startFrame, uint32_t sequence) = 0;
};

// The one disk thread the recorders share: a ring of 64 requests (63 may wait), handled in order
// on the thread, each with the ring's lock released. A request waiting for the same client, kind
// and half is overwritten instead of queued twice. The engine thread posts with one try of the
// lock and never waits; other threads wait for it at most 200 ms.
class CRecorderFileThread : public CBackgroundThread
{
public:
    static constexpr int kRingSize = 64;
    static constexpr int kLoad = 0;
    static constexpr int kWrite = 1;
    static constexpr uint32_t kPostWaitMs = 200;

    CRecorderFileThread();
    ~CRecorderFileThread() override;

    // False when the lock is not had within `waitMs` (0: one try) or 63 requests wait.
    bool Post(IRecorderDiskClient* client, int kind, int half, int64_t startFrame, uint32_t sequence,
              uint32_t waitMs = kPostWaitMs);
    // Whether requests (of that client, or of any) wait or are being handled; a busy lock answers yes.
    bool HasPending(const IRecorderDiskClient* client = nullptr);
    bool DoWork() override;

private:
    struct Request
    {
        IRecorderDiskClient* client = nullptr;
        int code = 0;  // kind * 2 + half
        int64_t startFrame = 0;
        uint32_t sequence = 0;
        bool taken = false;
    };

    std::array<Request, kRingSize> ring_{};
    int read_ = 0;
    int write_ = 0;
    CCriticalSectionSpin lock_{2000};
};
