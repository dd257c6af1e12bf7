#include "source/Core/MainThreadInvoker.h"

#include "sdk/vst3/moduleinit.h"
#include "sdk/vst3/updatehandler.h"

#include <algorithm>
#include <mutex>
#include <vector>

using namespace vst3;

namespace {

struct InvokerRegistry
{
    std::mutex mutex;
    std::vector<MainThreadInvoker*> live;
    bool open = true;
};

InvokerRegistry& registry()
{
    static InvokerRegistry instance;
    return instance;
}

// Functions handed over during the module's exit (by the hooks that stop the worker threads)
// are dropped as well: the cancellation runs after every other hook except the very last.
constexpr uint32 kCancelOrder = 2147483646;

ModuleInitializer gReopenInvokers([] { MainThreadInvoker::reopen(); }, 0);
ModuleTerminator gCancelInvokers([] { MainThreadInvoker::cancelAll(); }, kCancelOrder);

}  // namespace

MainThreadInvoker::MainThreadInvoker(std::function<void()> function) : function_(std::move(function)) {}

MainThreadInvoker::~MainThreadInvoker() = default;

void MainThreadInvoker::invoke(std::function<void()> function)
{
    auto* invoker = new MainThreadInvoker(std::move(function));  // its own reference
    InvokerRegistry& r = registry();
    std::unique_lock lock(r.mutex);
    if (!r.open) {
        lock.unlock();
        invoker->finished_.store(true);
        invoker->release();
        return;
    }
    // Registered and queued under the registry's lock, so that a cancellation sees either
    // nothing of the invoker or all of it.
    r.live.push_back(invoker);
    UpdateHandler& handler = UpdateHandler::instance();
    handler.addDependent(invoker, invoker);
    handler.deferUpdates(invoker, IDependent::kChanged);
}

void MainThreadInvoker::update(FUnknown* changedUnknown, int32 message)
{
    if (changedUnknown != static_cast<FUnknown*>(this) || message != IDependent::kChanged)
        return;
    // The delivery holds its own reference: the object outlives the release in finish().
    if (!finish())
        return;
    std::function<void()> function = std::move(function_);
    try {
        function();
    } catch (...) {
        // A failing function must not break the delivery of the others.
    }
}

bool MainThreadInvoker::finish()
{
    if (finished_.exchange(true))
        return false;
    {
        InvokerRegistry& r = registry();
        std::lock_guard lock(r.mutex);
        std::erase(r.live, this);
    }
    UpdateHandler& handler = UpdateHandler::instance();
    handler.cancelUpdates(this);
    handler.removeDependent(this, this);
    release();
    return true;
}

void MainThreadInvoker::cancelAll()
{
    InvokerRegistry& r = registry();
    std::vector<MainThreadInvoker*> taken;
    {
        std::lock_guard lock(r.mutex);
        r.open = false;
        taken = r.live;
        for (MainThreadInvoker* invoker : taken)
            invoker->addRef();
    }
    for (MainThreadInvoker* invoker : taken) {
        invoker->finish();
        invoker->release();
    }
}

void MainThreadInvoker::reopen()
{
    InvokerRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    r.open = true;
}

int MainThreadInvoker::pendingCount()
{
    InvokerRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    return static_cast<int>(r.live.size());
}
