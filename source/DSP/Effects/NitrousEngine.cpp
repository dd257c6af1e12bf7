/*
 * Diffuses a mono sum through three chains of modulated allpasses. Chain C takes the input plus
 * feedback and drives chains A and B in parallel; these are high-passed, averaged into the
 * feedback for the next sample, and shelved into the left and right outputs. setParameters
 * configures the chains and filters from the knobs and the mode's tap pattern, while the delays
 * and the allpass coefficient glide inside DiffusionChain::process. Settings are thus targets, and
 * a change is heard gradually.
 */
#include "source/DSP/Effects/NitrousEngine.h"

#include <algorithm>
#include <cmath>

namespace {

struct ChainPattern
{
    // Times in ms: the first tap, the increase of the step after each tap, and the first step.
    double start, growth, firstStep;
};

struct ModePattern
{
    ChainPattern chains[3];  // A, B, C
    int32_t outputTaps, inputTaps;
};

constexpr ModePattern kModePatterns[NitrousEngine::kModes] = {
    {{{2.45, 4.25, 4.35}, {3.8, 4.25, 3.05}, {4.1, 5.1, 3.55}}, 8, 16},
    {{{5.75, 0.4, 6.0}, {6.25, 0.3, 4.0}, {6.0, 1.85, 5.0}}, 8, 16},
    {{{45.3, 0.1, 0.1}, {43.6, 0.4, 3.7}, {30.0, 0.4, 3.5}}, 8, 16},
    {{{58.95, 2.9, 13.35}, {53.3, 3.25, 13.05}, {62.0, 3.1, 90.05}}, 6, 6},
    {{{5.15, 0.05, 0.15}, {5.35, 0.05, 0.5}, {5.05, 0.05, 0.25}}, 4, 8},
};

}  // namespace

DiffusionChain::DiffusionChain()
    : lines_(makeZeroedArray<double>(static_cast<size_t>(kMaxAllpasses) * kLineSize))
{}

void DiffusionChain::takePages()
{
    ::takePages(lines_.get(), static_cast<size_t>(kMaxAllpasses) * kLineSize * sizeof(double));
}

void DiffusionChain::configure(int32_t count, const double* timesMs, double coefficientTarget, double size,
                               double rateValue, double depthValue, double rate)
{
    count_ = std::clamp(count, 1, kMaxAllpasses);
    coefficientTarget_ = coefficientTarget;
    // The phase has 24 bits, so 8388608 is half a turn. It advances when a delay reaches its
    // target, not on each sample.
    phaseIncrement_ = static_cast<int32_t>(std::floor(rateValue * (rate / 44100.0) * 8388608.0));
    depth_ = rate * depthValue;
    // The current delays and targets are left alone: a line takes up its new base only after it
    // has reached the target it is moving to. At 44100 and size 1, 2.45 ms becomes 108 samples.
    for (int32_t i = 0; i < count_; ++i)
        base_[static_cast<size_t>(i)] = std::min(32767.0, std::floor(size * timesMs[i] * rate / 1000.0));
}

void DiffusionChain::clear()
{
    // The flag spares filling the large buffer again when nothing was processed since the last
    // clear.
    if (written_)
        std::fill(lines_.get(), lines_.get() + static_cast<size_t>(kMaxAllpasses) * kLineSize, 0.0);
    written_ = false;
    write_ = 0;
}

double DiffusionChain::longestRoute() const
{
    double samples = 0.0;
    for (size_t i = 0; i < static_cast<size_t>(count_); ++i)
        samples += std::max(current_[i], target_[i]) + 1.0;
    return samples;
}

double DiffusionChain::process(double x)
{
    // The write index runs backwards, so a value n samples old lies at w + n in every line.
    write_ = (write_ - 1) & kLineMask;
    const int32_t w = write_;
    const double k = coefficient_;
    double* line = lines_.get();
    written_ = true;
    for (int32_t i = 0; i < count_; ++i, line += kLineSize) {
        const int32_t n = whole_[static_cast<size_t>(i)];
        // Both taps are read before line[w] is overwritten, which keeps the recursion causal.
        const double older = line[(w + n) & kLineMask];
        const double newer = line[(w + n - 1) & kLineMask];
        const double e = newer + fraction_[static_cast<size_t>(i)] * (older - newer);
        const double v = x + k * e;
        line[w] = v;
        x = e - k * v;
    }
    // Delays move on every fourth sample only, so the 0.4 slew is at most 0.1 sample of delay per
    // sample and limits the pitch bend.
    if ((w & 3) == 0)
        moveDelays();
    return x;
}

void DiffusionChain::moveDelays()
{
    constexpr double kSlew = 0.4;
    for (size_t i = 0; i < static_cast<size_t>(count_); ++i) {
        double& c = current_[i];
        const double t = target_[i];
        if (c > t) {
            c = std::max(t, c - kSlew);
        } else if (c < t) {
            c = std::min(t, c + kSlew);
        } else {
            // Reached: pick the next target from the triangle phase.
            phase_ = (phase_ + phaseIncrement_) & 0xFFFFFF;
            // The triangle runs from 1 at phase 0 down to 0 at 8388608 and back, so targets lie
            // between base and base + depth. The lines of a chain share the phase, and each
            // arrival advances it for the next one.
            target_[i] = std::fabs(phase_ * (1.0 / 8388608.0) - 1.0) * depth_ + base_[i];
            continue;
        }
        whole_[i] = static_cast<int32_t>(c);
        fraction_[i] = c - whole_[i];
    }
    // A change of 0.1 takes 1000 moves, or 4000 samples.
    coefficient_ += std::clamp(coefficientTarget_ - coefficient_, -1e-4, 1e-4);
}

double NitrousEngine::coefficientTargetFor(double diffusion)
{
    const double a3 = diffusion * diffusion * diffusion;
    // The coefficient jumps across zero: diffusion 0 gives 0.91 and 1 gives 0.98, while values
    // just below 0 give -0.86 and -1 gives -0.96. Within that range its magnitude stays below 1,
    // which the allpass recursion needs.
    return a3 >= 0.0 ? 0.07 * a3 + 0.91 : 0.1 * a3 - 0.86;
}

int32_t NitrousEngine::tapTimes(int32_t mode, int32_t chain, double* timesMs)
{
    const ModePattern& pattern = kModePatterns[std::clamp(mode, 0, kModes - 1)];
    const ChainPattern& p = pattern.chains[std::clamp(chain, 0, 2)];
    // Chain 2 is the input chain, with its own tap count.
    const int32_t count = chain == 2 ? pattern.inputTaps : pattern.outputTaps;
    double time = p.start, step = p.firstStep;
    // Mode 0, chain 0 starts at 2.45, adds 4.35 for 6.8, then 4.35 + 4.25 = 8.6 for 15.4.
    for (int32_t i = 0; i < count; ++i) {
        timesMs[i] = time;
        time += step;
        step += p.growth;
    }
    return count;
}

void NitrousEngine::setParameters(double diffusion, double size, double modRate, double modDepth,
                                  double feedback, double lowCut, double highCut, int32_t mode, double rate)
{
    // Stored ahead of the comparison because nothing is derived from it; a feedback change alone
    // skips the recomputation below.
    feedback_ = feedback;
    const std::array<double, 9> values{
        diffusion, size, modRate, modDepth, lowCut, highCut, static_cast<double>(mode), rate, 0.0};
    if (values == lastValues_)
        return;
    lastValues_ = values;
    const double target = coefficientTargetFor(diffusion);
    const double q3 = modRate * modRate * modRate;
    const double p3 = modDepth * modDepth * modDepth;
    // The twelfth power leaves fine control at the low end: 0.5 gives about 0.0002. The added 1e-6
    // keeps the floored phase increment above zero at 44100, where it comes to 8.
    const double rateValue = modRate > 0.0 ? 0.85 * (q3 * q3) * (q3 * q3) + 1e-6 : 0.0;
    const double depthValue = modDepth > 0.0 ? 0.8 * p3 * p3 * p3 + 1e-6 : 0.0;
    double times[DiffusionChain::kMaxAllpasses];
    for (int32_t c = 0; c < 3; ++c) {
        const int32_t count = tapTimes(mode, c, times);
        chains_[static_cast<size_t>(c)].configure(count, times, target, size, rateValue, depthValue, rate);
    }
    high_.high(highCut, rate);
    low_.low(lowCut, rate);
    highpassCoefficient_ = 1.0 - std::exp(-376.99111843077515 / rate);
}

void NitrousEngine::takePages()
{
    for (DiffusionChain& chain : chains_)
        chain.takePages();
}

void NitrousEngine::clear()
{
    for (DiffusionChain& chain : chains_)
        chain.clear();
    for (auto& output : shelves_)
        for (ShelfFilter& shelf : output)
            shelf.clear();
    // The loop source has to be zeroed too, or the next sample would feed the old tail back into
    // the emptied chains.
    highpassA_ = highpassB_ = loopSource_ = 0.0;
}

void NitrousEngine::process(float& left, float& right)
{
    // loopSource_ still holds the previous sample's value here, which closes the loop with one
    // sample of delay.
    const double u = 0.5 * (static_cast<double>(left) + right) + feedback_ * loopSource_;
    const double c = chains_[2].process(u);
    const double a = chains_[0].process(c);
    const double b = chains_[1].process(c);
    const double h = highpassCoefficient_;
    // The high-pass subtracts the updated low-pass state: taken before the update, its gain at
    // high frequencies would be 2 / (2 - h), above unity, and full feedback would grow.
    highpassA_ += h * (a - highpassA_);
    const double a2 = a - highpassA_;
    highpassB_ += h * (b - highpassB_);
    const double b2 = b - highpassB_;
    // Taken before the shelves, so the cut settings shape the output and not the decay of the
    // loop.
    loopSource_ = 0.5 * (a2 + b2);
    // With the width fixed at 1 the mid/side mix gives each output its own chain.
    left = shelves_[0][1].process(shelves_[0][0].process(static_cast<float>(a2), high_.coefficients()),
                                  low_.coefficients());
    right = shelves_[1][1].process(shelves_[1][0].process(static_cast<float>(b2), high_.coefficients()),
                                   low_.coefficients());
}
