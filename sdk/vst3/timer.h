// A repeating timer for the controller side. It ticks through the host's run loop when one is
// given (the callbacks then come on the host's UI thread), and otherwise on a thread of its own
// that the timer joins when it stops. See sdk/vst3/README.md.
#pragma once

#include "sdk/vst3/fobject.h"
#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/irunloop.h"

#include <memory>
#include <thread>

namespace vst3 {

class Timer;

class ITimerCallback
{
public:
    virtual ~ITimerCallback() = default;
    virtual void onTimer(Timer* timer) = 0;
};

class Timer : public FObject
{
    VST3_CLASS_ID("Timer", FObject)
public:
    // A running timer (the caller owns the reference), or null when neither the run loop nor a
    // thread of its own could be had. A null run loop makes the timer use its own thread.
    static Timer* create(ITimerCallback* callback, uint32 milliseconds, Linux::IRunLoop* runLoop = nullptr);

    ~Timer() override;

    // Stops ticking; after it returns no callback runs or is running (unless stop was called
    // from the callback itself, which then finishes). Called again, does nothing.
    void stop();
    // Moves the ticks onto a run loop, or onto the timer's own thread with null. False when
    // the run loop refused the timer (the timer then ticks on its own thread).
    bool setRunLoop(Linux::IRunLoop* runLoop);
    // Ticks every milliseconds from now on (0 is ignored). On a run loop the timer registers
    // anew with the interval; the handler it had stays alive until the next change or the end,
    // so a host calling it while this runs is safe.
    void setInterval(uint32 milliseconds);

    bool isRunning() const;
    bool usesRunLoop() const;
    bool usesOwnThread() const;
    uint32 getInterval() const { return interval_; }

private:
    struct State;
    class RunLoopHandler;

    Timer(ITimerCallback* callback, uint32 milliseconds);
    bool startOwnThread();
    void stopOwnThread();
    bool attachRunLoop(Linux::IRunLoop* runLoop);
    void detachRunLoop();

    std::shared_ptr<State> state_;
    std::thread thread_;
    IPtr<Linux::IRunLoop> runLoop_;
    IPtr<RunLoopHandler> handler_;
    IPtr<RunLoopHandler> retiredHandler_;
    uint32 interval_;
};

// The run loop a host offered to the module as a whole (the factory's host context, when it is
// or offers one); null otherwise.
IPtr<Linux::IRunLoop> moduleRunLoop();
void setModuleHostContext(FUnknown* context);

}  // namespace vst3
