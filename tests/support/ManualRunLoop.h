// A host run loop for tests.
#pragma once

#include "sdk/vst3/funknownimpl.h"
#include "sdk/vst3/irunloop.h"

#include <vector>

namespace testsupport {

// A host run loop whose timers fire when the test says so, on the test's thread; `Also` names
// further interfaces of the host object that offers it.
template <typename... Also>
class ManualRunLoop : public vst3::ImplementsInterfaces<vst3::Linux::IRunLoop, Also...>
{
public:
    vst3::tresult registerEventHandler(vst3::Linux::IEventHandler*, vst3::Linux::FileDescriptor) override
    {
        return vst3::kNotImplemented;
    }
    vst3::tresult unregisterEventHandler(vst3::Linux::IEventHandler*) override
    {
        return vst3::kNotImplemented;
    }
    vst3::tresult registerTimer(vst3::Linux::ITimerHandler* handler, vst3::uint64 milliseconds) override
    {
        timers.push_back(vst3::IPtr<vst3::Linux::ITimerHandler>::share(handler));
        intervals.push_back(milliseconds);
        return vst3::kResultOk;
    }
    vst3::tresult unregisterTimer(vst3::Linux::ITimerHandler* handler) override
    {
        for (auto it = timers.begin(); it != timers.end(); ++it)
            if (it->get() == handler) {
                intervals.erase(intervals.begin() + (it - timers.begin()));
                timers.erase(it);
                return vst3::kResultOk;
            }
        return vst3::kResultFalse;
    }
    void fire()
    {
        const auto copy = timers;
        for (const auto& timer : copy)
            timer->onTimer();
    }
    std::vector<vst3::IPtr<vst3::Linux::ITimerHandler>> timers;
    // The interval each timer was registered with, in the order of timers.
    std::vector<vst3::uint64> intervals;
};

}  // namespace testsupport
