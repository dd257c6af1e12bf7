// Background thread handshake, the GLib user-interface thread and the host's two locks.
#include "host/audio/threads/BGUIThreadBase.h"
#include "host/audio/threads/BackgroundThread.h"
#include "host/audio/threads/CritSec.h"
#include "host/audio/threads/CriticalSectionSpin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Polls the condition with a 1 ms sleep between tries and returns at the first true, so only a
// failing test pays for the full 2000 tries, two seconds or more.
template <class Condition>
bool eventually(Condition condition)
{
    for (int i = 0; i < 2000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    // One more look after the last sleep, so a condition that came true during it still counts.
    return condition();
}

class CountingThread : public CBackgroundThread
{
public:
    using CBackgroundThread::CBackgroundThread;
    // Stops here because the running thread calls this class's DoWork and uses its members, and
    // both are gone by the time a base destructor runs.
    ~CountingThread() override { Stop(); }

    bool DoWork() override
    {
        // Counted before the hold, so a test that sees the new count knows the pass is still
        // inside DoWork while holdFor runs.
        ++passes;
        if (stopFromInside)
            stopAnswer = Stop() ? 1 : 0;
        if (holdFor.count() > 0)
            std::this_thread::sleep_for(holdFor);
        return true;
    }

    std::atomic<int> passes{0};
    std::atomic<int> stopAnswer{-1};
    // Neither this nor holdFor is atomic: tests set them before Launch, and the thread only reads
    // them.
    bool stopFromInside = false;
    std::chrono::milliseconds holdFor{0};
};

TEST(BackgroundThread, StopWithoutThreadAnswersTrueEveryTime)
{
    CountingThread thread;
    EXPECT_TRUE(thread.Stop());
    EXPECT_TRUE(thread.Stop());
    EXPECT_FALSE(thread.HasThread());
    EXPECT_FALSE(thread.Signal());
    EXPECT_EQ(thread.SetIdealProcessor(0), -1);
}

TEST(BackgroundThread, EachSignalRunsOnePassAndStopDoesNoWork)
{
    CountingThread thread;
    ASSERT_TRUE(thread.Launch(0));
    EXPECT_TRUE(thread.HasThread());
    EXPECT_EQ(thread.SetIdealProcessor(0), 0);
    EXPECT_EQ(thread.SetIdealProcessor(1), 0);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(thread.Signal());
        // Waits for the pass before signalling again, since signals given during a pass collapse
        // and three in a row could end in fewer than three passes.
        ASSERT_TRUE(eventually([&] { return thread.passes == i; }));
    }
    EXPECT_TRUE(thread.Stop());
    EXPECT_FALSE(thread.HasThread());
    // Still 3 after Stop: the wake-up that ends the thread must not pass through DoWork.
    EXPECT_EQ(thread.passes, 3);
    EXPECT_TRUE(thread.Stop());
}

TEST(BackgroundThread, SignalsDuringWorkCollapseIntoOneMorePass)
{
    CountingThread thread;
    thread.holdFor = 50ms;
    ASSERT_TRUE(thread.Launch(0));
    thread.Signal();
    ASSERT_TRUE(eventually([&] { return thread.passes == 1; }));
    for (int i = 0; i < 5; ++i)
        thread.Signal();
    // The first pass has at most 50 ms left and the second takes 50 ms, so a third would have
    // begun after about 100 ms and would show in the count.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(thread.passes, 2);
}

TEST(BackgroundThread, StopFromItsOwnWorkAnswersFalseAndTheThreadEnds)
{
    CountingThread thread;
    thread.stopFromInside = true;
    ASSERT_TRUE(thread.Launch(0));
    thread.Signal();
    ASSERT_TRUE(eventually([&] { return !thread.HasThread(); }));
    EXPECT_EQ(thread.stopAnswer, 0);
    EXPECT_EQ(thread.passes, 1);
    // The object can be launched again.
    thread.stopFromInside = false;
    ASSERT_TRUE(thread.Launch(0));
    thread.Signal();
    EXPECT_TRUE(eventually([&] { return thread.passes == 2; }));
}

class ContextThread : public CBGUIThreadBase
{
public:
    explicit ContextThread(std::atomic<GMainContext*>& published) : published_(published) {}

protected:
    bool InitInstance() override
    {
        published_ = Context();
        return true;
    }

private:
    std::atomic<GMainContext*>& published_;
};

TEST(BGUIThreadBase, ServesItsOwnerAndItsMainContextUntilStopped)
{
    // Declared before the thread so that it outlives it: the factory and the ContextThread hold
    // references to it.
    std::atomic<GMainContext*> context{nullptr};
    CountingThread thread([&] { return std::make_unique<ContextThread>(context); });
    ASSERT_TRUE(thread.Launch(0));
    ASSERT_TRUE(eventually([&] { return context.load() != nullptr; }));

    std::atomic<bool> ranOnThread{false};
    struct Call
    {
        CountingThread* owner;
        std::atomic<bool>* ran;
    } call{&thread, &ranOnThread};
    // GLib queues the call on the context when another thread owns it, so the function runs in
    // that thread's loop. It takes a plain function pointer, which is why the data travels through
    // Call instead of captures.
    g_main_context_invoke(
        context.load(),
        [](gpointer data) -> gboolean {
            auto* c = static_cast<Call*>(data);
            *c->ran = c->owner->IsCurrentThread();
            return G_SOURCE_REMOVE;
        },
        &call);
    EXPECT_TRUE(eventually([&] { return ranOnThread.load(); }));

    thread.Signal();
    EXPECT_TRUE(eventually([&] { return thread.passes == 1; }));
    EXPECT_TRUE(thread.Stop());
    EXPECT_FALSE(thread.HasThread());
    EXPECT_FALSE(thread.StopRequested());
}

// Holds the section on another thread until the test lets it go.
class Holder
{
public:
    // Returns only when the section is held, so a test can rely on contention from its first line
    // on.
    explicit Holder(CCriticalSectionSpin& section)
        : thread_([this, &section] {
              section.Lock();
              held_ = true;
              while (!release_)
                  std::this_thread::sleep_for(1ms);
              section.Unlock();
          })
    {
        while (!held_)
            std::this_thread::sleep_for(1ms);
    }
    ~Holder()
    {
        release_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> held_{false};
    std::atomic<bool> release_{false};
    // Declared last so that both flags are initialised before the thread that uses them starts.
    std::thread thread_;
};

TEST(CriticalSectionSpin, TimedLockAgainstAnotherThreadsHoldFailsAfterItsTimeout)
{
    CCriticalSectionSpin section(500);
    Holder holder(section);
    for (uint32_t timeout : {0u, 10u}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(section.Lock(timeout)) << timeout;
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(timeout)) << timeout;
    }
}

TEST(CriticalSectionSpin, UncontendedAndInfiniteLocksSucceedAndNest)
{
    CCriticalSectionSpin section(500);
    EXPECT_TRUE(section.Lock(0));
    EXPECT_TRUE(section.Lock(CCriticalSectionSpin::kInfinite));
    EXPECT_TRUE(section.Lock(10));
    EXPECT_TRUE(section.Unlock());
    EXPECT_TRUE(section.Unlock());
    EXPECT_TRUE(section.Unlock());
    // Answers the previous count, here the 500 given to the constructor.
    EXPECT_EQ(section.SetSpinCount(2000), 500u);

    // Free again: another thread gets it at once, and an infinite wait is served once it is let go.
    std::atomic<bool> otherGotIt{false};
    std::thread([&] {
        // A zero timeout succeeds only if all three nested locks above were really undone.
        otherGotIt = section.Lock(0);
        section.Unlock();
    }).join();
    EXPECT_TRUE(otherGotIt);

    section.Lock();
    std::atomic<bool> waiterDone{false};
    std::thread waiter([&] {
        waiterDone = section.Lock(CCriticalSectionSpin::kInfinite);
        section.Unlock();
    });
    // Gives the waiter time to block, so the check below would catch a lock granted while this
    // thread still holds the section.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(waiterDone);
    section.Unlock();
    waiter.join();
    EXPECT_TRUE(waiterDone);
}

template <class Section, class Enter, class Leave>
void expectMutualExclusion(Section& section, Enter enter, Leave leave)
{
    // A plain integer, so two threads inside the section at once could lose increments and leave
    // the sum under 4 x 20000 = 80000.
    int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                enter(section);
                enter(section);  // recursive
                ++counter;
                leave(section);
                leave(section);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
}

TEST(Locks, BothSectionsExcludeOtherThreadsAndLetTheOwnerReenter)
{
    CCritSec critSec(1000);
    expectMutualExclusion(
        critSec, [](CCritSec& s) { s.Enter(); }, [](CCritSec& s) { s.Leave(); });
    CCriticalSectionSpin spin(500);
    expectMutualExclusion(
        spin, [](CCriticalSectionSpin& s) { s.Lock(); }, [](CCriticalSectionSpin& s) { s.Unlock(); });
}

}  // namespace
