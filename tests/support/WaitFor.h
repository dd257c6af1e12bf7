// Polls a condition of a test until it holds or the time is up; whether it held.
#pragma once

#include <chrono>
#include <thread>

namespace testsupport {

template <class Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds limit = std::chrono::milliseconds(2000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace testsupport
