/*
 * Holds at most one dlopen handle: Load frees the old one first, Attach refuses a second, and
 * Detach gives it up without dlclose.
 */
#include "host/audio/dll/AutoDll.h"

#include <dlfcn.h>

CAutoDll::~CAutoDll()
{
    // Calls dlclose directly, as a virtual call here would no longer reach a subclass's Unload.
    if (handle_)
        ::dlclose(handle_);
}

bool CAutoDll::Load(const char* name, int flags)
{
    Unload();
    if (!name)
        return false;
    handle_ = ::dlopen(name, flags ? flags : RTLD_LAZY | RTLD_LOCAL);
    flags_ = flags;
    return handle_ != nullptr;
}

void CAutoDll::Unload()
{
    if (handle_)
        ::dlclose(handle_);
    handle_ = nullptr;
}

bool CAutoDll::Attach(void* handle)
{
    if (handle_)
        return false;
    handle_ = handle;
    return handle_ != nullptr;
}

bool CAutoDll::Detach()
{
    if (!handle_)
        return false;
    handle_ = nullptr;
    return true;
}

void* CAutoDll::Symbol(const char* name) const
{
    return handle_ && name ? ::dlsym(handle_, name) : nullptr;
}
