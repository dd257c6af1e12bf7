/*
 * Collects start and stop functions and runs them around the module's lifetime. Hook objects
 * register themselves in one shared registry; the first entry runs the initialisers and the exit
 * that brings the count back to zero runs the terminators. Both lists are kept, so a later first
 * entry runs the initialisers again.
 */
#include "sdk/vst3/moduleinit.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace vst3 {

namespace {

struct Hook
{
    ModuleHook function;
    uint32 order;
};

struct HookRegistry
{
    std::vector<Hook> initializers;
    std::vector<Hook> terminators;
    std::mutex mutex;
    int entryCount = 0;
    void* handle = nullptr;
};

// A function-local static is built on first use, so hooks at namespace scope in other source files
// can register whatever order those files are initialised in.
HookRegistry& registry()
{
    static HookRegistry instance;
    return instance;
}

// Takes its own copy to sort, which leaves the registry in registration order. The stable sort
// keeps that order among equal values; empty functions are skipped.
void runInOrder(std::vector<Hook> hooks)
{
    std::stable_sort(hooks.begin(), hooks.end(),
                     [](const Hook& a, const Hook& b) { return a.order < b.order; });
    for (const Hook& hook : hooks)
        if (hook.function)
            hook.function();
}

}  // namespace

ModuleInitializer::ModuleInitializer(ModuleHook hook, uint32 order)
{
    HookRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    r.initializers.push_back({std::move(hook), order});
}

ModuleTerminator::ModuleTerminator(ModuleHook hook, uint32 order)
{
    HookRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    r.terminators.push_back({std::move(hook), order});
}

bool enterModule(void* handle)
{
    HookRegistry& r = registry();
    std::vector<Hook> hooks;
    {
        std::lock_guard lock(r.mutex);
        if (r.entryCount++ > 0)
            return true;
        r.handle = handle;
        // Copied under the lock but run after it is released: the mutex is not recursive, so a
        // hook calling moduleHandle would otherwise deadlock.
        hooks = r.initializers;
    }
    runInOrder(std::move(hooks));
    return true;
}

bool exitModule()
{
    HookRegistry& r = registry();
    std::vector<Hook> hooks;
    {
        std::lock_guard lock(r.mutex);
        if (r.entryCount == 0)
            return false;
        if (--r.entryCount > 0)
            return true;
        hooks = r.terminators;
    }
    runInOrder(std::move(hooks));
    // Cleared only now, so that terminators can still read the handle.
    std::lock_guard lock(r.mutex);
    r.handle = nullptr;
    return true;
}

void* moduleHandle()
{
    HookRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.handle;
}

}  // namespace vst3
