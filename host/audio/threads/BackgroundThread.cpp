/*
 * Creates, wakes and joins one thread that calls DoWork when it takes a wake event. Launch runs
 * the whole sequence: Stop, CreateWakeEvent, Start and Resume. The controlling side and the thread
 * share the stop flag, the alive flag and the event, and Stop destroys the event only after the
 * join, because the loop still waits on it until then.
 */
#include "host/audio/threads/BackgroundThread.h"

#include "host/audio/threads/BGUIThreadBase.h"
#include "host/audio/threads/Futex.h"
#include "host/audio/threads/ThreadPriority.h"

CBackgroundThread::CBackgroundThread(GuiThreadFactory guiThreadFactory)
    : guiThreadFactory_(std::move(guiThreadFactory))
{}

CBackgroundThread::~CBackgroundThread()
{
    Stop();
    if (thread_.joinable())
        thread_.detach();
}

bool CBackgroundThread::IsCurrentThread() const
{
    return HasThread() && threadId_.load(std::memory_order_acquire) == std::this_thread::get_id();
}

bool CBackgroundThread::CreateWakeEvent()
{
    wakeEvent_.emplace();
    return true;
}

bool CBackgroundThread::CloseWakeEvent()
{
    if (!wakeEvent_)
        return false;
    wakeEvent_.reset();
    return true;
}

bool CBackgroundThread::Signal()
{
    if (!wakeEvent_ || !HasThread())
        return false;
    wakeEvent_->Set();
    return true;
}

bool CBackgroundThread::Wait(int64_t timeoutMs)
{
    return wakeEvent_ && wakeEvent_->Wait(timeoutMs);
}

bool CBackgroundThread::WaitAndWork(int64_t timeoutMs)
{
    // The second check keeps the wake-up sent by Stop from starting another DoWork.
    if (Wait(timeoutMs) && !StopRequested())
        DoWork();
    return !StopRequested();
}

int CBackgroundThread::Run()
{
    while (WaitAndWork(kInfinite)) {
    }
    Acknowledge();
    return 0;
}

void CBackgroundThread::Acknowledge()
{
    stopFlag_.store(false, std::memory_order_release);
}

bool CBackgroundThread::Start(int priority)
{
    JoinFinishedThread();
    if (HasThread())
        return true;
    resumed_.store(0, std::memory_order_relaxed);
    // Set before the thread exists; set afterwards, it could overwrite the false that a quickly
    // ending thread stores.
    threadAlive_.store(true, std::memory_order_release);
    try {
        thread_ = std::thread([this, priority] { ThreadProcedure(priority); });
    } catch (...) {
        threadAlive_.store(false, std::memory_order_release);
        return false;
    }
    threadId_.store(thread_.get_id(), std::memory_order_release);
    return true;
}

bool CBackgroundThread::Resume()
{
    if (!HasThread())
        return false;
    resumed_.store(1, std::memory_order_release);
    futex::wake(resumed_, 1);
    return true;
}

void CBackgroundThread::ThreadProcedure(int priority)
{
    // The futex sleeps only while the word is still 0, so a Resume that comes first is not missed;
    // the loop covers early returns.
    while (resumed_.load(std::memory_order_acquire) == 0)
        futex::wait(resumed_, 0, -1);
    SetCurrentThreadPriority(priority);
    if (guiThreadFactory_) {
        std::unique_ptr<CBGUIThreadBase> guiThread = guiThreadFactory_();
        if (guiThread) {
            guiThread->owner_ = this;
            guiThread->RunMessageLoop();
        } else {
            Acknowledge();
        }
    } else {
        Run();
    }
    threadAlive_.store(false, std::memory_order_release);
}

bool CBackgroundThread::Launch(int priority)
{
    Stop();
    if (!CreateWakeEvent())
        return false;
    if (!Start(priority)) {
        Stop();
        return false;
    }
    return Resume();
}

bool CBackgroundThread::Stop()
{
    if (HasThread()) {
        // The flag goes up before the signal, so the woken thread finds it set.
        stopFlag_.store(true, std::memory_order_release);
        Signal();
        if (IsCurrentThread())
            return false;
        // A thread created but never resumed is let go so that it can see the stop; the join
        // then waits for its acknowledgement and its end, without a time limit.
        Resume();
    }
    JoinFinishedThread();
    // Clears the flag even if the thread ended without acknowledging, or the next thread would
    // stop at once.
    stopFlag_.store(false, std::memory_order_release);
    CloseWakeEvent();
    return true;
}

// Joins whatever thread is held, running or ended, which is why Stop raises the flag and wakes it
// first. On the thread itself the join is skipped, since a thread cannot join itself.
void CBackgroundThread::JoinFinishedThread()
{
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
        threadAlive_.store(false, std::memory_order_release);
    }
}

int CBackgroundThread::SetIdealProcessor(int processor)
{
    if (!HasThread())
        return -1;
    return idealProcessor_.exchange(processor, std::memory_order_relaxed);
}
