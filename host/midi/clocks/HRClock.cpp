#include "host/midi/clocks/HRClock.h"

#include "host/audio/threads/ThreadPriority.h"
#include "host/midi/clocks/TimeBase.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cerrno>
#include <ctime>
#include <limits>
#include <semaphore.h>
#include <thread>

namespace {

constexpr long long kTimerPeriodNs = 1000000;  // the finest period: 1 ms
// A busy clock without an interval never comes due; the timer looks again after this long.
constexpr long long kLongestWaitNs = 100000000;

CHRTimeBase& timeBase()
{
    static CHRTimeBase base(SystemClockSources());
    return base;
}

bool tickAll(double& due);
bool anyBusy();
bool restartAll();

timespec monotonicAfter(long long nanoseconds)
{
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    const long long total = at.tv_nsec + nanoseconds;
    at.tv_sec += static_cast<time_t>(total / 1000000000LL);
    at.tv_nsec = static_cast<long>(total % 1000000000LL);
    return at;
}

// The one timer thread: while at least one active clock has work it sleeps until the first of
// them comes due (never less than 1 ms), and while none has it sleeps on a semaphore until Wake.
// Wake also cuts a timed sleep short, so a clock that becomes busy is ticked at once.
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
        WaitUpTo(kTimerPeriodNs);
        while (!stopRequested_) {
            double due = 0;
            if (!tickAll(due) && !stopRequested_ && SleepUntilWoken()) {
                while (!restartAll() && !stopRequested_) {
                }
                WaitUpTo(kTimerPeriodNs);
                continue;
            }
            if (!stopRequested_)
                WaitUpTo(WaitUntil(due));
        }
    }

    // Nanoseconds from now until the microsecond time `due`, within 1 ms and the longest wait.
    static long long WaitUntil(double due)
    {
        const double ahead = std::ceil((due - CHRClock::GetTime()) * 1000.0);
        if (!(ahead > static_cast<double>(kTimerPeriodNs)))
            return kTimerPeriodNs;
        return ahead < static_cast<double>(kLongestWaitNs) ? static_cast<long long>(ahead) : kLongestWaitNs;
    }

    // Sleeps for the time given or until Wake, whichever comes first.
    void WaitUpTo(long long nanoseconds)
    {
        const timespec deadline = monotonicAfter(nanoseconds);
        sleeping_.store(true, std::memory_order_seq_cst);
        if (stopRequested_) {
            ConsumeWake();
            return;
        }
        int result = 0;
        while ((result = sem_clockwait(&wake_, CLOCK_MONOTONIC, &deadline)) != 0 && errno == EINTR) {
        }
        if (result != 0)
            ConsumeWake();
    }

    // Clears the sleeping flag; a Wake that found it set has posted or is about to, and that
    // post is taken here so that it cannot end a later sleep.
    void ConsumeWake()
    {
        if (!sleeping_.exchange(false, std::memory_order_seq_cst))
            while (sem_wait(&wake_) != 0 && errno == EINTR) {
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
// lock was not had: the next tick tries again), with `due` the earliest time one of them is due.
bool tickAll(double& due)
{
    ClockTable& t = table();
    const double tickTime = CHRClock::GetTime();
    due = tickTime;
    if (!t.lock.Lock(1))
        return true;
    bool busy = false;
    double earliest = std::numeric_limits<double>::infinity();
    for (int i = t.count - 1; i >= 0; --i) {
        CHRClock* clock = t.clocks[i];
        if (clock->IsActive()) {
            clock->Tick(tickTime);
            if (clock->Busy()) {
                busy = true;
                earliest = std::min(earliest, clock->NextDueTime());
            }
        }
    }
    t.lock.Unlock();
    due = earliest;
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

double CHRClock::NextDueTime() const
{
    if (lastTickTime_ == 0)
        return 0;
    if (interval_ == 0)
        return std::numeric_limits<double>::infinity();
    return lastTickTime_ + interval_ - remainder_;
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
    table().timer.Wake();  // a sleeping timer looks at the new interval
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
