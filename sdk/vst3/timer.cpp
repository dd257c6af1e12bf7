/*
 * Runs a repeating callback from one of two tick sources: a handler registered with a host run
 * loop, or a thread owned by the timer. Timer::create tries the run loop first and falls back to
 * the thread; setRunLoop and setInterval can switch the source later. Both sources share a State
 * block, whose mutex guards the callback pointer, the period and the stop flags. At the end of the
 * file, a separate mutex guards the module-wide host context from which moduleRunLoop gets its run
 * loop.
 */
#include "sdk/vst3/timer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vst3 {

// Held by shared_ptr from the timer, the run loop handler and the thread, so a handler or a
// detached thread can still read the flags after the Timer is gone.
struct Timer::State
{
    std::mutex mutex;
    std::condition_variable wake;
    ITimerCallback* callback = nullptr;
    Timer* timer = nullptr;
    std::chrono::milliseconds period{0};
    bool stopped = false;
    bool threadActive = false;  // the own thread ticks (not the run loop)
    bool inCallback = false;
    std::thread::id callbackThread;
};

// The object registered with a host run loop; it outlives the timer for as long as the host
// holds it and does nothing once detached.
class Timer::RunLoopHandler : public ImplementsInterfaces<Linux::ITimerHandler>
{
public:
    explicit RunLoopHandler(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void onTimer() override
    {
        ITimerCallback* callback = nullptr;
        Timer* timer = nullptr;
        {
            // The pointers are copied under the lock and the call is made without it: the callback
            // may call stop or setInterval, which take this same non-recursive mutex.
            std::lock_guard<std::mutex> lock(state_->mutex);
            if (state_->stopped || state_->threadActive || !attached_)
                return;
            callback = state_->callback;
            timer = state_->timer;
        }
        if (callback)
            callback->onTimer(timer);
    }

    void detach() { attached_ = false; }

private:
    std::shared_ptr<State> state_;
    bool attached_ = true;
};

// Only fills in the state; nothing ticks until create attaches a run loop or starts the thread.
Timer::Timer(ITimerCallback* callback, uint32 milliseconds)
    : state_(std::make_shared<State>()), interval_(milliseconds)
{
    state_->callback = callback;
    state_->timer = this;
    state_->period = std::chrono::milliseconds(milliseconds);
}

Timer* Timer::create(ITimerCallback* callback, uint32 milliseconds, Linux::IRunLoop* runLoop)
{
    if (!callback || milliseconds == 0)
        return nullptr;
    auto* timer = new Timer(callback, milliseconds);
    if (runLoop && timer->attachRunLoop(runLoop))
        return timer;
    if (timer->startOwnThread())
        return timer;
    timer->release();
    return nullptr;
}

Timer::~Timer()
{
    stop();
}

bool Timer::startOwnThread()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->stopped)
            return false;
        state_->threadActive = true;
    }
    std::shared_ptr<State> state = state_;
    try {
        // The lambda captures the shared state and not this, because the thread may outlive the
        // timer once it is detached.
        thread_ = std::thread([state] {
            std::unique_lock<std::mutex> lock(state->mutex);
            // The next tick is one period after the last, whatever the period is when it falls
            // due (setInterval wakes the thread to look again).
            auto last = std::chrono::steady_clock::now();
            while (!state->stopped && state->threadActive) {
                // A notification or a spurious wake-up goes back to the loop test and recomputes
                // the deadline from the current period. Only a timeout counts as a tick.
                if (state->wake.wait_until(lock, last + state->period) == std::cv_status::no_timeout)
                    continue;
                if (state->stopped || !state->threadActive)
                    break;
                last += state->period;
                const auto now = std::chrono::steady_clock::now();
                // Drops missed ticks instead of firing them in a burst. With a 10 ms period and
                // last at 0, waking at 35 moves last to 10; 20 is before 35, so last becomes 35
                // and the next tick is due at 45. Waking at 15 keeps last at 10, and the next is
                // due at 20.
                if (last + state->period < now)
                    last = now;
                state->inCallback = true;
                state->callbackThread = std::this_thread::get_id();
                ITimerCallback* callback = state->callback;
                Timer* timer = state->timer;
                lock.unlock();
                if (callback)
                    callback->onTimer(timer);
                lock.lock();
                state->inCallback = false;
                state->wake.notify_all();
            }
        });
    } catch (...) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->threadActive = false;
        return false;
    }
    return true;
}

void Timer::stopOwnThread()
{
    if (!thread_.joinable())
        return;
    {
        std::unique_lock<std::mutex> lock(state_->mutex);
        // Changed under the mutex, so the thread cannot test the flag, miss the notification and
        // then sleep for a full period.
        state_->threadActive = false;
        state_->wake.notify_all();
    }
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Stopped from its own callback: the thread ends after the callback returns and holds
        // only the shared state.
        thread_.detach();
        return;
    }
    // Waits for a callback in progress, so the caller must not hold a lock that the callback
    // needs. The state mutex is already released, since the thread takes it again on its way out.
    thread_.join();
}

bool Timer::attachRunLoop(Linux::IRunLoop* runLoop)
{
    auto handler = IPtr<RunLoopHandler>::adopt(new RunLoopHandler(state_));
    // runLoop_ and handler_ are set only after the host accepts, so a refusal leaves the timer
    // without a run loop and the caller can fall back to the thread.
    if (runLoop->registerTimer(handler.get(), interval_) != kResultOk)
        return false;
    runLoop_ = IPtr<Linux::IRunLoop>::share(runLoop);
    handler_ = handler;
    return true;
}

void Timer::detachRunLoop()
{
    if (!runLoop_)
        return;
    // Detached before unregistering, so that a tick arriving during the unregisterTimer call is
    // dropped.
    handler_->detach();
    runLoop_->unregisterTimer(handler_.get());
    runLoop_.reset();
    handler_.reset();
}

void Timer::stop()
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->stopped)
            return;
        // Set before either source is taken down: ticks that begin later see it and return, and
        // startOwnThread refuses to start again. A stopped timer stays stopped.
        state_->stopped = true;
        state_->callback = nullptr;
        state_->wake.notify_all();
    }
    detachRunLoop();
    stopOwnThread();
}

bool Timer::setRunLoop(Linux::IRunLoop* runLoop)
{
    if (!isRunning() || runLoop_.get() == runLoop)
        return runLoop_.get() == runLoop;
    detachRunLoop();
    // The run loop is registered before the thread is stopped, so a refusal leaves a running
    // thread ticking. Until stopOwnThread clears threadActive, the new handler ignores its ticks,
    // which keeps them from doubling.
    if (runLoop && attachRunLoop(runLoop)) {
        stopOwnThread();
        return true;
    }
    if (!thread_.joinable())
        startOwnThread();
    return runLoop == nullptr;
}

void Timer::setInterval(uint32 milliseconds)
{
    if (milliseconds == 0 || milliseconds == interval_)
        return;
    interval_ = milliseconds;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->period = std::chrono::milliseconds(milliseconds);
        // For the own thread this is the whole change: it wakes and measures the new period from
        // its last tick. Going from 100 to 20 ms when 50 have passed makes a tick due at once.
        state_->wake.notify_all();
        if (state_->stopped || !runLoop_)
            return;
    }
    // Local references, because detachRunLoop resets both members and the loop is needed again for
    // registering.
    IPtr<Linux::IRunLoop> runLoop = runLoop_;
    IPtr<RunLoopHandler> handler = handler_;
    detachRunLoop();
    retiredHandler_ = handler;
    if (!attachRunLoop(runLoop.get()) && !thread_.joinable())
        startOwnThread();
}

bool Timer::isRunning() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return !state_->stopped;
}

bool Timer::usesRunLoop() const
{
    return static_cast<bool>(runLoop_);
}

bool Timer::usesOwnThread() const
{
    return thread_.joinable();
}

namespace {

std::mutex& moduleContextMutex()
{
    static std::mutex mutex;
    return mutex;
}

IPtr<FUnknown>& moduleContext()
{
    static IPtr<FUnknown> context;
    return context;
}

}  // namespace

void setModuleHostContext(FUnknown* context)
{
    // Declared outside the locked block so that the old context is released after the mutex is
    // free; that release may run host code.
    IPtr<FUnknown> previous;
    {
        std::lock_guard<std::mutex> lock(moduleContextMutex());
        previous = moduleContext();
        moduleContext() = IPtr<FUnknown>::share(context);
    }
}

IPtr<Linux::IRunLoop> moduleRunLoop()
{
    IPtr<FUnknown> context;
    {
        // The lock covers only the copy, whose reference keeps the context alive while it is
        // queried without the lock.
        std::lock_guard<std::mutex> lock(moduleContextMutex());
        context = moduleContext();
    }
    return IPtr<Linux::IRunLoop>::adopt(queryAs<Linux::IRunLoop>(context.get()));
}

}  // namespace vst3
