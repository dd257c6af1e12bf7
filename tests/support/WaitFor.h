// Polls a condition of a test until it holds or the time is up; whether it held. Every limit is
// the one of an idle machine stretched by the machine's load, so that a test waits longer, never
// fails sooner, when other work shares the cores.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace testsupport {

// How much longer than on an idle machine things take now: the load per core of the last minute,
// 1 to 8.
inline double loadScale()
{
    double load[1] = {0};
    if (::getloadavg(load, 1) != 1)
        return 1;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp(load[0] / cores, 1.0, 8.0);
}

// A limit of an idle machine stretched by the load.
inline std::chrono::milliseconds scaledLimit(std::chrono::milliseconds limit)
{
    return std::chrono::milliseconds(
        static_cast<long long>(static_cast<double>(limit.count()) * loadScale()));
}

// Gives another program the time it needs on an idle machine to take what it was sent, stretched
// by the load (for programs that tell no event a test could wait on).
inline void settle(std::chrono::milliseconds idleTime)
{
    std::this_thread::sleep_for(scaledLimit(idleTime));
}

template <class Predicate>
bool waitFor(Predicate done, std::chrono::milliseconds limit = std::chrono::milliseconds(2000))
{
    const auto end = std::chrono::steady_clock::now() + scaledLimit(limit);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace testsupport
