// Runs the user-interface thread's main loop until a condition of a test holds or the time is up;
// whether it held.
#pragma once

#include "support/WaitFor.h"

#include <glib.h>

#include <chrono>
#include <thread>

namespace testsupport {

template <typename Condition>
bool runLoopUntil(Condition done, int seconds = 5)
{
    auto end = std::chrono::steady_clock::now() + scaledLimit(std::chrono::seconds(seconds));
    while (!done() && std::chrono::steady_clock::now() < end)
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
}

}  // namespace testsupport
