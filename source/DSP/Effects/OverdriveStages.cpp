/*
 * Passes each stereo frame through a cascade of identical stages, each of which high-passes both
 * channels twice, turns them down by one shared envelope, then boosts and soft-clips them for the
 * next. The sample rate has to be set before processing, as the envelope rates start at zero and
 * the envelope could not rise.
 */
#include "source/DSP/Effects/OverdriveStages.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kSqrt2 = 1.4142135623730951;
}  // namespace

float softClipAbove09(float x)
{
    const float m = std::fabs(x);
    // At 0.9 the curve gives exactly 0.9 with slope 1, so the join is smooth; a NaN takes this
    // branch.
    if (!(m >= 0.9f))
        return x;
    return std::copysign(0.9f + 0.1f * std::tanh(10.0f * m - 9.0f), x);
}

OverdriveStages::HighPass OverdriveStages::HighPass::at(double hz, double rate)
{
    const double t = std::tan(kPi * hz / rate);
    HighPass c;
    c.a = 1.0 / (1.0 + kSqrt2 * t + t * t);
    c.b1 = 2.0 * (t * t - 1.0) * c.a;
    c.b2 = (1.0 - kSqrt2 * t + t * t) * c.a;
    return c;
}

void OverdriveStages::setSampleRate(double rate)
{
    if (!std::isfinite(rate) || rate <= 0.0)
        return;
    // Time constants of 10 ms for attack and 300 ms for release.
    attack_ = 1.0 - std::exp(-100.0 / rate);
    release_ = 1.0 - std::exp(-3.3333333333333335 / rate);
    hp20_ = HighPass::at(20.0, rate);
    hp30_ = HighPass::at(30.0, rate);
}

void OverdriveStages::clear()
{
    for (Stage& s : stages_)
        s = Stage{};
}

void OverdriveStages::process(float& left, float& right, float drive, int32_t stages)
{
    if (drive != drive_) {
        drive_ = drive;
        threshold_ = static_cast<float>(std::pow(10.0, -0.05 - 1.7 * drive));
        gain_ = static_cast<float>(std::pow(10.0, 1.95 * drive + 0.05));
    }
    const double threshold = threshold_;
    const double gain = gain_;
    const int32_t n = std::clamp(stages, 1, kMaxStages);
    double l = left, r = right;
    for (int32_t s = 0; s < n; ++s) {
        Stage& st = stages_[s];
        l = st.high[0].run(st.low[0].run(l, hp20_), hp30_);
        r = st.high[1].run(st.low[1].run(r, hp20_), hp30_);
        const double peak = std::max(std::fabs(l), std::fabs(r));
        st.envelope += (peak - st.envelope) * (st.envelope < peak ? attack_ : release_);
        // An envelope ten times the threshold gives 10^-0.9 = 0.126, leaving the peak at 1.26
        // times the threshold before the gain.
        const double reduction = st.envelope >= threshold ? std::pow(st.envelope / threshold, -0.9) : 1.0;
        l = softClipAbove09(static_cast<float>(reduction * l * gain)) * 0.9886f;
        r = softClipAbove09(static_cast<float>(reduction * r * gain)) * 0.9886f;
    }
    left = static_cast<float>(l);
    right = static_cast<float>(r);
}
