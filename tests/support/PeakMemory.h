#pragma once

// How much the resident memory peaks while a piece of code runs, measured in a forked child so
// that earlier allocations of the test process do not hide the peak.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// The growth of the peak resident set in bytes while `work` runs; -1 when the child failed.
inline int64_t peakMemoryGrowth(const std::function<void()>& work)
{
    int channel[2];
    if (pipe(channel) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        work();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        const int64_t growth = (int64_t(after.ru_maxrss) - before.ru_maxrss) * 1024;
        const bool sent = write(channel[1], &growth, sizeof growth) == sizeof growth;
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    int64_t growth = -1;
    if (child < 0 || read(channel[0], &growth, sizeof growth) != sizeof growth) {
        growth = -1;
    }
    close(channel[0]);
    int status = 0;
    if (child > 0) {
        waitpid(child, &status, 0);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? growth : -1;
}

// peakMemoryGrowth of the work, with the row's name, wall time and peak growth printed for the
// record (times are reported, never asserted).
inline int64_t reportedPeakMemoryGrowth(const std::string& row, const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    const int64_t growth = peakMemoryGrowth(work);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-48s %.3f s, peak +%.1f MB\n", row.c_str(), seconds, double(growth) / 1e6);
    return growth;
}

}  // namespace testsupport
