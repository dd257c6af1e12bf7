// A process-wide first-in first-out queue of deferred tasks run by one worker thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

class BackgroundTaskQueue
{
public:
    static BackgroundTaskQueue& instance();

    BackgroundTaskQueue() = default;
    ~BackgroundTaskQueue();
    BackgroundTaskQueue(const BackgroundTaskQueue&) = delete;
    BackgroundTaskQueue& operator=(const BackgroundTaskQueue&) = delete;

    // Queues a task; the first submission (or the first after stop) starts the worker.
    template <typename F>
    auto submit(F&& task) -> std::future<std::invoke_result_t<std::decay_t<F>>>
    {
        using Result = std::invoke_result_t<std::decay_t<F>>;
        auto packaged = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(task));
        std::future<Result> result = packaged->get_future();
        enqueue([packaged] { (*packaged)(); });
        return result;
    }

    // Sets the stop flag, wakes the worker and joins it. Tasks not yet started are dropped (their
    // futures report a broken promise). Called from the worker itself it cannot join: the
    // worker is let go and ends after its current task.
    void stop();
    bool isRunning() const;

private:
    void enqueue(std::function<void()> task);
    void run(unsigned long long generation);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable workerExited_;
    // Workers whose thread function has not returned yet, including one let go by a stop
    // from inside its own task; the destructor waits for them.
    int liveWorkers_ = 0;
    std::deque<std::function<void()>> tasks_;
    std::thread worker_;
    // Each started worker serves one generation; stop moves on to the next, so a worker that
    // is still finishing never competes with a newly started one.
    unsigned long long generation_ = 0;
    bool running_ = false;
};
