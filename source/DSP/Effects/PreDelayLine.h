// A ring read at a fractional distance behind its newest sample with linear interpolation, and
// the reverb's pre-delay built on it: up to 2.5 s, free or tempo-synced. The ring starts as
// zeros from calloc and is zeroed again only when it was written since.
#pragma once

#include "source/Core/ZeroedArray.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

class LinearDelayRing
{
public:
    // Allocates (never on the audio path) and zeroes.
    void resize(int32_t length);
    void clear();
    int32_t length() const { return length_; }

    // Reads `delay` samples behind the newest stored sample (0: the previous input), then stores
    // x. delay must lie in [0, length - 1].
    float process(float x, double delay)
    {
        const int32_t n = length_;
        double position = write_ - delay;
        if (position < 0.0)
            position += n;
        auto i = static_cast<int32_t>(position);
        const auto f = static_cast<float>(position - i);
        if (i >= n)
            i -= n;
        const int32_t next = i + 1 == n ? 0 : i + 1;
        const float a = ring_[static_cast<size_t>(i)];
        const float out = a + f * (ring_[static_cast<size_t>(next)] - a);
        write_ = write_ + 1 == n ? 0 : write_ + 1;
        ring_[static_cast<size_t>(write_)] = x;
        written_ = true;
        return out;
    }

private:
    ZeroedArray<float> ring_ = makeZeroedArray<float>(1);
    int32_t length_ = 1;
    int32_t write_ = 0;
    bool written_ = false;
};

class PreDelayLine
{
public:
    static constexpr double kMaxSeconds = 2.5;

    // Re-sizes the ring to floor(rate x 2.5 + 1) samples, zeroed; the delay is kept in seconds.
    void setSampleRate(double rate);
    // Time knob t: 2.5 t^5 s when free (sync < 0.5), else a note length from 1/96 beat to six
    // beats at the tempo. Held inside the ring.
    void setDelay(double t, double sync, double tempo);
    void clear() { ring_.clear(); }

    float process(float x) { return ring_.process(x, delay_); }

    double delaySamples() const { return delay_; }
    int32_t ringLength() const { return ring_.length(); }

private:
    LinearDelayRing ring_;
    double rate_ = 44100.0;
    double seconds_ = 0.0;
    double delay_ = 0.0;
};
