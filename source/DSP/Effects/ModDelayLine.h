// The building blocks the chorus and the flanger share: the modulated delay line with a 4-point
// cubic read and a clamped feedback write, the soft input limiter, and the state-variable filter
// with a cubic limit on its band state.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// A ring of 131,072 floats read at a smoothed distance behind the newest sample. The read comes
// before the write, so a distance of 0 returns the previous input. Allocated at construction.
class ModDelayLine
{
public:
    static constexpr int32_t kCapacity = 131072;

    ModDelayLine() : buffer_(static_cast<size_t>(kCapacity) + 1, 0.0f) {}

    // The share of the remaining distance the read position moves per sample.
    void setSmoothing(double coefficient) { smoothing_ = coefficient; }
    void clear()
    {
        write_ = 0;
        std::fill(buffer_.begin(), buffer_.end(), 0.0f);
    }
    double delay() const { return delay_; }

    // Reads at the glided distance toward `target` samples, then stores out x fb + x clamped to
    // -1..1.
    float process(float x, float fb, float target)
    {
        if (static_cast<double>(target) != delay_)
            delay_ += (target - delay_) * smoothing_;
        // Far beyond any setting's reach; keeps every tap inside the ring.
        const double distance = std::clamp(delay_, 0.0, static_cast<double>(kCapacity - 4));
        double position = write_ - distance;
        if (position < 0.0)
            position += kCapacity;
        const auto r = static_cast<float>(position);
        const auto k = std::min(static_cast<int32_t>(r), kCapacity - 1);
        const float u = r - static_cast<float>(k);
        const float* buf = buffer_.data();
        const float a = buf[k >= 1 ? k - 1 : kCapacity - 1];
        const float b = buf[k];
        const float c = buf[k + 1 < kCapacity ? k + 1 : 0];
        const float d = buf[k + 2 < kCapacity ? k + 2 : k + 2 - kCapacity];
        const float out =
            (((a - 2.5f * b + 2.0f * c - 0.5f * d) + (1.5f * (b - c) + 0.5f * (d - a)) * u) * u +
             0.5f * (c - a)) *
                u +
            b;
        write_ = write_ + 1 < kCapacity ? write_ + 1 : 0;
        buffer_[static_cast<size_t>(write_)] = std::clamp(out * fb + x, -1.0f, 1.0f);
        return out;
    }

    // The stored value `age` samples before the newest one (tests).
    float stored(int32_t age) const
    {
        return buffer_[static_cast<size_t>(((write_ - age) % kCapacity + kCapacity) % kCapacity)];
    }

private:
    int32_t write_ = 0;
    double delay_ = 512.0;
    double smoothing_ = 50.0 / 44100.0;
    std::vector<float> buffer_;
};

// A Chamberlin state-variable step whose band state is held back by a cubic term:
// low += f band; high = x - q band - low; band += f high - 0.15 band^3.
struct LimitedStateVariable
{
    float low = 0.0f;
    float band = 0.0f;

    float step(float x, float f, float q)
    {
        low += f * band;
        const float high = x - q * band - low;
        band += f * high - 0.15f * band * band * band;
        return high;
    }
    void clear() { low = band = 0.0f; }
};
