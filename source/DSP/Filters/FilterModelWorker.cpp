#include "source/DSP/Filters/FilterModelWorker.h"

#include <chrono>
#include <utility>

FilterModelWorker::FilterModelWorker(std::function<void()> build)
    : build_(std::move(build)), thread_([this] { run(); })
{}

FilterModelWorker::~FilterModelWorker()
{
    stopping_.store(true, std::memory_order_release);
    thread_.join();
}

void FilterModelWorker::run()
{
    while (!stopping_.load(std::memory_order_acquire)) {
        if (requested_.exchange(0, std::memory_order_acq_rel) != 0) {
            build_();
            passes_.fetch_add(1, std::memory_order_acq_rel);
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
