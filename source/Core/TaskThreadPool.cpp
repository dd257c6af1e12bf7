/*
 * Worker threads sleep on one condition variable and take tasks from the front of a shared queue.
 * The mutex guards the queue, the running count and the stop flag, and is released while a task
 * runs, so tasks may themselves submit more.
 */
#include "source/Core/TaskThreadPool.h"

#include <pthread.h>

#include <algorithm>

TaskThreadPool::TaskThreadPool(unsigned threadCount, const char* threadName)
{
    // hardware_concurrency may answer 0, hence the lower bound of one thread.
    if (threadCount == 0)
        threadCount = std::max(1u, std::thread::hardware_concurrency());
    threads_.reserve(threadCount);
    // Only the pointer is captured, so the name must stay valid until each thread has read it.
    for (unsigned i = 0; i < threadCount; ++i)
        threads_.emplace_back([this, threadName] { run(threadName); });
}

TaskThreadPool::~TaskThreadPool()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so no worker can miss it between testing the condition and going to
        // sleep.
        stopping_ = true;
        dropped.swap(tasks_);
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void TaskThreadPool::submit(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

size_t TaskThreadPool::clearTaskQueue()
{
    // Declared before the lock and so destroyed after its release: a task whose destruction calls
    // the pool would otherwise deadlock.
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(tasks_);
    return dropped.size();
}

size_t TaskThreadPool::queuedCount() const
{
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

size_t TaskThreadPool::runningCount() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

void TaskThreadPool::run(const char* threadName)
{
    pthread_setname_np(pthread_self(), threadName);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_)
            return;
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        ++running_;
        lock.unlock();
        try {
            task();
        } catch (...) {
            // A failing task ends alone; the thread serves the next.
        }
        task = nullptr;  // what the task holds is let go outside the lock
        lock.lock();
        --running_;
    }
}
