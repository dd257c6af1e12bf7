#include "host/midi/clocks/HRClock.h"

#include "host/audio/threads/ThreadPriority.h"
#include "host/midi/clocks/TimeBase.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <ctime>
#include <thread>

namespace {

constexpr long kTimerPeriodNs = 1000000;  // the finest period: 1 ms

CHRTimeBase& timeBase()
{
    static CHRTimeBase base(SystemClockSources());
    return base;
}

void tickAll();

// The one timer thread: wakes on absolute 1 ms deadlines while at least one clock is active.
class TimerThread
{
public:
    bool Running() const { return running_; }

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
            tickAll();
            // After a long stall, start again from now instead of firing a burst of late ticks.
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long long behind = (now.tv_sec - next.tv_sec) * 1000000000LL + (now.tv_nsec - next.tv_nsec);
            if (behind > 10 * kTimerPeriodNs)
                next = now;
        }
    }

    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> running_{false};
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

void tickAll()
{
    ClockTable& t = table();
    if (!t.lock.Lock(1))
        return;
    const double tickTime = CHRClock::GetTime();
    for (int i = t.count - 1; i >= 0; --i) {
        if (t.clocks[i]->IsActive())
            t.clocks[i]->Tick(tickTime);
    }
    t.lock.Unlock();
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

void CForwardingClock::OnTick(int intervals)
{
    if (target_ != nullptr)
        target_->OnClockTick(intervals);
}
