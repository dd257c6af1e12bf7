// A fixed set of worker threads serving one first-in first-out queue of tasks.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TaskThreadPool
{
public:
    // threadCount 0: one thread per processor core. The threads carry the given name.
    explicit TaskThreadPool(unsigned threadCount = 0, const char* threadName = "norva-pool");
    // Stops the threads and joins them: running tasks finish, queued tasks are dropped unrun.
    ~TaskThreadPool();
    TaskThreadPool(const TaskThreadPool&) = delete;
    TaskThreadPool& operator=(const TaskThreadPool&) = delete;

    void submit(std::function<void()> task);
    // Drops the queued tasks that have not started; answers how many were dropped.
    size_t clearTaskQueue();

    size_t queuedCount() const;
    size_t runningCount() const;
    size_t threadCount() const { return threads_.size(); }

private:
    void run(const char* threadName);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    size_t running_ = 0;
    bool stopping_ = false;
};
