// The frequency of a steady tone to a small fraction of a cent: the phase its fundamental advances
// between two Hann-windowed stretches of the signal, refined from a first guess in two steps (a
// short gap that leaves no doubt about whole turns, then a long one for the precision).
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace testsupport {

// The windowed component at `frequency` of `length` frames from `begin`, phased from frame 0.
inline std::complex<double> componentAt(const std::vector<float>& signal, int64_t begin, int64_t length,
                                        double frequency, double rate)
{
    std::complex<double> sum;
    for (int64_t n = 0; n < length; ++n) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(n) / double(length));
        const double phase = -2.0 * std::numbers::pi * frequency * double(begin + n) / rate;
        sum += double(signal[size_t(begin + n)]) * window * std::polar(1.0, phase);
    }
    return sum;
}

// The frequency near `guess` (within a quarter of the distance between harmonics' ambiguity,
// about 10 Hz) of the tone in [begin, end); 0 when the range is too short.
inline double phaseFrequency(const std::vector<float>& signal, int64_t begin, int64_t end, double guess,
                             double rate)
{
    const auto length = static_cast<int64_t>(rate * 0.05);
    double frequency = guess;
    for (const double gapSeconds : {0.02, 0.2}) {
        const auto gap = static_cast<int64_t>(rate * gapSeconds);
        if (begin + gap + length > end || end > static_cast<int64_t>(signal.size()))
            return 0.0;
        const std::complex<double> first = componentAt(signal, begin, length, frequency, rate);
        const std::complex<double> second = componentAt(signal, begin + gap, length, frequency, rate);
        frequency += std::arg(second * std::conj(first)) * rate / (2.0 * std::numbers::pi * double(gap));
    }
    return frequency;
}

}  // namespace testsupport
