// The process-wide update handler: dependents registered through it, messages delivered at
// once, and deferred messages queued from any thread and delivered on the main thread.
#pragma once

#include "sdk/vst3/fobject.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace vst3 {

class UpdateHandler
{
public:
    static UpdateHandler& instance();

    // The main (user-interface) thread is the one that first touched the handler until a
    // caller binds another: the controller binds the thread it is initialised on.
    void bindMainThread();
    bool isMainThread() const;

    // Registration through the handler; the object must be an FObject (else kResultFalse).
    tresult addDependent(FUnknown* object, IDependent* dependent);
    tresult removeDependent(FUnknown* object, IDependent* dependent);
    // Tells the object's dependents at once, on the calling thread.
    tresult triggerUpdates(FUnknown* object, int32 message);
    // Queues a message for the object's dependents; safe from any thread. A message that is
    // already pending for the same object is not queued twice. The queue keeps the object
    // alive until the message is delivered or cancelled.
    tresult deferUpdates(FUnknown* object, int32 message);
    // Drops every pending message of the object.
    tresult cancelUpdates(FUnknown* object);

    // The pump, run by the controller's timer: delivers the messages that were pending when it
    // started, in the order they were queued. Does nothing off the main thread. Answers the
    // number of messages delivered.
    int32 processDeferredUpdates();
    int32 pendingCount() const;

private:
    UpdateHandler();

    struct Pending
    {
        FObject* object;  // holds one reference
        int32 message;
    };

    std::atomic<std::thread::id> mainThread_;
    mutable std::mutex mutex_;
    std::vector<Pending> pending_;
};

}  // namespace vst3
