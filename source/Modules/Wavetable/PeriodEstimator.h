// Estimates the period of pitched audio in samples: the normalised square difference of the
// signal with itself, computed through one FFT, and its first maximum that comes close to the
// highest one (so that a period is preferred over its multiples).
#pragma once

#include "sdk/fft/Fft.h"

#include <cstdint>

class PeriodEstimator
{
public:
    static constexpr int kMinPeriod = 8;
    static constexpr int kMaxPeriod = 16384;

    // The period of signal[0..length) between minPeriod and maxPeriod (clamped to
    // kMinPeriod..kMaxPeriod and to half the length), with sub-sample precision; 0 when the
    // signal shows none (silence, noise, too short).
    double estimate(const float* signal, int64_t length, int minPeriod = kMinPeriod,
                    int maxPeriod = kMaxPeriod);

    // The fundamental from a magnitude spectrum's harmonic sum, refined by the difference
    // function around it; the same answer convention.
    double estimateFromSpectrum(const float* signal, int64_t length, double sampleRate);

private:
    bool correlate(const float* signal, int length);

    fft::AlignedBuffer buffer_, work_;
    int size_ = 0;
};
