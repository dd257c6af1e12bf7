/*
 * Runs a build callback on its own thread whenever a flag is raised, and sleeps on that flag
 * between passes.
 */
#include "source/DSP/Filters/FilterModelWorker.h"

#include <utility>

FilterModelWorker::FilterModelWorker(std::function<void()> build)
    : build_(std::move(build)), thread_([this] { run(); })
{}

FilterModelWorker::~FilterModelWorker()
{
    stopping_.store(true, std::memory_order_release);
    // Notifying alone would not end the wait, which returns only once the value differs from 0.
    requested_.store(1, std::memory_order_release);
    requested_.notify_one();
    thread_.join();
}

void FilterModelWorker::run()
{
    while (!stopping_.load(std::memory_order_acquire)) {
        // Cleared before building, so a request made during a build leads to another pass.
        if (requested_.exchange(0, std::memory_order_acq_rel) != 0 &&
            !stopping_.load(std::memory_order_acquire)) {
            build_();
            passes_.fetch_add(1, std::memory_order_acq_rel);
            continue;
        }
        requested_.wait(0, std::memory_order_acquire);
    }
}
