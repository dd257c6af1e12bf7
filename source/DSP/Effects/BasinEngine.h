// The reverb's Basin engine: a mono loop through two modulated allpasses and a pair of shelves,
// run at 44,100 Hz whatever the host rate. One pass (the three read distances) loses the
// feedback factor f.
#pragma once

#include "source/DSP/Effects/FixedRateBridge.h"
#include "source/DSP/Effects/ShelfFilter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

class BasinEngine
{
public:
    static constexpr double kRate = 44100.0;
    static constexpr int32_t kLoopSize = 8192;
    static constexpr int32_t kAllpassSize = 4096;

    BasinEngine();

    // Knob values: loop length 128 x size, feedback, triangle rate 2.5e-4 x modRate per sample,
    // depth 0.2 x modDepth, and the shelves (computed for 44,100 Hz).
    void setParameters(double size, double feedback, double lowCut, double modRate, double highCut,
                       double modDepth);
    void clear();
    // One host sample of the mono input at the host rate; the output is mono. Until the
    // resamplers' margins have filled (host rates other than 44,100 Hz), the input comes out.
    float process(float x, double hostRate);
    // One 44,100-Hz sample.
    float processInternal(float x);

    double loopLength() const { return loopLength_; }
    double feedback() const { return feedback_; }
    // The three read distances (loop, first and second allpass).
    std::array<double, 3> readDistances() const { return {d1_, d2_, d3_}; }
    // The longest way from the input to the output in 44,100-Hz samples: the three distances
    // as they stand or as the modulation may still take them.
    double longestRoute() const { return std::max(d1_ + d2_ + d3_, 112.0 * loopLength_ + 2048.0 * depth_); }

private:
    std::array<float, kLoopSize> loop_{};
    std::array<float, kAllpassSize> allpass1_{}, allpass2_{};
    int32_t loopIndex_ = 0, allpassIndex_ = 0;
    double d1_ = 5120.0, d2_ = 2370.0, d3_ = 1470.0;
    double triangle_ = 0.0, triangleStep_ = 1e-4;
    double depth_ = 0.078, loopLength_ = 80.0, feedback_ = 0.5375;
    float previous_ = 0.0f;
    CachedShelf highCoefficients_, lowCoefficients_;
    ShelfFilter high_, low_;
    FixedRateBridge bridge_;
};
