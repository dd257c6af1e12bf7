#pragma once

#include "host/audio/threads/AutoResetEvent.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class CBGUIThreadBase;

// A thread that sleeps on an auto-reset wake event, does one unit of work (DoWork) per wake-up
// and stops through a handshake: Stop sets the stop flag and wakes the thread, the thread leaves
// its loop and clears the flag, and Stop waits for that. With a user-interface thread factory the
// thread runs a CBGUIThreadBase, which serves this object between its own events.
class CBackgroundThread
{
public:
    using GuiThreadFactory = std::function<std::unique_ptr<CBGUIThreadBase>()>;
    static constexpr int64_t kInfinite = -1;

    explicit CBackgroundThread(GuiThreadFactory guiThreadFactory = nullptr);
    virtual ~CBackgroundThread();
    CBackgroundThread(const CBackgroundThread&) = delete;
    CBackgroundThread& operator=(const CBackgroundThread&) = delete;

    virtual bool Signal();
    virtual bool Wait(int64_t timeoutMs);
    virtual bool WaitAndWork(int64_t timeoutMs);
    // Creates the thread held at its start until Resume; it runs at `priority` (-15 to 15).
    virtual bool Start(int priority);
    virtual bool Resume();
    virtual bool CreateWakeEvent();
    virtual bool CloseWakeEvent();
    // Stop, then a new event and a running thread.
    virtual bool Launch(int priority);
    // Stops and waits for the thread; false (without waiting) when called from the thread itself.
    virtual bool Stop();
    virtual bool DoWork() { return false; }
    virtual int Run();

    // Records the processor the thread would prefer; answers the previous one, -1 without a thread.
    int SetIdealProcessor(int processor);

    bool HasThread() const { return threadAlive_.load(std::memory_order_acquire); }
    bool StopRequested() const { return stopFlag_.load(std::memory_order_acquire); }
    bool IsCurrentThread() const;

private:
    friend class CBGUIThreadBase;

    void ThreadProcedure(int priority);
    void Acknowledge();
    void JoinFinishedThread();

    GuiThreadFactory guiThreadFactory_;
    std::optional<AutoResetEvent> wakeEvent_;
    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};
    std::atomic<bool> threadAlive_{false};
    std::atomic<bool> stopFlag_{false};
    std::atomic<uint32_t> resumed_{0};
    std::atomic<int> idealProcessor_{0};
};
