// Shared steps of the web request tests: the test thread plays the main thread and pumps the
// update handler the way the controller's timer does.
#pragma once

#include "LoopbackListener.h"
#include "sdk/vst3/updatehandler.h"
#include "source/Core/MainThreadInvoker.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>

namespace testsupport {

// Requests to the test server go direct, whatever proxy the environment names.
inline void clearProxyEnvironment()
{
    for (const char* name :
         {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        ::unsetenv(name);
}

class MainThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearProxyEnvironment();
        vst3::UpdateHandler::instance().bindMainThread();
        MainThreadInvoker::reopen();
    }

    // Delivers deferred calls until the condition holds or the time is up.
    template <typename Condition>
    static bool pumpUntil(Condition done, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + testsupport::scaledLimit(limit);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            vst3::UpdateHandler::instance().processDeferredUpdates();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    static void pumpFor(std::chrono::milliseconds time)
    {
        pumpUntil([] { return false; }, time);
    }
};

// A port of this machine on which nothing listens.
inline int closedLocalPort()
{
    return LoopbackListener().port();  // free again once the listener is gone
}

// How many threads of this process carry the name.
inline int threadsNamed(const std::string& name)
{
    int count = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (dirent* entry = ::readdir(tasks)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string text;
            std::getline(comm, text);
            count += text == name ? 1 : 0;
        }
        ::closedir(tasks);
    }
    return count;
}

// The same after the named threads were joined: a joined thread's entry leaves /proc a moment
// after the join returns (the kernel finishes its exit on its own), so the count is read again
// for up to two seconds until none is left.
inline int threadsNamedAfterJoin(const std::string& name)
{
    int count = threadsNamed(name);
    for (int i = 0; i < 200 && count != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = threadsNamed(name);
    }
    return count;
}

}  // namespace testsupport
