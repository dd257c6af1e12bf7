// The worst single sample of a process that repeats with a period of `kCycle` samples (every
// partition length of the convolvers divides it): each position of the cycle keeps the least time
// it took over the repeats, and the worst is the largest of those. A preemption of the benchmark
// thread on a busy machine lands on one repeat of a position, not on all, so it drops out; the
// plain largest time, preemptions included, is kept beside it.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <vector>

class WorstSampleTimer
{
public:
    static constexpr int64_t kCycle = 16384;

    WorstSampleTimer() : least_(kCycle, std::numeric_limits<double>::max()) {}

    template <typename F>
    void time(F&& process)
    {
        const auto start = std::chrono::steady_clock::now();
        process();
        const auto end = std::chrono::steady_clock::now();
        const double ns = std::chrono::duration<double, std::nano>(end - start).count();
        double& least = least_[static_cast<size_t>(n_ % kCycle)];
        least = std::min(least, ns);
        largest_ = std::max(largest_, ns);
        ++n_;
    }

    // The worst position's least time (0 until every position ran once).
    double worstNs() const
    {
        if (n_ < kCycle)
            return 0.0;
        return *std::max_element(least_.begin(), least_.end());
    }
    double largestNs() const { return largest_; }

private:
    std::vector<double> least_;
    double largest_ = 0.0;
    int64_t n_ = 0;
};
