/*
 * Hands out window handles under one mutex and turns a handle back into its window, or null after
 * removal.
 */
#include "host/ui/WindowRegistry.h"

HWND WindowRegistry::add(CWnd* window)
{
    std::lock_guard lock(mutex_);
    HWND handle = next_;
    // The first window gets 0x10000, the next 0x10004, so 0 stays free to mean no window.
    next_ += 4;
    windows_[handle] = window;
    return handle;
}

void WindowRegistry::remove(HWND handle)
{
    std::lock_guard lock(mutex_);
    windows_.erase(handle);
}

CWnd* WindowRegistry::find(HWND handle)
{
    std::lock_guard lock(mutex_);
    auto found = windows_.find(handle);
    return found == windows_.end() ? nullptr : found->second;
}

bool WindowRegistry::exists(HWND handle)
{
    return find(handle) != nullptr;
}

WindowRegistry& windowRegistry()
{
    static WindowRegistry* instance = new WindowRegistry;  // posting threads may outlive statics
    return *instance;
}
