#include "source/Modules/Samples/SampleLoadJob.h"

#include "source/Core/SampleLoadingPool.h"

TaskThreadPool& getSampleThreadPool()
{
    return SampleLoadingPool::get();
}

SampleLoadJob::SampleLoadJob(TaskThreadPool* pool) : pool_(pool)
{
    // No load has run: the progress reads 0 until the first one, and the job is not busy.
    status_.progress.store(0.0);
}

SampleLoadJob::~SampleLoadJob()
{
    stop();
}

void SampleLoadJob::start(std::shared_ptr<libsfz::Sound> sound, Filter filter, Fallback fallback)
{
    stop();
    sound_ = std::move(sound);
    if (!sound_)
        return;
    const int count = (int)sound_->samples().size();
    failed_.store(0);
    if (count == 0) {
        finish(sound_);
        return;
    }
    status_.progress.store(0.0);
    done_.store(0);
    cancelled_.store(false);
    status_.busy.store(true, std::memory_order_relaxed);
    pending_.clear();
    pending_.reserve((size_t)count);
    TaskThreadPool& pool = pool_ ? *pool_ : getSampleThreadPool();
    for (const auto& [key, sample] : sound_->samples()) {
        if (cancelled_.load())
            break;
        // Each task keeps its own copies of the filter and the fallback, and the instrument alive.
        auto task = std::make_shared<std::packaged_task<void()>>(
            [this, soundRef = sound_, samplePtr = sample.get(), key = key, count, filter, fallback] {
                runTask(soundRef, *samplePtr, key, count, filter, fallback);
            });
        pending_.push_back(task->get_future());
        pool.submit([task] { (*task)(); });
    }
}

void SampleLoadJob::publish(std::shared_ptr<libsfz::Sound> sound)
{
    stop();
    sound_ = std::move(sound);
    if (!sound_)
        return;
    failed_.store(0);
    finish(sound_);
}

void SampleLoadJob::stop()
{
    cancelled_.store(true);
    wait();
    pending_.clear();
    status_.busy.store(false, std::memory_order_relaxed);
}

void SampleLoadJob::wait()
{
    // A task that the pool dropped unrun (module unload) leaves its future ready as well.
    for (std::future<void>& future : pending_)
        if (future.valid())
            future.wait();
}

void SampleLoadJob::raiseProgress(double value)
{
    double current = status_.progress.load();
    while (value > current && !status_.progress.compare_exchange_weak(current, value)) {
    }
}

void SampleLoadJob::reportFailure(libsfz::Sample& sample, const std::string& key, const Fallback& fallback)
{
    if (errorSink_)
        errorSink_(key);
    if (fallback) {
        try {
            fallback(sample);
        } catch (...) {
            // A failing fallback leaves the sample as it is; the load goes on.
        }
    }
    failed_.fetch_add(1);
    changed_.store(true);
}

void SampleLoadJob::runTask(const std::shared_ptr<libsfz::Sound>& sound, libsfz::Sample& sample,
                            const std::string& key, int count, const Filter& filter, const Fallback& fallback)
{
    if (cancelled_.load())
        return;
    bool loaded = false;
    try {
        loaded = (filter && filter(sample)) || sample.load();
    } catch (...) {
        // A filter or load that throws counts as a failed sample, so that the load still ends.
        loaded = false;
    }
    if (!loaded)
        reportFailure(sample, key, fallback);
    const int done = done_.fetch_add(1) + 1;
    raiseProgress((double)done / (double)(count + 1));
    if (done == count && !cancelled_.load())
        finish(sound);
}

void SampleLoadJob::finish(const std::shared_ptr<libsfz::Sound>& sound)
{
    const bool fresh = published_.load() != sound.get();
    if (fresh) {
        for (libsfz::Region& region : sound->regions())
            region.prepare();
        sound->prepareRoundRobin();
    }
    {
        std::lock_guard lock(ownersMutex_);
        std::shared_ptr<libsfz::Sound> replaced;
        if (publishedOwner_ && publishedOwner_ != sound)
            replaced = std::move(publishedOwner_);
        publishedOwner_ = sound;
        published_.exchange(sound.get());
        // Read after the exchange: a block counted later reads the new instrument.
        if (replaced)
            retired_.emplace_back(std::move(replaced), clock_ != nullptr ? clock_->starts.load() : 0);
    }
    if (finished_)
        finished_(*sound);
    status_.progress.store(1.0);
    status_.busy.store(false, std::memory_order_relaxed);
}

void SampleLoadJob::releaseRetired()
{
    std::vector<std::shared_ptr<libsfz::Sound>> freed;
    {
        std::lock_guard lock(ownersMutex_);
        const bool idle = clock_ == nullptr || !clock_->inBlock.load();
        const uint64_t starts = clock_ != nullptr ? clock_->starts.load() : 0;
        std::erase_if(retired_, [&](auto& entry) {
            if (!idle && entry.second >= starts)
                return false;
            freed.push_back(std::move(entry.first));
            return true;
        });
    }
}
