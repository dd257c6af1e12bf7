/*
 * Runs the build function on its own thread when the flag is raised.
 */
#include "source/DSP/StorageWorker.h"

#include <utility>

StorageWorker::StorageWorker(std::function<void()> build)
    : build_(std::move(build)), thread_([this] { run(); })
{}

StorageWorker::~StorageWorker()
{
    // Stored before the flag, so the woken worker sees the stop.
    stopping_.store(true, std::memory_order_release);
    requested_.store(1, std::memory_order_release);
    requested_.notify_one();
    thread_.join();
}

void StorageWorker::run()
{
    while (!stopping_.load(std::memory_order_acquire)) {
        // Cleared before building, so a request raised meanwhile gets another pass.
        if (requested_.exchange(0, std::memory_order_acq_rel) != 0 &&
            !stopping_.load(std::memory_order_acquire)) {
            build_();
            passes_.fetch_add(1, std::memory_order_acq_rel);
            continue;
        }
        requested_.wait(0, std::memory_order_acquire);
    }
}
