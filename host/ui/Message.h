// Messages between the host's windows: registered message names, posting from any thread and
// sending on the user-interface thread. Posted messages are delivered by the main loop in the
// order they were posted.
#pragma once

#include "host/ui/WinTypes.h"

#include <string_view>

// The number of a message name, the same for every caller in the process (from 0xC000 on).
UINT RegisterWindowMessage(std::string_view name);

// Queues a message for a window; any thread. False when the window does not exist.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Calls the window's procedure at once on the user-interface thread; from another thread the call
// is handed to the user-interface thread and waited for. 0 when the window does not exist.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// True on the thread that runs the windows.
bool isUiThread();
