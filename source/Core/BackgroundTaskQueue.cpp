/*
 * Passes tasks from any thread to one worker, which takes them from the front of a deque. The
 * mutex guards all members, and the worker is started on demand. A worker ends when it sees that
 * the generation has moved past its own, which is how stop reaches it.
 */
#include "source/Core/BackgroundTaskQueue.h"

BackgroundTaskQueue& BackgroundTaskQueue::instance()
{
    static BackgroundTaskQueue queue;
    return queue;
}

BackgroundTaskQueue::~BackgroundTaskQueue()
{
    stop();
    std::unique_lock lock(mutex_);
    // A worker detached by stop may still be about to use these members, so its exit is awaited
    // here.
    workerExited_.wait(lock, [this] { return liveWorkers_ == 0; });
}

void BackgroundTaskQueue::enqueue(std::function<void()> task)
{
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (!running_) {
        running_ = true;
        ++liveWorkers_;
        worker_ = std::thread([this, generation = generation_] { run(generation); });
    }
    wake_.notify_one();
}

void BackgroundTaskQueue::run(unsigned long long generation)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return generation_ != generation || !tasks_.empty(); });
        if (generation_ != generation) {
            --liveWorkers_;
            workerExited_.notify_all();
            return;
        }
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        // Unlocked while the task runs, so the task may itself queue work or call stop.
        lock.unlock();
        task();
        lock.lock();
    }
}

void BackgroundTaskQueue::stop()
{
    std::thread worker;
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        tasks_.clear();
        running_ = false;
        // Moving the handle out leaves worker_ free for a new thread, and lets the join happen
        // without the mutex that the ending worker needs.
        worker = std::move(worker_);
    }
    wake_.notify_all();
    if (!worker.joinable())
        return;
    if (worker.get_id() == std::this_thread::get_id())
        worker.detach();
    else
        worker.join();
}

bool BackgroundTaskQueue::isRunning() const
{
    std::lock_guard lock(mutex_);
    return running_;
}
