// A system library opened the first time the module needs it rather than named by the module, so
// that a host loading the module does not map and relocate it (and what it brings) for work most
// sessions never do. Its functions are reached through a table of pointers taken with resolve().
#pragma once

#include <dlfcn.h>

namespace platform {

// Opens the library by its soname (the ABI the table's prototypes were compiled against) for the
// rest of the process; null when it cannot be opened.
inline void* openLibrary(const char* soname)
{
    return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

// Sets `function` to the library's symbol `name`; false when it has none.
template <class Function>
bool resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace platform
