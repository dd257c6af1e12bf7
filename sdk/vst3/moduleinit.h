// Hooks that run when the module is entered the first time and left the last time.
#pragma once

#include "sdk/vst3/ftypes.h"

#include <functional>

namespace vst3 {

using ModuleHook = std::function<void()>;

// Registers a function run on the first module entry; lower order values run first, equal
// values in registration order. Declare instances at namespace scope.
struct ModuleInitializer
{
    explicit ModuleInitializer(ModuleHook hook, uint32 order = 1000);
};

// Registers a function run on the last module exit, ordered like the initialisers.
struct ModuleTerminator
{
    explicit ModuleTerminator(ModuleHook hook, uint32 order = 1000);
};

// Counts entries: the first runs the initialisers, the last exit runs the terminators. An exit
// without a matching entry answers false.
bool enterModule(void* handle);
bool exitModule();
// The handle given to the first entry (the dlopen handle on Linux), or null.
void* moduleHandle();

}  // namespace vst3
