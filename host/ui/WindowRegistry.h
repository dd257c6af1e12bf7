// The live windows by handle. Handles are never reused, so a message for a window that is gone
// finds nothing.
#pragma once

#include "host/ui/WinTypes.h"

#include <mutex>
#include <unordered_map>

class CWnd;

class WindowRegistry
{
public:
    HWND add(CWnd* window);
    void remove(HWND handle);
    // The window of a handle; only the user-interface thread may use what it answers.
    CWnd* find(HWND handle);
    bool exists(HWND handle);

private:
    std::mutex mutex_;
    std::unordered_map<HWND, CWnd*> windows_;
    HWND next_ = 0x10000;
};

WindowRegistry& windowRegistry();

// Records the calling thread as the user-interface thread.
void markUiThread();
