// Runs a function once on the main (user-interface) thread: background work hands its result
// back through the update handler, whose deferred messages the controller's timer delivers.
#pragma once

#include "sdk/vst3/fobject.h"

#include <atomic>
#include <functional>

class MainThreadInvoker : public vst3::FObject
{
    VST3_CLASS_ID("MainThreadInvoker", vst3::FObject)
public:
    // Schedules the function and returns at once; callable from any thread. While the module
    // is closed (between its last exit and its next entry) the function is dropped unrun.
    static void invoke(std::function<void()> function);

    // Drops every scheduled function unrun and refuses new ones until reopen; the module's
    // exit runs it so that no code of the module runs after the module was left.
    static void cancelAll();
    static void reopen();
    // Functions scheduled and not yet run or dropped.
    static int pendingCount();

    void update(vst3::FUnknown* changedUnknown, vst3::int32 message) override;

private:
    explicit MainThreadInvoker(std::function<void()> function);
    ~MainThreadInvoker() override;

    // Ends the invoker's life once, either way: detaches it and releases its own reference.
    // Answers false when it had already ended.
    bool finish();

    std::function<void()> function_;
    std::atomic<bool> finished_{false};
};
