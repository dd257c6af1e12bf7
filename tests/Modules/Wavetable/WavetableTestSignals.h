// Signals and files the wavetable tests share: one harmonic of a frame, a band-limited saw, and
// mono files written as the table writer writes them.
#pragma once

#include "source/Modules/AudioFile/SoundFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace wavetabletest {

constexpr int kFrameSize = 2048;

// Harmonic k of one 2,048-sample frame as amplitude and phase (cosine phase 0).
inline std::complex<double> harmonicAt(const float* frame, int k)
{
    std::complex<double> sum;
    for (int i = 0; i < kFrameSize; ++i)
        sum += double(frame[i]) * std::polar(1.0, -2.0 * M_PI * k * i / kFrameSize);
    return sum * 2.0 / double(kFrameSize);
}

inline double harmonic(const float* frame, int k)
{
    return std::abs(harmonicAt(frame, k));
}

// A band-limited saw of the given period: harmonic k at 0.4 / k.
inline std::vector<float> sawFile(int period, int frames)
{
    std::vector<double> cycle(size_t(period), 0.0);
    const int harmonics = period / 2 - 1;
    for (int k = 1; k <= harmonics; ++k)
        for (int i = 0; i < period; ++i)
            cycle[size_t(i)] += 0.4 / k * std::sin(2.0 * M_PI * k * i / period);
    std::vector<float> audio(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        audio[size_t(i)] = float(cycle[size_t(i % period)]);
    return audio;
}

// A mono RIFF wave file at 44,100 Hz with an optional comment.
inline void writeMono(const std::string& path, const std::vector<float>& samples, int sampleType,
                      const std::string& comment = {})
{
    const float* channels[] = {samples.data()};
    ASSERT_EQ(mus_write(path, 44100, 1, sampleType, 3, channels, int64_t(samples.size()),
                        comment.empty() ? nullptr : comment.c_str(), nullptr, 0),
              0);
}

}  // namespace wavetabletest
