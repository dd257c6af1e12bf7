/*
 * Runs a mono feedback loop with two modulated all-passes at a fixed rate. process hands host
 * samples through the bridge to processInternal, which advances the triangle, moves the three read
 * distances, reads and writes the rings and keeps the shelved result as feedback for the next
 * sample. setParameters only moves the targets of the distances, which then glide there, while
 * clear jumps to them, so a start at a new size needs setParameters first and clear after it.
 */
#include "source/DSP/Effects/BasinEngine.h"

#include <algorithm>
#include <cmath>

namespace {

// Moves toward the target by at most 1/32 sample.
double approach(double current, double target)
{
    // A jump in distance would click. At this rate a change of 64 samples takes 2,048 samples.
    constexpr double kStep = 1.0 / 32.0;
    return current + std::clamp(target - current, -kStep, kStep);
}

// Linear interpolation `distance` samples behind `index` in a power-of-two ring.
template <size_t N>
float readBehind(const std::array<float, N>& ring, int32_t index, double distance)
{
    // The mask also wraps negative positions: index 0 minus 1 becomes N - 1.
    constexpr auto kMask = static_cast<int32_t>(N) - 1;
    const auto whole = static_cast<int32_t>(distance);
    const auto f = static_cast<float>(distance - whole);
    const float a = ring[static_cast<size_t>((index - whole) & kMask)];
    const float b = ring[static_cast<size_t>((index - whole - 1) & kMask)];
    return a + f * (b - a);
}

}  // namespace

BasinEngine::BasinEngine()
{
    highCoefficients_.high(0.0, kRate);
    lowCoefficients_.low(0.0, kRate);
}

void BasinEngine::setParameters(double size, double feedback, double lowCut, double modRate, double highCut,
                                double modDepth)
{
    highCoefficients_.high(highCut, kRate);
    lowCoefficients_.low(lowCut, kRate);
    loopLength_ = 128.0 * size;
    feedback_ = feedback;
    triangleStep_ = 2.5e-4 * modRate;
    depth_ = 0.2 * modDepth;
}

void BasinEngine::clear()
{
    loop_.fill(0.0f);
    allpass1_.fill(0.0f);
    allpass2_.fill(0.0f);
    loopIndex_ = allpassIndex_ = 0;
    previous_ = 0.0f;
    high_.clear();
    low_.clear();
    triangle_ = 0.0;
    // The unmodulated distances: a loop length of 80 gives 5,120, 2,370 and 1,470 samples.
    d1_ = 64.0 * loopLength_;
    d2_ = 29.625 * loopLength_;
    d3_ = 18.375 * loopLength_;
    bridge_.reset();
}

float BasinEngine::processInternal(float x)
{
    triangle_ += triangleStep_;
    if (triangle_ >= 2.0)
        triangle_ -= 2.0;
    // The phase runs from 0 to 2 and is folded into a triangle from 0 to 1 and back. A step of
    // 2.5e-4 makes a cycle of 8,000 samples.
    const double tri = triangle_ <= 1.0 ? triangle_ : 2.0 - triangle_;
    // The loop's target shrinks by the whole excursion and each all-pass target grows by half of
    // it, so before clamping their sum stays 112 times the loop length.
    const double excursion = tri * 2048.0 * depth_;
    // Reads stay at least one sample behind the write (a distance of 0 would read the oldest
    // sample of the ring).
    d1_ = std::clamp(approach(d1_, 64.0 * loopLength_ - excursion), 1.0, static_cast<double>(kLoopSize));
    d2_ = std::clamp(approach(d2_, 29.625 * loopLength_ + 0.5 * excursion), 1.0,
                     static_cast<double>(kAllpassSize - 1));
    d3_ = std::clamp(approach(d3_, 18.375 * loopLength_ + 0.5 * excursion), 1.0,
                     static_cast<double>(kAllpassSize - 1));

    // Read before the write below, so a distance of the full ring size still finds the oldest
    // sample.
    const float a1 = readBehind(loop_, loopIndex_, d1_);
    loop_[static_cast<size_t>(loopIndex_)] = static_cast<float>(feedback_) * previous_ + x;

    const float b2 = readBehind(allpass1_, allpassIndex_, d2_);
    // The all-pass stores its input minus 0.625 times the delayed value and puts out that stored
    // value times 0.625 plus the delayed one. The clamps bound what enters the ring.
    const float c2 = std::clamp(a1 - 0.625f * b2, -1.0f, 1.0f);
    allpass1_[static_cast<size_t>(allpassIndex_)] = c2;
    const float out2 = std::clamp(0.625f * c2 + b2, -1.0f, 1.0f);

    const float b3 = readBehind(allpass2_, allpassIndex_, d3_);
    const float c3 = std::clamp(out2 - 0.625f * b3, -1.0f, 1.0f);
    allpass2_[static_cast<size_t>(allpassIndex_)] = c3;
    const float out3 = std::clamp(0.625f * c3 + b3, -1.0f, 1.0f);

    previous_ =
        low_.process(high_.process(out3, highCoefficients_.coefficients()), lowCoefficients_.coefficients());
    loopIndex_ = (loopIndex_ + 1) & (kLoopSize - 1);
    allpassIndex_ = (allpassIndex_ + 1) & (kAllpassSize - 1);
    return previous_;
}

float BasinEngine::process(float x, double hostRate)
{
    if (hostRate == kRate)
        return processInternal(x);
    float internal = 0.0f;
    // The flag is false only on the first feed for this host sample. The loop runs until feed
    // yields nothing more, so the engine takes as many steps as feed has samples for.
    for (bool again = false; bridge_.feed(x, kRate / hostRate, internal, again); again = true)
        bridge_.push(processInternal(internal));
    float y = x;
    bridge_.pull(hostRate / kRate, y);
    return y;
}
