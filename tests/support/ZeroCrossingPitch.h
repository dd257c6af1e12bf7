// The frequency of a stereo signal's mono sum over a range of frames, from its rising zero
// crossings placed linearly between samples: the count of whole periods over the time they span.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// 0 when the range holds fewer than three rising crossings.
inline double zeroCrossingFrequency(const std::vector<float>& left, const std::vector<float>& right,
                                    int64_t begin, int64_t end, double rate)
{
    double first = -1.0, last = -1.0;
    int64_t crossings = 0;
    const auto size = static_cast<int64_t>(std::min(left.size(), right.size()));
    for (int64_t i = std::max<int64_t>(begin, 1); i < end && i < size; ++i) {
        const double a = double(left[size_t(i - 1)]) + right[size_t(i - 1)];
        const double b = double(left[size_t(i)]) + right[size_t(i)];
        if (a < 0.0 && b >= 0.0) {
            const double at = double(i - 1) + a / (a - b);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings < 3 ? 0.0 : double(crossings - 1) * rate / (last - first);
}

// The same from the median time between rising crossings: a block the sound lost or repeated
// (a late cycle of a loaded audio server) moves a few periods, not the estimate.
inline double medianCrossingFrequency(const std::vector<float>& left, const std::vector<float>& right,
                                      int64_t begin, int64_t end, double rate)
{
    std::vector<double> periods;
    double previous = -1.0;
    const auto size = static_cast<int64_t>(std::min(left.size(), right.size()));
    for (int64_t i = std::max<int64_t>(begin, 1); i < end && i < size; ++i) {
        const double a = double(left[size_t(i - 1)]) + right[size_t(i - 1)];
        const double b = double(left[size_t(i)]) + right[size_t(i)];
        if (a < 0.0 && b >= 0.0) {
            const double at = double(i - 1) + a / (a - b);
            if (previous >= 0.0)
                periods.push_back(at - previous);
            previous = at;
        }
    }
    if (periods.size() < 2)
        return 0.0;
    const auto middle = periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2);
    std::nth_element(periods.begin(), middle, periods.end());
    return rate / *middle;
}

}  // namespace testsupport
