/*
 * Runs the reverb's sample loop and turns knob values into its coefficients. Each sample passes
 * the shelves, then three modulated allpasses per channel, and is output there; the loop delays
 * behind that point only feed the next sample of the opposite channel. setParameters fills the
 * targets and coefficients that process reads, and process glides the smoothed times toward those
 * targets. After a rate change setParameters has to run again, since the shelves and the phase
 * increment depend on the rate.
 */
#include "source/DSP/Effects/HallEngine.h"

#include "source/DSP/Effects/PlateEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void HallModAllpass::setSampleRate(double rate)
{
    // HallModAllpass::process wraps a negative read index by one ring length only, so a delay must
    // stay below this size.
    ring_.assign(static_cast<size_t>(firstPrimeAtLeast(static_cast<int32_t>(std::floor(rate * 1.049)))),
                 0.0f);
    position_ = 0;
    previous_ = 0.0f;
}

void HallModAllpass::clear()
{
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    previous_ = 0.0f;
}

HallEngine::HallEngine()
{
    // The loops get a fixed capacity once; a rate change re-sizes the allpass lines only.
    for (LinearDelayRing& loop : loops_)
        loop.resize(kLoopCapacity);
    setSampleRate(44100.0);
    setDelayTimes(0.35);
    // Without this the times would glide up from zero after construction.
    snapTimes();
}

void HallEngine::setSampleRate(double rate)
{
    rate_ = rate;
    for (HallModAllpass& allpass : allpasses_)
        allpass.setSampleRate(rate);
    // The glide lasts equally long at different rates: the share is 1/3001 per sample at 44100 and
    // 1/6001 at 88200, a time constant of about 68 ms.
    smoothing_ = 44100.0 / (3000.0 * rate + 44100.0);
    invalidate();
}

void HallEngine::setDelayTimes(double size)
{
    // Size 0.35 takes the first entry to 61 - 30 + 21 = 52 semitones, a factor of about 20.16,
    // hence about 45.8 ms.
    static constexpr int32_t kNotes[kTimes] = {61, 65, 69, 76, 59, 63, 67, 74};
    for (int32_t i = 0; i < kTimes; ++i)
        targets_[static_cast<size_t>(i)] =
            (1000.0 / 440.0) * std::exp2((kNotes[i] - 30 + 60.0 * size) / 12.0);
}

double HallEngine::longestRoute() const
{
    double samples = 0.0;
    for (size_t j = 0; j < kTimes; ++j) {
        // During a glide either end may be the longer one, so the maximum covers the way between
        // them.
        const double time = std::max(targets_[j], smoothed_[j]) + std::fabs(depth_);
        // The loops (3 and 7) take their times as samples, the allpasses as ms.
        samples += j % 4 == 3 ? time : time * rate_ / 1000.0;
    }
    return samples;
}

void HallEngine::invalidate()
{
    // No knob is expected to hold this value, so the next setParameters recomputes everything
    // derived.
    lastSize_ = lastDecay_ = lastLowCut_ = lastModRate_ = lastHighCut_ = -1e300;
}

void HallEngine::setParameters(double size, double decay, double lowCut, double modRate, double highCut,
                               double modDepth)
{
    if (lowCut != lastLowCut_) {
        lastLowCut_ = lowCut;
        lowShelf_ = ShelfFilter::Coefficients::lowShelf(lowCut, rate_);
    }
    if (highCut != lastHighCut_) {
        lastHighCut_ = highCut;
        highShelf_ = ShelfFilter::Coefficients::highShelf(highCut, rate_);
    }
    if (size != lastSize_) {
        lastSize_ = size;
        setDelayTimes(size);
    }
    if (decay != lastDecay_) {
        lastDecay_ = decay;
        // The exponent spans a factor of 1024 over the knob: D is about 0.00818 at decay 0 and
        // 0.000008 at decay 1.
        decayRate_ = 0.44 * std::exp(-6.931472 * decay - 3.9855964);
    }
    if (modRate != lastModRate_) {
        lastModRate_ = modRate;
        increment_ = 2.0 * modRate / rate_;
    }
    depth_ = 2.0 * modDepth;
}

void HallEngine::clear()
{
    for (auto& channel : shelves_)
        for (ShelfFilter& shelf : channel)
            shelf.clear();
    for (HallModAllpass& allpass : allpasses_)
        allpass.clear();
    for (LinearDelayRing& loop : loops_)
        loop.clear();
    // The smoothed times and coefficients survive a clear, so the sound restarts with the current
    // settings.
    feedbackL_ = feedbackR_ = 0.0f;
    phase_ = 0.0;
}

void HallEngine::process(float& left, float& right)
{
    phase_ += increment_;
    // One subtraction is enough as long as the increment does not exceed 1.
    if (phase_ >= 1.0)
        phase_ -= 1.0;
    // mu_j = depth x sin(2 pi (phase - j / 14)), by rotating one sine and cosine.
    const double angle = 2.0 * std::numbers::pi * phase_;
    const double s = std::sin(angle), c = std::cos(angle);
    static const std::array<std::array<double, 2>, 4> kShifts = [] {
        std::array<std::array<double, 2>, 4> shifts{};
        for (int32_t j = 0; j < 4; ++j)
            shifts[static_cast<size_t>(j)] = {std::cos(2.0 * std::numbers::pi * j / 14.0),
                                              std::sin(2.0 * std::numbers::pi * j / 14.0)};
        return shifts;
    }();
    double mu[4];
    for (int32_t j = 0; j < 4; ++j)
        mu[j] = depth_ * (s * kShifts[static_cast<size_t>(j)][0] - c * kShifts[static_cast<size_t>(j)][1]);

    // The feedback values come from the previous call, and each channel takes the other's.
    float x[2] = {left + feedbackR_, right + feedbackL_};
    for (int32_t ch = 0; ch < 2; ++ch) {
        auto& shelves = shelves_[static_cast<size_t>(ch)];
        x[ch] = shelves[1].process(shelves[0].process(x[ch], highShelf_), lowShelf_);
    }
    const double msToSamples = rate_ / 1000.0;
    const double k = smoothing_;
    for (int32_t j = 0; j < 3; ++j) {
        double& smoothL = smoothed_[static_cast<size_t>(j)];
        double& smoothR = smoothed_[static_cast<size_t>(4 + j)];
        // The modulation is added on the left and subtracted on the right, so the two sides move
        // in opposite directions.
        smoothL += k * (targets_[static_cast<size_t>(j)] + mu[j] - smoothL);
        smoothR += k * (targets_[static_cast<size_t>(4 + j)] - mu[j] - smoothR);
        x[0] = allpasses_[static_cast<size_t>(j)].process(x[0], smoothL * msToSamples);
        x[1] = allpasses_[static_cast<size_t>(3 + j)].process(x[1], smoothR * msToSamples);
    }
    smoothed_[3] += k * (targets_[3] - smoothed_[3]);
    smoothed_[7] += k * (targets_[7] - smoothed_[7]);
    // The loop lengths are the same numbers taken as samples: a pass loses 60 x lambda x D dB.
    const double lambdaL = smoothed_[3] + mu[3];
    const double lambdaR = smoothed_[7] - mu[3];
    // The factor equals 10^(-3 x lambda x D). A lambda of 45.8 with D 0.00818 gives about -22.5 dB
    // per pass.
    const auto decayL = static_cast<float>(std::exp(-6.907755 * lambdaL * decayRate_));
    const auto decayR = static_cast<float>(std::exp(-6.907755 * lambdaR * decayRate_));
    // The clamp bounds what re-enters the loop, whatever the input level.
    feedbackL_ = std::clamp(loops_[0].process(x[0], lambdaL) * decayL, -1.0f, 1.0f);
    feedbackR_ = std::clamp(loops_[1].process(x[1], lambdaR) * decayR, -1.0f, 1.0f);
    left = x[0];
    right = x[1];
}
