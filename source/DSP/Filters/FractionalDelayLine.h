#pragma once
// A delay line read between samples: four-point (cubic) Lagrange interpolation, so a comb tuned to
// 1/f keeps its pitch between whole-sample delays. The line is sized off the audio thread for the
// longest delay its model can ask for; every read is clamped to that length.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <vector>

namespace filters {

class FractionalDelayLine
{
public:
    // The shortest delay a read gives: cubic interpolation needs one newer sample.
    static constexpr float kMinDelay = 2.0f;

    // Makes room for delays up to `maxDelay` samples. Allocates only when the line must grow;
    // clears the line.
    void allocate(double maxDelay)
    {
        const int needed = static_cast<int>(std::ceil(std::max(maxDelay, 4.0))) + 4;
        uint32_t size = 8;
        while (size < static_cast<uint32_t>(needed))
            size *= 2;
        if (size > buffer_.size())
            buffer_.assign(size, 0.0f);
        mask_ = static_cast<uint32_t>(buffer_.size()) - 1;
        maxDelay_ = static_cast<float>(buffer_.size() - 4);
        clear();
    }

    float maxDelay() const { return maxDelay_; }

    void clear()
    {
        std::fill(buffer_.begin(), buffer_.end(), 0.0f);
        write_ = 0;
    }

    void push(float x)
    {
        buffer_[write_] = x;
        write_ = (write_ + 1) & mask_;
    }

    // The sample pushed `delay` pushes ago (1 = the last one), interpolated between samples;
    // the delay is clamped to kMinDelay..maxDelay().
    float read(float delay) const
    {
        assert(delay >= kMinDelay - 1.0e-3f && delay <= maxDelay_ + 1.0e-3f);
        const float d = std::clamp(delay, kMinDelay, maxDelay_);
        const int whole = static_cast<int>(d);
        const float t = d - static_cast<float>(whole);
        // Points at delays whole - 1, whole, whole + 1, whole + 2; t runs from the second to the third.
        const float ym1 = at(whole - 1), y0 = at(whole), y1 = at(whole + 1), y2 = at(whole + 2);
        const float c0 = -t * (t - 1.0f) * (t - 2.0f) * (1.0f / 6.0f);
        const float c1 = (t + 1.0f) * (t - 1.0f) * (t - 2.0f) * 0.5f;
        const float c2 = -(t + 1.0f) * t * (t - 2.0f) * 0.5f;
        const float c3 = (t + 1.0f) * t * (t - 1.0f) * (1.0f / 6.0f);
        return c0 * ym1 + c1 * y0 + c2 * y1 + c3 * y2;
    }

    // The sample pushed `delay` pushes ago, the delay clamped to 1..maxDelay().
    float readWhole(int delay) const
    {
        assert(delay >= 1 && delay <= static_cast<int>(maxDelay_));
        return at(std::clamp(delay, 1, static_cast<int>(maxDelay_)));
    }

private:
    float at(int delay) const { return buffer_[(write_ - static_cast<uint32_t>(delay)) & mask_]; }

    std::vector<float> buffer_ = std::vector<float>(8, 0.0f);
    uint32_t mask_ = 7;
    uint32_t write_ = 0;
    float maxDelay_ = 4.0f;
};

// One Schroeder allpass step on a line: w = x + g w[n - D], y = w[n - D] - g w.
inline float schroederAllpass(FractionalDelayLine& line, int delay, float g, float x)
{
    const float delayed = line.readWhole(delay);
    float w = x + g * delayed;
    if (std::fabs(w) < 1.0e-20f)
        w = 0.0f;
    line.push(w);
    return delayed - g * w;
}

// The delay in samples of a comb whose loop filters turn the phase by `loopPhase` radians at hz:
// the loop's whole phase at hz is then one turn, so the first peak stays at hz.
inline double compensatedDelay(double hz, double rate, double loopPhase)
{
    return rate / hz * (1.0 + loopPhase / (2.0 * 3.14159265358979323846));
}

}  // namespace filters
