// The frequency of a stereo signal's mono sum over a range of frames, from its rising zero
// crossings placed linearly between samples: the count of whole periods over the time they span.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// Where the mono sum rises through zero within a range, in frames placed between samples.
inline std::vector<double> risingZeroCrossings(const std::vector<float>& left,
                                               const std::vector<float>& right, int64_t begin, int64_t end)
{
    std::vector<double> crossings;
    const auto size = static_cast<int64_t>(std::min(left.size(), right.size()));
    for (int64_t i = std::max<int64_t>(begin, 1); i < end && i < size; ++i) {
        const double a = double(left[size_t(i - 1)]) + right[size_t(i - 1)];
        const double b = double(left[size_t(i)]) + right[size_t(i)];
        if (a < 0.0 && b >= 0.0)
            crossings.push_back(double(i - 1) + a / (a - b));
    }
    return crossings;
}

// 0 when the range holds fewer than three rising crossings.
inline double zeroCrossingFrequency(const std::vector<float>& left, const std::vector<float>& right,
                                    int64_t begin, int64_t end, double rate)
{
    const std::vector<double> crossings = risingZeroCrossings(left, right, begin, end);
    if (crossings.size() < 3)
        return 0.0;
    return double(crossings.size() - 1) * rate / (crossings.back() - crossings.front());
}

// The same from the median time between rising crossings: a block the sound lost or repeated
// (a late cycle of a loaded audio server) moves a few periods, not the estimate.
inline double medianCrossingFrequency(const std::vector<float>& left, const std::vector<float>& right,
                                      int64_t begin, int64_t end, double rate)
{
    const std::vector<double> crossings = risingZeroCrossings(left, right, begin, end);
    std::vector<double> periods;
    for (size_t i = 1; i < crossings.size(); ++i)
        periods.push_back(crossings[i] - crossings[i - 1]);
    if (periods.size() < 2)
        return 0.0;
    const auto middle = periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2);
    std::nth_element(periods.begin(), middle, periods.end());
    return rate / *middle;
}

}  // namespace testsupport
