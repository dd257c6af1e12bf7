// The toolkit's run loop on a host's Linux run loop: registrations, deferral inside callbacks,
// posted calls and giving everything back.
#include "sdk/gui/vst3/HostRunLoop.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace vgui;
using namespace vst3;

namespace {

// Records what the plug-in registers and calls it back on request, like a host would.
class FakeHostLoop : public ImplementsInterfaces<Linux::IRunLoop>
{
public:
    tresult registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        log.push_back("+fd");
        if (!handler || fds.count(handler))
            return kInvalidArgument;
        fds[handler] = IPtr<Linux::IEventHandler>::share(handler);
        fdNumbers[handler] = fd;
        return kResultOk;
    }
    tresult unregisterEventHandler(Linux::IEventHandler* handler) override
    {
        log.push_back("-fd");
        fdNumbers.erase(handler);
        return fds.erase(handler) ? kResultOk : kResultFalse;
    }
    tresult registerTimer(Linux::ITimerHandler* handler, uint64 ms) override
    {
        log.push_back("+timer");
        if (!handler || ms == 0 || timers.count(handler))
            return kInvalidArgument;
        timers[handler] = IPtr<Linux::ITimerHandler>::share(handler);
        intervals.push_back(ms);
        return kResultOk;
    }
    tresult unregisterTimer(Linux::ITimerHandler* handler) override
    {
        log.push_back("-timer");
        return timers.erase(handler) ? kResultOk : kResultFalse;
    }

    // Calls every timer once, on copies, as a host iterating its list would.
    void fireTimers()
    {
        auto copy = timers;
        for (auto& entry : copy)
            entry.second->onTimer();
    }
    void fireFds()
    {
        auto copy = fds;
        for (auto& entry : copy)
            entry.second->onFDIsSet(fdNumbers[entry.first]);
    }

    std::map<Linux::IEventHandler*, IPtr<Linux::IEventHandler>> fds;
    std::map<Linux::IEventHandler*, int> fdNumbers;
    std::map<Linux::ITimerHandler*, IPtr<Linux::ITimerHandler>> timers;
    std::vector<uint64> intervals;
    std::vector<std::string> log;
};

struct HostRunLoopTest : ::testing::Test
{
    IPtr<FakeHostLoop> host = IPtr<FakeHostLoop>::adopt(new FakeHostLoop);
    SharedPointer<HostRunLoop> loop = makeOwned<HostRunLoop>(host.get());
};

}  // namespace

TEST_F(HostRunLoopTest, TimersAndDescriptorsBecomeHostHandlersAndShutdownGivesAllBack)
{
    const size_t postHandlers = host->fds.size();  // the posted calls' eventfd
    EXPECT_EQ(postHandlers, 1u);
    int ticks = 0, reads = 0;
    auto timer = loop->addTimer(16, [&] { ++ticks; });
    ASSERT_NE(timer, IRunLoopService::kInvalidTimer);
    EXPECT_TRUE(loop->addFd(42, [&](int fd) { reads += fd == 42; }));
    EXPECT_FALSE(loop->addFd(42, [](int) {}));  // one callback per descriptor
    EXPECT_EQ(host->timers.size(), 1u);
    EXPECT_EQ(host->intervals.back(), 16u);
    EXPECT_EQ(host->fds.size(), postHandlers + 1);

    host->fireTimers();
    host->fireFds();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(reads, 1);

    loop->shutdown();
    EXPECT_TRUE(host->timers.empty());
    EXPECT_TRUE(host->fds.empty());
    EXPECT_EQ(loop->numHostRegistrations(), 0u);
    EXPECT_EQ(loop->addTimer(10, [] {}), IRunLoopService::kInvalidTimer);
}

TEST_F(HostRunLoopTest, ChangesInsideACallbackReachTheHostAfterItReturns)
{
    std::vector<std::string> seenDuringCallback;
    IRunLoopService::TimerID second = IRunLoopService::kInvalidTimer;
    int secondTicks = 0;
    IRunLoopService::TimerID first = IRunLoopService::kInvalidTimer;
    first = loop->addTimer(10, [&] {
        // Removes itself and adds another: the host hears of neither while it calls us.
        loop->removeTimer(first);
        second = loop->addTimer(20, [&] { ++secondTicks; });
        seenDuringCallback = host->log;
    });
    host->log.clear();
    host->fireTimers();
    EXPECT_TRUE(seenDuringCallback.empty());
    EXPECT_EQ(host->log, (std::vector<std::string>{"-timer", "+timer"}));
    EXPECT_EQ(host->timers.size(), 1u);
    host->fireTimers();
    EXPECT_EQ(secondTicks, 1);
}

TEST_F(HostRunLoopTest, ARemovedTimerIsNeverCalledAgainEvenWhileTheHostStillHoldsIt)
{
    int aTicks = 0, bTicks = 0;
    IRunLoopService::TimerID b = IRunLoopService::kInvalidTimer;
    loop->addTimer(10, [&] {
        ++aTicks;
        loop->removeTimer(b);
    });
    b = loop->addTimer(10, [&] { ++bTicks; });
    // The host calls a, then (from its copy of the list) b, which a removed meanwhile.
    host->fireTimers();
    EXPECT_EQ(aTicks, 1);
    EXPECT_EQ(bTicks, 0);
    EXPECT_EQ(host->timers.size(), 1u);
}

TEST_F(HostRunLoopTest, PostedCallsRunOnTheDescriptorOrTheNextTimer)
{
    int ran = 0;
    std::thread([&] { loop->post([&] { ++ran; }); }).join();
    host->fireFds();
    EXPECT_EQ(ran, 1);
    // A host that never signals descriptors: the timers deliver them.
    loop->addTimer(16, [] {});
    loop->post([&] { ++ran; });
    host->fireTimers();
    EXPECT_EQ(ran, 2);
}

TEST_F(HostRunLoopTest, DestroyingTheLoopUnregistersEverything)
{
    loop->addTimer(16, [] {});
    loop->addFd(7, [](int) {});
    loop = nullptr;
    EXPECT_TRUE(host->timers.empty());
    EXPECT_TRUE(host->fds.empty());
}
