/*
 * Checks that tasks run one after another in the order they were submitted, that stopping drops
 * the waiting ones, and that a later submission starts the queue again.
 */
#include "source/Core/BackgroundTaskQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

TEST(BackgroundTaskQueue, RunsTasksInOrderAndReturnsResults)
{
    BackgroundTaskQueue queue;
    EXPECT_FALSE(queue.isRunning());
    std::vector<int> order;
    std::vector<std::future<int>> results;
    for (int i = 0; i < 20; ++i)
        results.push_back(queue.submit([i, &order] {
            // The vector needs no lock: one task runs at a time, and the test reads it after get()
            // has returned for each of them.
            order.push_back(i);
            return i * i;
        }));
    EXPECT_TRUE(queue.isRunning());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(results[i].get(), i * i);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(BackgroundTaskQueue, StopDropsWaitingTasksAndASubmissionRestarts)
{
    BackgroundTaskQueue queue;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<bool> started{false};
    auto first = queue.submit([&] {
        started = true;
        gate.wait();
        return 1;
    });
    auto dropped = queue.submit([] { return 2; });
    while (!started)
        std::this_thread::yield();
    std::thread stopper([&] { queue.stop(); });
    // The gate stays shut until the stop has begun. Opened earlier, it could let the second task
    // run before the stop drops it.
    while (queue.isRunning())
        std::this_thread::yield();
    release.set_value();
    stopper.join();
    EXPECT_EQ(first.get(), 1);
    EXPECT_THROW(dropped.get(), std::future_error);

    EXPECT_EQ(queue.submit([] { return 3; }).get(), 3);
    queue.stop();
}

TEST(BackgroundTaskQueue, StopFromTheWorkerItselfDoesNotDeadlock)
{
    BackgroundTaskQueue queue;
    // Here stop() runs on the worker's own thread, which can't wait for itself to end.
    auto done = queue.submit([&queue] {
        queue.stop();
        return true;
    });
    EXPECT_TRUE(done.get());
    EXPECT_FALSE(queue.isRunning());
}
