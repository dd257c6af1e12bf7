// Amplitudes of the bins of a real block (a power of two long): 2 |X_k| / n, so a sine of
// amplitude a reads a in its bin.
#pragma once

#include "sdk/fft/Fft.h"

#include <cmath>
#include <vector>

inline std::vector<double> binAmplitudes(const float* x, int n)
{
    const fft::Setup* setup = fft::Setup::get(n, fft::Kind::Real);
    fft::AlignedBuffer in{size_t(n)}, out{size_t(n)}, work{setup->workFloatCount()};
    for (int i = 0; i < n; ++i)
        in[size_t(i)] = x[i];
    setup->transformOrdered(in.data(), out.data(), work.data(), fft::Direction::Forward);
    std::vector<double> amplitudes(size_t(n / 2), 0.0);
    amplitudes[0] = std::fabs(out[0]) / n;
    for (int k = 1; k < n / 2; ++k)
        amplitudes[size_t(k)] = 2.0 * std::hypot(out[size_t(2 * k)], out[size_t(2 * k + 1)]) / n;
    return amplitudes;
}

inline double decibels(double amplitude)
{
    return 20.0 * std::log10(std::max(amplitude, 1e-30));
}
