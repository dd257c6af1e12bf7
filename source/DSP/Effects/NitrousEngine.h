// The reverb's Nitrous engine: a dense diffuser. The mono input plus feedback runs through one
// chain of up to 16 modulated allpasses, whose output feeds two more chains in parallel: the left
// and the right output. Each chain's delays wander between targets picked from a slow triangle
// phase; a mode picks one of five patterns of delay times.
#pragma once

#include "source/Core/ZeroedArray.h"
#include "source/DSP/Effects/ShelfFilter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class DiffusionChain
{
public:
    static constexpr int32_t kMaxAllpasses = 16;
    static constexpr int32_t kLineSize = 32768;
    static constexpr int32_t kLineMask = kLineSize - 1;

    DiffusionChain();

    // Writes every page of the lines once (each write sweeps its line whole). Never on the audio
    // thread; before the first process.
    void takePages();

    // count allpasses with tap times in ms scaled by `size`; rateValue and depthValue set the
    // triangle increment and the excursion; rateRatio = rate / 44,100. Delays, targets, phase and
    // coefficient move on from where they are.
    void configure(int32_t count, const double* timesMs, double coefficientTarget, double size,
                   double rateValue, double depthValue, double rate);
    // The lines and write index; delays, targets, phase and coefficient stay.
    void clear();
    double process(double x);

    double coefficient() const { return coefficient_; }
    double coefficientTarget() const { return coefficientTarget_; }
    int32_t count() const { return count_; }
    double baseDelay(int32_t i) const { return base_[static_cast<size_t>(i)]; }
    double delay(int32_t i) const { return current_[static_cast<size_t>(i)]; }
    double target(int32_t i) const { return target_[static_cast<size_t>(i)]; }
    int32_t phaseIncrement() const { return phaseIncrement_; }
    // Through every allpass of the chain, each at the longer of its delay and its target.
    double longestRoute() const;

private:
    void moveDelays();

    // kMaxAllpasses lines of kLineSize, zeros from calloc (pages taken by takePages), zeroed again
    // only when written since.
    ZeroedArray<double> lines_;
    bool written_ = false;
    int32_t write_ = 0;
    int32_t count_ = 1;
    std::array<double, kMaxAllpasses> current_{}, target_{}, base_{}, fraction_{};
    std::array<int32_t, kMaxAllpasses> whole_{};
    int32_t phase_ = 13, phaseIncrement_ = 17;
    double depth_ = 0.0;
    double coefficient_ = 0.0, coefficientTarget_ = 0.0;
};

class NitrousEngine
{
public:
    static constexpr int32_t kModes = 5;

    // diffusion a = 2 P8 - 1, size z = P2^2 + 0.1, and the other knobs as they are; mode
    // min(4, floor(5 P9)).
    void setParameters(double diffusion, double size, double modRate, double modDepth, double feedback,
                       double lowCut, double highCut, int32_t mode, double rate);
    void clear();
    void process(float& left, float& right);
    // Takes the pages of the chains' lines (see DiffusionChain::takePages).
    void takePages();

    // The coefficient target for a diffusion value in -1..1.
    static double coefficientTargetFor(double diffusion);
    // Tap times in ms of a mode for chain 0 (A), 1 (B) or 2 (C), and their count.
    static int32_t tapTimes(int32_t mode, int32_t chain, double* timesMs);

    const DiffusionChain& chain(int32_t index) const { return chains_[static_cast<size_t>(index)]; }
    double feedback() const { return feedback_; }
    // The longest way from the input to the output in samples: the input chain, then the longer
    // output chain.
    double longestRoute() const
    {
        return chains_[2].longestRoute() + std::max(chains_[0].longestRoute(), chains_[1].longestRoute());
    }

private:
    std::array<DiffusionChain, 3> chains_;  // A, B (outputs) and C (input)
    double feedback_ = 0.0, loopSource_ = 0.0;
    double highpassA_ = 0.0, highpassB_ = 0.0, highpassCoefficient_ = 0.0;
    std::array<std::array<ShelfFilter, 2>, 2> shelves_{};  // [output][high, low]
    CachedShelf high_, low_;
    std::array<double, 9> lastValues_{-1e300, -1e300, -1e300, -1e300, -1e300, -1e300, -1e300, -1e300, -1e300};
};
