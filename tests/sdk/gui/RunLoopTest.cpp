/*
 * Exercises timers, deferred calls, posts between threads, descriptor callbacks and the animator.
 * Nearly all tests run on a ManualRunLoop, whose virtual clock they move with advance(), so they
 * can state exact fire times without sleeping. Timers, animations and posted calls therefore do
 * their work inside advance(), on the test's own thread. The PollRunLoop test instead waits on a
 * real pipe and real time, and ends its waits through a descriptor, a quit() or a post.
 */
#include "sdk/gui/animation/Animator.h"
#include "sdk/gui/runloop/CVSTGUITimer.h"
#include "sdk/gui/runloop/PollRunLoop.h"
#include "sdk/gui/testing/ManualRunLoop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace vgui;
using vgui::testing::ManualRunLoop;

namespace {

struct ManualLoopTest : ::testing::Test
{
    ManualRunLoop loop;
};

}  // namespace

TEST_F(ManualLoopTest, TimersFireInTimeOrderOnTheVirtualClock)
{
    std::vector<std::pair<std::string, uint64_t>> log;
    loop.addTimer(30, [&] { log.push_back({"a", loop.nowMs()}); });
    loop.addTimer(50, [&] { log.push_back({"b", loop.nowMs()}); });
    // The end of the span is included: b fires at exactly 100, while a's next turn at 120 stays
    // outside.
    loop.advance(100);
    std::vector<std::pair<std::string, uint64_t>> expected{
        {"a", 30}, {"b", 50}, {"a", 60}, {"a", 90}, {"b", 100}};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(loop.nowMs(), 100u);
    EXPECT_EQ(loop.timersFired(), 5u);
}

TEST_F(ManualLoopTest, TimerStoppedInItsOwnCallbackNeverFiresAgain)
{
    int calls = 0;
    auto timer = makeOwned<CVSTGUITimer>(
        &loop,
        [&](CVSTGUITimer* t) {
            ++calls;
            t->stop();
        },
        10);
    ASSERT_TRUE(timer->isRunning());
    // Room for ten intervals of 10 ms, so a stop() that took effect late would show as a second
    // call.
    loop.advance(100);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(timer->isRunning());
    EXPECT_EQ(loop.numTimers(), 0u);

    // Restartable after that.
    timer->start();
    // Restarted at 100, the timer fires at 110 and stops itself again, so the turn at 120 adds no
    // third call.
    loop.advance(25);
    EXPECT_EQ(calls, 2);
}

TEST_F(ManualLoopTest, TimerReleasedInItsOwnCallbackIsDeletedAfterIt)
{
    int calls = 0;
    // Held by a bare pointer on purpose: the callback gives up the only reference with forget(),
    // and an owning pointer would release it a second time.
    auto* timer = new CVSTGUITimer(
        &loop,
        [&](CVSTGUITimer* t) {
            ++calls;
            t->forget();
            // Still alive until the callback returns.
            EXPECT_TRUE(t->isRunning());
        },
        10);
    (void)timer;
    loop.advance(50);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(loop.numTimers(), 0u);
}

TEST_F(ManualLoopTest, TimerRemovedByAnotherDueAtTheSameTimeDoesNotFire)
{
    int second = 0;
    IRunLoopService::TimerID other = 0;
    // Captures other by reference, because its id is known only after the next line. This timer is
    // added first and so runs first at 10 ms, when the second one is already due. At 20 and 30 it
    // removes an id that is gone, which must do no harm.
    loop.addTimer(10, [&] { loop.removeTimer(other); });
    other = loop.addTimer(10, [&] { ++second; });
    loop.advance(30);
    EXPECT_EQ(second, 0);
}

TEST_F(ManualLoopTest, FireTimeChangeRestartsTheInterval)
{
    std::vector<uint64_t> times;
    auto timer = makeOwned<CVSTGUITimer>(
        &loop, [&](CVSTGUITimer*) { times.push_back(loop.nowMs()); }, 100);
    loop.advance(50);
    // Set at 50, the new interval counts from that moment and not from the old start: 70, then 90.
    // The clock ends at 95, before the turn at 110.
    timer->setFireTime(20);
    loop.advance(45);
    EXPECT_EQ(times, (std::vector<uint64_t>{70, 90}));
    EXPECT_EQ(timer->getFireTime(), 20u);
}

TEST_F(ManualLoopTest, TimerNotifiesItsObject)
{
    struct Target : CBaseObject
    {
        int count = 0;
        CMessageResult notify(CBaseObject*, IdStringPtr message) override
        {
            if (message == kMsgTimer)
                ++count;
            return kMessageNotified;
        }
    };
    auto target = makeOwned<Target>();
    auto timer = makeOwned<CVSTGUITimer>(&loop, target.get(), 40, true);
    // Fires at 40, 80 and 120, the last exactly at the end of the span.
    loop.advance(120);
    EXPECT_EQ(target->count, 3);
}

TEST_F(ManualLoopTest, CallLaterRunsOnceAfterItsDelay)
{
    std::vector<uint64_t> runs;
    ASSERT_TRUE(Call::later(
        &loop, [&] { runs.push_back(loop.nowMs()); }, 20));
    // One millisecond short of the delay; the longer step below leaves room for repeats at 40, 60
    // and so on.
    loop.advance(19);
    EXPECT_TRUE(runs.empty());
    loop.advance(100);
    EXPECT_EQ(runs, std::vector<uint64_t>{20});
    EXPECT_EQ(loop.numTimers(), 0u);
}

TEST(RunLoopTest, WithoutAServiceTimersAndDeferredCallsRefuse)
{
    auto timer = makeOwned<CVSTGUITimer>(
        nullptr, [](CVSTGUITimer*) {}, 10);
    EXPECT_FALSE(timer->isRunning());
    EXPECT_FALSE(Call::later(
        nullptr, [] {}, 10));
}

TEST_F(ManualLoopTest, PostFromAWorkerRunsOnTheLoopThread)
{
    std::atomic<bool> ranOnLoopThread{false};
    std::atomic<int> runs{0};
    std::thread worker([&] {
        EXPECT_FALSE(loop.isLoopThread());
        // The inner lambda refers to locals of the test, which stay alive until advance(0) has run
        // it.
        loop.post([&] {
            ranOnLoopThread = loop.isLoopThread();
            ++runs;
        });
    });
    worker.join();
    // The worker has finished and its post has returned, yet nothing ran: post() only queues.
    EXPECT_EQ(runs.load(), 0);
    // Runs the queued call without moving the clock.
    loop.advance(0);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(ranOnLoopThread.load());
}

TEST_F(ManualLoopTest, FdCallbacksAreWatchedUntilRemoved)
{
    int calls = 0;
    // 7 serves only as a key here, since signalFd() stands for the descriptor becoming ready. The
    // callback removes its own entry while it is being called.
    EXPECT_TRUE(loop.addFd(7, [&](int fd) {
        ++calls;
        loop.removeFd(fd);
    }));
    EXPECT_FALSE(loop.addFd(7, [](int) {}));
    EXPECT_FALSE(loop.addFd(-1, [](int) {}));
    EXPECT_TRUE(loop.signalFd(7));
    EXPECT_FALSE(loop.signalFd(7));
    EXPECT_EQ(calls, 1);
}

TEST(PollRunLoopTest, ServesDescriptorsTimersAndPostsFromOtherThreads)
{
    PollRunLoop loop;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);

    std::string received;
    ASSERT_TRUE(loop.addFd(fds[0], [&](int fd) {
        char buffer[16];
        auto n = read(fd, buffer, sizeof(buffer));
        // read() returns -1 on failure, which must not reach append() as a huge length.
        received.append(buffer, n > 0 ? n : 0);
        loop.removeFd(fd);
    }));
    ASSERT_EQ(write(fds[1], "hi", 2), 2);
    // The bytes are already in the pipe, so the 1000 ms are only an upper limit.
    ASSERT_TRUE(loop.runOnce(1000));
    EXPECT_EQ(received, "hi");

    int ticks = 0;
    auto id = loop.addTimer(1, [&] {
        if (++ticks == 3)
            loop.quit();
    });
    loop.run();
    EXPECT_EQ(ticks, 3);
    // quit() ends run() but leaves the timer registered; its next tick could otherwise wake the
    // endless wait below in place of the post.
    loop.removeTimer(id);

    // A post from a worker wakes a loop that waits without a timeout.
    bool posted = false;
    std::thread worker([&] { loop.post([&] { posted = loop.isLoopThread(); }); });
    ASSERT_TRUE(loop.runOnce(-1));
    worker.join();
    // Gives the loop one more pass without waiting, in case the first one woke up before the
    // posted call was run.
    loop.runOnce(0);
    EXPECT_TRUE(posted);
    close(fds[0]);
    close(fds[1]);
}

namespace {

// Writes each callback as a line of text. The log must outlive the animator, so the tests declare
// it first. Positions are cut to four characters, not rounded: 0.500000 becomes "0.50".
struct RecordingTarget : Animation::IAnimationTarget
{
    std::vector<std::string>* log;
    explicit RecordingTarget(std::vector<std::string>* log) : log(log) {}
    void animationStart(CView*, IdStringPtr name) override { log->push_back(std::string("start ") + name); }
    void animationTick(CView*, IdStringPtr name, float pos) override
    {
        log->push_back(std::string("tick ") + std::to_string(pos).substr(0, 4));
    }
    void animationFinished(CView*, IdStringPtr name, bool canceled) override
    {
        log->push_back(std::string(canceled ? "cancel " : "done ") + name);
    }
};

// A position that changes once every step milliseconds and never ends.
struct SteppedTiming : Animation::ITimingFunction
{
    uint32_t step;
    explicit SteppedTiming(uint32_t step) : step(step) {}
    // Integer division makes the steps: with a step of 40, 39 ms gives 0 and 40 ms gives 1. The
    // step must not be zero.
    float getPosition(uint32_t ms) override { return static_cast<float>(ms / step); }
    bool isDone(uint32_t) override { return false; }
};

}  // namespace

TEST_F(ManualLoopTest, AnimatorTicksOnlyWhenThePositionChanges)
{
    std::vector<std::string> log;
    auto animator = makeOwned<Animation::Animator>(&loop);
    animator->addAnimation(nullptr, "steps", new RecordingTarget(&log), new SteppedTiming(40));
    // 16 ms ticks at 16, 32, 48, 64, 80, 96: positions 0, 0, 1, 1, 2, 2.
    loop.advance(100);
    EXPECT_EQ(log, (std::vector<std::string>{"start steps", "tick 0.00", "tick 1.00", "tick 2.00"}));
    animator->removeAnimation(nullptr, "steps");
    EXPECT_EQ(log.back(), "cancel steps");
    EXPECT_EQ(loop.numTimers(), 0u);
}

TEST_F(ManualLoopTest, FiniteAnimationEndsAtOneAndReplacingCancelsTheOld)
{
    std::vector<std::string> log;
    auto animator = makeOwned<Animation::Animator>(&loop);
    int doneCalls = 0;
    animator->addAnimation(nullptr, "fade", new RecordingTarget(&log),
                           new Animation::LinearTimingFunction(32),
                           [&](CView*, IdStringPtr, Animation::IAnimationTarget*) { ++doneCalls; });
    // With ticks at 16 and 32 ms the linear timing gives 16/32 = 0.5 and then 1; the tick due at
    // 48 finds nothing left to report.
    loop.advance(50);
    EXPECT_EQ(log, (std::vector<std::string>{"start fade", "tick 0.50", "tick 1.00", "done fade"}));
    EXPECT_EQ(doneCalls, 1);

    log.clear();
    animator->addAnimation(nullptr, "x", new RecordingTarget(&log), new SteppedTiming(10));
    animator->addAnimation(nullptr, "x", new RecordingTarget(&log), new SteppedTiming(10));
    // The clock has not moved since the two additions, so neither animation has logged a start;
    // the old one still hears that it was cancelled.
    EXPECT_EQ(log, std::vector<std::string>{"cancel x"});
    EXPECT_EQ(animator->numAnimations(), 1u);
}
