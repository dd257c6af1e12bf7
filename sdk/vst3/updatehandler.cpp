/*
 * Passes change messages to an FObject's dependents, either at once or through a queue.
 * Registration and triggerUpdates go straight to the target object and leave the queue alone.
 * deferUpdates adds to pending_ under mutex_, and processDeferredUpdates empties it on the main
 * thread. Each queued entry owns one reference to its object, which is given up on delivery or by
 * cancelUpdates.
 */
#include "sdk/vst3/updatehandler.h"

namespace vst3 {

UpdateHandler& UpdateHandler::instance()
{
    static UpdateHandler handler;
    return handler;
}

UpdateHandler::UpdateHandler() : mainThread_(std::this_thread::get_id()) {}

void UpdateHandler::bindMainThread()
{
    mainThread_.store(std::this_thread::get_id());
}

bool UpdateHandler::isMainThread() const
{
    return mainThread_.load() == std::this_thread::get_id();
}

tresult UpdateHandler::addDependent(FUnknown* object, IDependent* dependent)
{
    FObject* target = FObject::unknownToObject(object);
    if (!target || !dependent)
        return kResultFalse;
    target->addDependent(dependent);
    return kResultOk;
}

tresult UpdateHandler::removeDependent(FUnknown* object, IDependent* dependent)
{
    FObject* target = FObject::unknownToObject(object);
    if (!target || !dependent)
        return kResultFalse;
    target->removeDependent(dependent);
    return kResultOk;
}

tresult UpdateHandler::triggerUpdates(FUnknown* object, int32 message)
{
    FObject* target = FObject::unknownToObject(object);
    if (!target)
        return kResultFalse;
    target->changed(message);
    return kResultOk;
}

tresult UpdateHandler::deferUpdates(FUnknown* object, int32 message)
{
    FObject* target = FObject::unknownToObject(object);
    if (!target)
        return kResultFalse;
    std::lock_guard lock(mutex_);
    // Checked before addRef, so references match entries: deferring messages 1, 1 and 2 for one
    // object leaves two entries and two references. A duplicate still answers kResultOk.
    for (const Pending& p : pending_)
        if (p.object == target && p.message == message)
            return kResultOk;
    target->addRef();
    pending_.push_back({target, message});
    return kResultOk;
}

tresult UpdateHandler::cancelUpdates(FUnknown* object)
{
    FObject* target = FObject::unknownToObject(object);
    if (!target)
        return kResultFalse;
    std::vector<Pending> dropped;
    {
        std::lock_guard lock(mutex_);
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->object == target) {
                dropped.push_back(*it);
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Released after unlocking, since the last reference may run a destructor that comes back to
    // this handler and its non-recursive mutex.
    for (const Pending& p : dropped)
        p.object->release();
    return kResultOk;
}

int32 UpdateHandler::processDeferredUpdates()
{
    if (!isMainThread())
        return 0;
    std::vector<Pending> batch;
    {
        std::lock_guard lock(mutex_);
        // Taking the whole queue lets changed() run without the lock. Messages that dependents
        // defer meanwhile land in the emptied queue and wait for the next call, so this loop
        // always ends.
        batch.swap(pending_);
    }
    for (const Pending& p : batch) {
        p.object->changed(p.message);
        p.object->release();
    }
    return static_cast<int32>(batch.size());
}

int32 UpdateHandler::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int32>(pending_.size());
}

}  // namespace vst3
