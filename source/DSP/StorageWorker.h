// A thread of the processor that makes what the audio and the message thread ask for and should
// not make themselves: the filter models the audio thread asks for, the oscillator storage of a
// slot the editor switched. A thread raises the flag after leaving its request and wakes the
// worker (a futex wake, only while the worker sleeps on the flag); the worker sleeps until the
// flag is raised and then runs the build pass. Nothing here waits on the audio thread or makes it
// wait.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

class StorageWorker
{
public:
    // Starts the thread; `build` runs on it each time the flag was raised.
    explicit StorageWorker(std::function<void()> build);
    // Stops the thread and waits for it.
    ~StorageWorker();
    StorageWorker(const StorageWorker&) = delete;
    StorageWorker& operator=(const StorageWorker&) = delete;

    // The flag the filters raise.
    std::atomic<uint32_t>& requestFlag() { return requested_; }
    // Build passes run so far.
    uint64_t passes() const { return passes_.load(std::memory_order_acquire); }

private:
    void run();

    std::function<void()> build_;
    std::atomic<uint32_t> requested_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> passes_{0};
    std::thread thread_;
};
