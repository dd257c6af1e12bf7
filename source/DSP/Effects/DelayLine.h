// One channel of the delay effect: a ring of 2^21 doubles (about 47.5 s at 44.1 kHz) read at a
// target distance, either directly by linear interpolation (a time change jumps) or through an
// eight-tap windowed-sinc read at a distance gliding toward the target (a time change bends the
// pitch). The read comes before the write: a distance d is heard d + 1 samples later. The ring
// starts as zeros from calloc, its pages not yet taken: the writes sweep the whole ring, so
// takePages must have run before the first process call (then the audio thread never waits for a
// page). A clear zeroes only what was written since the last one.
#pragma once

#include "source/Core/ZeroedArray.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class DelayLine
{
public:
    static constexpr int32_t kLength = 1 << 21;
    static constexpr int32_t kMask = kLength - 1;
    static constexpr int32_t kTaps = 8;
    static constexpr int32_t kPhases = 256;
    static constexpr double kMinGlidedDelay = 5.0;

    DelayLine();

    // Writes every page of the ring once. Never on the audio thread; before the first process.
    void takePages();

    // The glide per sample of the high-quality read: 1 - 0.999^(44100 / rate).
    void setSampleRate(double rate);
    // Clamped into the ring.
    void setTarget(double samples);
    // Zeroes the ring and the write index; the glide lands on the target.
    void clear();

    double process(double x, bool highQuality)
    {
        double out;
        if (!highQuality) {
            double p = static_cast<double>(write_) - target_;
            if (p < 0.0)
                p += kLength;
            const auto i = static_cast<int32_t>(p) & kMask;
            const auto frac = static_cast<float>(p - static_cast<int32_t>(p));
            const auto a = static_cast<float>(ring_[static_cast<size_t>(i)]);
            const auto b = static_cast<float>(ring_[static_cast<size_t>((i + 1) & kMask)]);
            out = a + (b - a) * frac;
        } else {
            glided_ += (target_ - glided_) * glide_;
            const double d = glided_ > kMinGlidedDelay ? glided_ : kMinGlidedDelay;
            const auto n = static_cast<int32_t>(d);
            int32_t phase = static_cast<int32_t>(kPhases * (d - n));
            phase = phase < kPhases - 1 ? phase : kPhases - 1;
            const double* w = kernel().data() + phase;
            const int32_t newest = write_ - n + 4;
            out = 0.0;
            for (int32_t k = 0; k < kTaps; ++k)
                out += w[k * kPhases] * ring_[static_cast<size_t>((newest - k) & kMask)];
        }
        write_ = (write_ + 1) & kMask;
        ring_[static_cast<size_t>(write_)] = x;
        written_ = write_ > written_ ? write_ : (write_ == 0 ? kLength : written_);
        return out;
    }

    double target() const { return target_; }
    double glidedDelay() const { return glided_; }
    // Entry 256 k + phase weights tap k (k = 0 is the sample 4 newer than the whole delay).
    static const std::array<double, kTaps * kPhases>& kernel();

private:
    ZeroedArray<double> ring_;
    int32_t write_ = 0;
    // Entries 1..written_ may hold samples (all of them once the write wrapped).
    int32_t written_ = 0;
    double target_ = 0.0;
    double glided_ = 0.0;
    double glide_ = 0.001;
};
