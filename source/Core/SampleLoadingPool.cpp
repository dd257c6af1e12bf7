/*
 * Keeps one pool behind a mutex; a get after shutdown builds a new one.
 */
#include "source/Core/SampleLoadingPool.h"

#include <memory>
#include <mutex>

namespace {

constexpr const char* kSamplesThreadName = "norva-samples";

std::mutex gPoolMutex;
std::unique_ptr<TaskThreadPool> gPool;

}  // namespace

TaskThreadPool& SampleLoadingPool::get(unsigned threadCount)
{
    std::lock_guard lock(gPoolMutex);
    if (!gPool)
        gPool = std::make_unique<TaskThreadPool>(threadCount, kSamplesThreadName);
    return *gPool;
}

bool SampleLoadingPool::exists()
{
    std::lock_guard lock(gPoolMutex);
    return gPool != nullptr;
}

void SampleLoadingPool::shutdown()
{
    // Moved out under the lock but destroyed outside it, so get and exists do not wait while its
    // threads are joined.
    std::unique_ptr<TaskThreadPool> pool;
    {
        std::lock_guard lock(gPoolMutex);
        pool = std::move(gPool);
    }
    if (!pool)
        return;
    pool->clearTaskQueue();
    pool.reset();
}
