// The host's run loop on Linux: file descriptors and timers served on the host's UI thread.
#pragma once

#include "sdk/vst3/funknown.h"

namespace vst3::Linux {

using FileDescriptor = int;

class IEventHandler : public FUnknown
{
public:
    // Passes the descriptor along, so one handler can serve several and tell them apart.
    virtual void onFDIsSet(FileDescriptor fd) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983};
};

class ITimerHandler : public FUnknown
{
public:
    // Carries no timer id, so an object running several timers needs a handler for each to know
    // which one fired.
    virtual void onTimer() = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9};
};

class IRunLoop : public FUnknown
{
public:
    virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    // Takes only the handler, so the call cannot name one descriptor among several registered with
    // it.
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult registerTimer(ITimerHandler* handler, uint64 milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;

    using Base = FUnknown;
    static constexpr Uid iid{0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389};
};

}  // namespace vst3::Linux
