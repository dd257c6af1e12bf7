#include "host/midi/clocks/HRClock.h"

#include "host/audio/threads/ThreadPriority.h"
#include "host/midi/clocks/TimeBase.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cerrno>
#include <ctime>
#include <semaphore.h>
#include <thread>

namespace {

constexpr long kTimerPeriodNs = 1000000;  // the finest period: 1 ms

CHRTimeBase& timeBase()
{
    static CHRTimeBase base(SystemClockSources());
    return base;
}

bool tickAll();
bool anyBusy();
bool restartAll();

// The one timer thread: wakes on absolute 1 ms deadlines while at least one active clock has
// work, and sleeps on a semaphore while none has until Wake.
class TimerThread
{
public:
    TimerThread() { sem_init(&wake_, 0, 0); }
    bool Running() const { return running_; }

    // Lets a sleeping timer run again; only the call that finds it asleep posts the semaphore.
    void Wake()
    {
        if (sleeping_.exchange(false, std::memory_order_seq_cst))
            sem_post(&wake_);
    }

    void Begin()
    {
        if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
            stopRequested_ = false;  // a tick restarted the timer it was stopping
            return;
        }
        Join();
        stopRequested_ = false;
        running_ = true;
        thread_ = std::thread([this] { Loop(); });
    }

    // Ends the timer; from a tick on the timer thread itself it only asks the loop to end.
    void End()
    {
        stopRequested_ = true;
        running_ = false;
        Wake();
        Join();
    }

private:
    void Join()
    {
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
            thread_.join();
    }

    void Loop()
    {
        SetCurrentThreadPriority(15);
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        while (!stopRequested_) {
            next.tv_nsec += kTimerPeriodNs;
            if (next.tv_nsec >= 1000000000) {
                next.tv_nsec -= 1000000000;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            if (stopRequested_)
                break;
            if (!tickAll() && !stopRequested_ && SleepUntilWoken()) {
                while (!restartAll() && !stopRequested_) {
                }
                clock_gettime(CLOCK_MONOTONIC, &next);
                continue;
            }
            // After a long stall, start again from now instead of firing a burst of late ticks.
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long long behind = (now.tv_sec - next.tv_sec) * 1000000000LL + (now.tv_nsec - next.tv_nsec);
            if (behind > 10 * kTimerPeriodNs)
                next = now;
        }
    }

    // Sleeps while no active clock has work; false when work came before the sleep began.
    bool SleepUntilWoken()
    {
        sleeping_.store(true, std::memory_order_seq_cst);
        // Work announced before the flag was set is seen here; work after it posts.
        if (anyBusy() || stopRequested_) {
            if (!sleeping_.exchange(false, std::memory_order_seq_cst))
                while (sem_trywait(&wake_) != 0 && errno == EINTR) {
                }
            return false;
        }
        while (sem_wait(&wake_) != 0 && errno == EINTR) {
        }
        return true;
    }

    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> sleeping_{false};
    sem_t wake_;
};

struct ClockTable
{
    CCriticalSectionSpin lock{500};
    CHRClock* clocks[CHRClock::kMaxClocks] = {};
    int count = 0;
    TimerThread timer;
};

ClockTable& table()
{
    static ClockTable* clockTable = new ClockTable;  // outlives every static clock
    return *clockTable;
}

// Ticks the active clocks; true while one of them has work for the next tick (also when the
// lock was not had: the next tick tries again).
bool tickAll()
{
    ClockTable& t = table();
    if (!t.lock.Lock(1))
        return true;
    const double tickTime = CHRClock::GetTime();
    bool busy = false;
    for (int i = t.count - 1; i >= 0; --i) {
        if (t.clocks[i]->IsActive()) {
            t.clocks[i]->Tick(tickTime);
            busy = busy || t.clocks[i]->Busy();
        }
    }
    t.lock.Unlock();
    return busy;
}

// Like the ticks, these only try the lock for 1 ms: Stop ends the timer while holding it.
bool anyBusy()
{
    ClockTable& t = table();
    if (!t.lock.Lock(1))
        return true;
    bool busy = false;
    for (int i = 0; i < t.count && !busy; ++i)
        busy = t.clocks[i]->IsActive() && t.clocks[i]->Busy();
    t.lock.Unlock();
    return busy;
}

// After a sleep every active clock counts again from its next tick, as after a start.
bool restartAll()
{
    ClockTable& t = table();
    if (!t.lock.Lock(1))
        return false;
    for (int i = 0; i < t.count; ++i)
        if (t.clocks[i]->IsActive())
            t.clocks[i]->Restart();
    t.lock.Unlock();
    return true;
}

}  // namespace

double CHRClock::GetTime()
{
    return timeBase().GetTime();
}

CCriticalSectionSpin& CHRClock::TableLock()
{
    return table().lock;
}

bool CHRClock::TimerRunning()
{
    return table().timer.Running();
}

void CHRClock::Wake()
{
    table().timer.Wake();
}

void CHRClock::Restart()
{
    lastTickTime_ = 0;
}

CHRClock::CHRClock()
{
    GetTime();  // the time base is set up before the first tick
    ClockTable& t = table();
    CCriticalSectionSpinLock hold(t.lock);
    if (t.count < kMaxClocks) {
        t.clocks[t.count++] = this;
        registered_ = true;
    }
}

CHRClock::~CHRClock()
{
    CHRClock::Stop();
    ClockTable& t = table();
    CCriticalSectionSpinLock hold(t.lock);
    int kept = 0;
    for (int i = 0; i < t.count; ++i) {
        if (t.clocks[i] != this)
            t.clocks[kept++] = t.clocks[i];
    }
    for (int i = kept; i < t.count; ++i)
        t.clocks[i] = nullptr;
    t.count = kept;
}

void CHRClock::SetInterval(double microseconds)
{
    CCriticalSectionSpinLock hold(table().lock);
    interval_ = microseconds;
}

void CHRClock::Start()
{
    if (!registered_)
        return;
    Stop();
    ClockTable& t = table();
    CCriticalSectionSpinLock hold(t.lock);
    lastTickTime_ = 0;
    active_ = true;
    if (!t.timer.Running())
        t.timer.Begin();
    else
        t.timer.Wake();
}

void CHRClock::Stop()
{
    ClockTable& t = table();
    CCriticalSectionSpinLock hold(t.lock);
    active_ = false;
    for (int i = 0; i < t.count; ++i) {
        if (t.clocks[i]->active_)
            return;
    }
    // The timer's tick only tries the lock for 1 ms, so ending it while holding the lock
    // cannot wait on that tick.
    if (t.timer.Running())
        t.timer.End();
}

void CHRClock::Tick(double tickTime)
{
    if (lastTickTime_ == 0) {
        remainder_ = 0;
        lastTickTime_ = tickTime;
        return;
    }
    if (interval_ == 0)
        return;
    const double elapsed = tickTime - lastTickTime_ + remainder_;
    if (elapsed <= tickTime) {
        const double n = std::floor(elapsed / interval_);
        if (n <= 0)
            return;  // the time keeps accumulating
        remainder_ = elapsed - n * interval_;
        OnTick(n >= INT_MAX ? INT_MAX : static_cast<int>(n));
    }
    lastTickTime_ = tickTime;
}

void CForwardingClock::SetTarget(IClockTickTarget* target)
{
    CCriticalSectionSpinLock hold(TableLock());
    target_ = target;
}

bool CForwardingClock::Busy() const
{
    return target_ != nullptr && target_->WantsTicks();
}

void CForwardingClock::OnTick(int intervals)
{
    if (target_ != nullptr)
        target_->OnClockTick(intervals);
}
