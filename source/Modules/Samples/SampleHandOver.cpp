/*
 * Keeps the last published sample record under a mutex, hands out copies of it, and carries a
 * rename back the other way. A rename is tied to the record's address, so one meant for a replaced
 * record has no effect.
 */
#include "source/Modules/Samples/SampleHandOver.h"

#include "source/Modules/Samples/OscSample.h"

void SampleHandOver::publish(std::shared_ptr<const OscSample> sample)
{
    // Built before the lock is taken, so the string and marker copies do not hold up a reader.
    PublishedSample next;
    if (sample) {
        next.path = sample->path;
        next.name = sample->displayName;
        next.sliceMarkers = sample->sliceMarkers;
    }
    next.sample = std::move(sample);
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(current_, next);
    // next, the record published before, is released outside the lock.
}

PublishedSample SampleHandOver::current() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

void SampleHandOver::renameTo(const OscSample* record, const std::string& path, const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!record || current_.sample.get() != record)
        return;
    current_.path = path;
    current_.name = name;
    rename_ = {record, path, name};
}

bool SampleHandOver::takeRename(const OscSample* record, std::string& path, std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!rename_.record)
        return false;
    const bool ours = rename_.record == record;
    if (ours) {
        path = std::move(rename_.path);
        name = std::move(rename_.name);
    }
    // The request is cleared even when it names another record, so it is looked at only once.
    rename_ = {};
    return ours;
}
