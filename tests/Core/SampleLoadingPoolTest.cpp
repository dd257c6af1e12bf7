/*
 * Runs the thread pool and the shared sample-loading pool through queueing, dropping, a failing
 * task and shutdown. Tasks that block on purpose keep the workers busy, so the queued and running
 * counts do not depend on timing. Atomics carry progress between the tasks and the test thread.
 */
#include "source/Core/SampleLoadingPool.h"

#include "Net/NetTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;

namespace {

TEST(TaskThreadPool, RunsTasksOnItsThreadsAndDropsTheQueueOnRequest)
{
    TaskThreadPool pool(2, "norva-test-pool");
    EXPECT_EQ(pool.threadCount(), 2u);
    std::promise<void> release;
    // Each held task copies the shared future, so one set_value releases both.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> started{0};
    std::atomic<int> ran{0};
    for (int i = 0; i < 2; ++i)
        pool.submit([&, released] {
            ++started;
            released.wait();
            ++ran;
        });
    // Until both workers are held, a later task could start at once and the count of 3 queued
    // would not be certain.
    while (started < 2)
        std::this_thread::yield();
    for (int i = 0; i < 3; ++i)
        pool.submit([&] { ++ran; });
    EXPECT_EQ(pool.runningCount(), 2u);
    EXPECT_EQ(pool.queuedCount(), 3u);
    EXPECT_EQ(pool.clearTaskQueue(), 3u);
    // ran reaches 3 only if an exception in one task leaves the pool able to run the next.
    pool.submit([] { throw std::runtime_error("a failing load"); });
    pool.submit([&] { ++ran; });
    release.set_value();
    for (int i = 0; i < 2000 && ran < 3; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(ran.load(), 3);  // the two held tasks and the one after the failing task
}

TEST(SampleLoadingPool, ShutdownDropsQueuedTasksAndJoinsThePool)
{
    SampleLoadingPool::shutdown();  // nothing to stop
    EXPECT_FALSE(SampleLoadingPool::exists());

    TaskThreadPool& pool = SampleLoadingPool::get(1);
    // The second call returns the existing pool, and its request for four threads adds none.
    EXPECT_EQ(&pool, &SampleLoadingPool::get(4));
    std::atomic<bool> loading{false};
    std::atomic<bool> loaded{false};
    std::atomic<int> queuedRan{0};
    // A load in progress holds the pool's only thread until the shutdown has dropped the queue.
    std::atomic<bool> queued{false};
    pool.submit([&] {
        loading = true;
        // Without the queued flag the loop could see an empty queue and end before the four tasks
        // arrive.
        for (int i = 0; i < 5000 && (!queued || pool.queuedCount() > 0); ++i)
            std::this_thread::sleep_for(1ms);
        loaded = true;
    });
    while (!loading)
        std::this_thread::yield();
    for (int i = 0; i < 4; ++i)
        pool.submit([&] { ++queuedRan; });
    queued = true;
    EXPECT_EQ(testsupport::threadsNamed("norva-samples"), 1);

    SampleLoadingPool::shutdown();
    EXPECT_TRUE(loaded.load());  // the running load finished before the join
    EXPECT_EQ(queuedRan.load(), 0);
    EXPECT_FALSE(SampleLoadingPool::exists());
    EXPECT_EQ(testsupport::threadsNamedAfterJoin("norva-samples"), 0);
}

}  // namespace
