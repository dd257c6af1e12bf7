#include "VellFilterDJMixer.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kLowestHz = 20.0;
constexpr double kHighestHz = 20000.0;
}  // namespace

void VellFilterDJMixer::updateCoefficients(const FilterSettings& settings, double, double rate)
{
    const double knob = std::clamp(settings.cutoff / kMaxCutoffPitch, 0.0, 1.0);
    const double side = std::fabs(knob - 0.5);  // 0 at the middle, 0.5 at either end
    highPass_ = knob > 0.5;
    amount_ = static_cast<float>(std::min(1.0, side / kDeadBand));
    // The low-pass falls from the top to the bottom of the range over the left half, the
    // high-pass rises from the bottom to the top over the right half.
    const double travel = std::clamp((side - kDeadBand) / (0.5 - kDeadBand), 0.0, 1.0);
    const double hz = highPass_ ? kLowestHz * std::pow(kHighestHz / kLowestHz, travel)
                                : kHighestHz * std::pow(kLowestHz / kHighestHz, travel);
    const double resonance = std::clamp(
        settings.resonance + (1.0 - settings.resonance) * 0.7 * std::clamp(settings.var, 0.0, 1.0), 0.0, 1.0);
    c_ = filters::SvfCoefficients::make(filters::prewarpedGain(hz, rate),
                                        filters::resonantDamping(filters::kButterworth2, resonance, hz));
}

void VellFilterDJMixer::processBlock(float* buffer, int count)
{
    const filters::SvfCoefficients c = c_;
    const float a = amount_;
    filters::TptSvf s = svf_;
    if (highPass_) {
        for (int i = 0; i < count; ++i)
            buffer[i] += a * (s.tick(buffer[i], c).high - buffer[i]);
    } else {
        for (int i = 0; i < count; ++i)
            buffer[i] += a * (s.tick(buffer[i], c).low - buffer[i]);
    }
    svf_ = s;
}

void VellFilterDJMixer::resetState()
{
    svf_.reset();
}

void VellFilterDJMixer::flushTinyState()
{
    svf_.flush();
}
